#include "transfer/helium_line_escape.h"

#include "atomic/cross_sections.h"
#include "atomic/escape_rates.h"
#include "atomic/level_data.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "transfer/escape_probability.h"

namespace {

// One He I resonance line to the ground state, as the removal rate needs it.
struct helium_line {
  double I_upper;                                    // ionization energy of the upper level, erg
  double (*line_opacity)(double z, double x_HeI);    // line-centre opacity
  double (*level_width)(double z);                   // total width of the upper level, s^-1
  double A_to_ground;                                // decay rate of the upper level in the line, s^-1
  double A_line;                                     // Einstein coefficient the network uses, s^-1
};

// Rate (s^-1 per atom in the upper level) at which photons of the line are
// absorbed by photoionizing neutral hydrogen: the Einstein coefficient times
// the probability that the continuum takes the photon before the line does.
double hydrogen_removal_rate(const helium_line& line, double z, double x_HeI, double x_HydI) {
  const double nu = (I1_HeI - line.I_upper) * 0.5 / pi / h;  // line frequency, Hz
  // Line-centre opacity over the hydrogen continuum opacity at the line's
  // own frequency; the first argument of kappa_H does not enter it.
  const double gamma = line.line_opacity(z, x_HeI) / kappa_H(0, nu, x_HydI);
  const double width = line.level_width(z);
  const double doppler = relative_Dopler_line_width(T_br(z));
  const double a = (width * 0.25 / pi) / doppler / nu;  // damping parameter
  const double p = line.A_to_ground / width;           // share of decays in the line
  return P_H(gamma, a, p) * line.A_line;
}

}  // namespace

// Singlet line 2^1P -> 1^1S.
double A_H_para_heliumI(double z, double x_HeI, double x_HydI) {
  return hydrogen_removal_rate(
      {I2p_HeI, kappa_He_para, Gamma_HeI_para_2p, A_HeI_para_2p_1_1s_0, A_2p1s_paraHeI}, z, x_HeI,
      x_HydI);
}

// Triplet intercombination line 2^3P -> 1^1S.
double A_H_ortho_heliumI(double z, double x_HeI, double x_HydI) {
  return hydrogen_removal_rate({I2p_orto_HeI, kappa_He_orto, Gamma_HeI_orto_2p,
                                A_HeI_ortho_2p_1_para_1s_0, A_2p1s_ortoHeI},
                               z, x_HeI, x_HydI);
}
