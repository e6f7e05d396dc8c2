#include "network/rate_matrix.h"

#include <cmath>

#include "atomic/escape_rates.h"
#include "atomic/level_data.h"
#include "driver/march.h"
#include "network/reaction_rates.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "plasma/species.h"
#include "transfer/feedback.h"
#include "transfer/helium_line_escape.h"

double matrix[n_species * n_species] = {};
double matrix_[n_species * n_species] = {};

double CHeIII = 1.0, CHeII = 1.0, CHeII_orto = 1.0, CHydII = 1.0;
double CHeIII_ = 1.0, CHeII_ = 1.0, CHeII_orto_ = 1.0, CHydII_ = 1.0;

namespace {

// Inhibition coefficients of one end of a step.
struct inhibition_set {
  double HeIII, HeII, HeII_orto, HydII;
};

// Rate coefficients of one end of a step: recombination in cm^3 s^-1,
// photoionization from the first excited level in s^-1.
struct rate_set {
  double recomb_HeIII, ion_HeII, recomb_HeII, ion_HeI, recomb_orto_HeII, ion_orto_HeI,
      recomb_HydII, ion_HydI;
};

// Share of the atoms arriving in the first excited level that reach the
// ground state: the rate to the ground state (s^-1, by escape of the
// resonance photon or two-photon decay) over that rate plus the
// photoionization rate from the level (s^-1).
//
// The triplet channel of He I has no two-photon decay, and below z ~ 5.5
// both its escape term and its photoionization rate underflow to 0. The
// share then takes its limit 1: photoionization, with the larger energy in
// its Boltzmann factor, vanishes faster than escape.
double inhibition(double to_ground, double ionization) {
  const double total = to_ground + ionization;
  if (to_ground == 0 && total == 0) return 1.0;
  return to_ground / total;
}

// Element (source, destination) of a rate matrix.
double& element(double* rates, const comp_of_plasm& source, const comp_of_plasm& destination) {
  return rates[n_species * source.index + destination.index];
}

// Writes the six transitions between neighbouring ionization states. n_e is
// the free-electron density (cm^-3) and T the radiation temperature (K); the
// factor exp((I2s - I1)/kT) turns a photoionization rate from the 2s level
// into one per ground-state atom.
void fill_transitions(double* rates, double n_e, double T, const inhibition_set& C,
                      const rate_set& r) {
  element(rates, HeIII, HeII) = C.HeIII * n_e * r.recomb_HeIII;
  element(rates, HeII, HeIII) = std::exp((I2s_HeII - I1_HeII) / (kB * T)) * C.HeIII * r.ion_HeII;
  element(rates, HeII, HeI) =
      n_e * C.HeII_orto * r.recomb_orto_HeII + n_e * C.HeII * r.recomb_HeII;
  // 3: weight of the 2^3S level over the ground state.
  element(rates, HeI, HeII) =
      std::exp((I2s_HeI - I1_HeI) / (kB * T)) * C.HeII * r.ion_HeI +
      std::exp((I2s_orto_HeI - I1_HeI) / (kB * T)) * 3 * C.HeII_orto * r.ion_orto_HeI;
  element(rates, HydII, HydI) = C.HydII * n_e * r.recomb_HydII;
  element(rates, HydI, HydII) = std::exp((I2s_HydI - I1_HydI) / (kB * T)) * C.HydII * r.ion_HydI;
}

}  // namespace

// The factor 3 before each resonance escape rate, with the Boltzmann factor
// of the 2p-2s gap for He I, is the population of 2p relative to 2s.
void compute_current_matrix() {
  const double T = T_br(z);
  const double x_HydI = HydI.x, x_HeI = HeI.x, x_HeII = HeII.x;

  CHeIII = inhibition(3 * A_r_heliumII(z, x_HeII) + A_2s1sHeII, ion_HeII_var);
  CHeII = inhibition(std::exp(-E_2p2sHeI / (kB * T)) * 3 *
                             (A_r_para_heliumI(z, x_HeI) + A_H_para_heliumI(z, x_HeI, x_HydI)) +
                         A_2s1sHeI,
                     ion_HeI_var);
  CHeII_orto = inhibition(std::exp(-E_2p2sHeI_orto / (kB * T)) * 3 *
                              (A_r_ortho_heliumI(z, x_HeI, x_HydI) +
                               A_H_ortho_heliumI(z, x_HeI, x_HydI)),
                          ion_orto_HeI_var);
  CHydII = inhibition(3 * A_r_hydrogen(z, x_HydI) * Hydrogen_FeedBack_Correction_var + A_2s1sHydI,
                      ion_HydI_var);

  fill_transitions(matrix, El.x * N_e_tot(z), T, {CHeIII, CHeII, CHeII_orto, CHydII},
                   {recomb_HeIII_var, ion_HeII_var, recomb_HeII_var, ion_HeI_var,
                    recomb_orto_HeII_var, ion_orto_HeI_var, recomb_HydII_var, ion_HydI_var});
}

void compute_previous_step_matrix() {
  fill_transitions(matrix_, El.x_ * N_e_tot(z_), T_br(z_),
                   {CHeIII_, CHeII_, CHeII_orto_, CHydII_},
                   {recomb_HeIII_var_, ion_HeII_var_, recomb_HeII_var_, ion_HeI_var_,
                    recomb_orto_HeII_var_, ion_orto_HeI_var_, recomb_HydII_var_, ion_HydI_var_});
}

void compute_matrix(int) {
  compute_current_matrix();
  compute_previous_step_matrix();
}
