#include "transfer/helium_line_escape.h"

namespace {

// Singlet line 2^1P -> 1^1S.
helium_line para_line(const run_setup& setup) {
  return {true, setup.I2p_HeI, setup.A_HeI_para_2p_1_1s_0, setup.A_2p1s_paraHeI};
}

// Triplet intercombination line 2^3P -> 1^1S.
helium_line ortho_line(const run_setup& setup) {
  return {false, setup.I2p_orto_HeI, setup.A_HeI_ortho_2p_1_para_1s_0, setup.A_2p1s_ortoHeI};
}

helium_line_of_run line_of_run(const helium_line& line, const run_setup& setup) {
  const double nu = setup.HeI_line_frequency(line.I_upper);
  return {nu, setup.kappa_H_per_fraction(nu), pi_powers_now(setup)};
}

helium_line_at_z line_at(const helium_line& line, double z, const helium_line_of_run& run,
                         const run_setup& setup) {
  // The total width of the upper level, s^-1.
  const double width = line.singlet ? setup.Gamma_HeI_para_2p(z) : setup.Gamma_HeI_orto_2p(z);
  const double doppler = setup.relative_Dopler_line_width(setup.T_br(z));
  const double a = (width * 0.25 / setup.pi) / doppler / run.nu;  // damping parameter
  const double p = line.A_to_ground / width;                      // share of decays in the line
  // The line-centre opacity per unit fraction.
  const double line_opacity =
      line.singlet ? setup.kappa_He_para_per_fraction(z) : setup.kappa_He_orto_per_fraction(z);
  return {line_opacity, run.continuum_opacity, escape_line_of(a, p, run.powers), line.A_line};
}

}  // namespace

helium_line_of_run para_heliumI_line_of_run(const run_setup& setup) {
  return line_of_run(para_line(setup), setup);
}

helium_line_of_run ortho_heliumI_line_of_run(const run_setup& setup) {
  return line_of_run(ortho_line(setup), setup);
}

helium_line_at_z para_heliumI_line_at(double z, const helium_line_of_run& run,
                                      const run_setup& setup) {
  return line_at(para_line(setup), z, run, setup);
}

helium_line_at_z ortho_heliumI_line_at(double z, const helium_line_of_run& run,
                                       const run_setup& setup) {
  return line_at(ortho_line(setup), z, run, setup);
}

// Rate (s^-1 per atom in the upper level) at which photons of the line are
// absorbed by photoionizing neutral hydrogen: the Einstein coefficient times
// the probability that the continuum takes the photon before the line does.
// gamma is the line-centre opacity over the hydrogen continuum opacity at the
// line's own frequency; the guarded fractions keep empty levels from giving
// 0/0.
double hydrogen_removal_rate(const helium_line_at_z& line, double x_HeI, double x_HydI) {
  const double gamma = fraction_guarded(x_HeI) * line.line_opacity /
                       (line.continuum_opacity * fraction_guarded(x_HydI));
  return P_H(line.escape, gamma) * line.A_line;
}

double A_H_para_heliumI(double z, double x_HeI, double x_HydI, const run_setup& setup) {
  return hydrogen_removal_rate(para_heliumI_line_at(z, para_heliumI_line_of_run(setup), setup),
                               x_HeI, x_HydI);
}

double A_H_ortho_heliumI(double z, double x_HeI, double x_HydI, const run_setup& setup) {
  return hydrogen_removal_rate(ortho_heliumI_line_at(z, ortho_heliumI_line_of_run(setup), setup),
                               x_HeI, x_HydI);
}
