#include "network/rate_matrix.h"

#include <cmath>
#include <limits>

#include "atomic/cross_sections.h"
#include "atomic/escape_rates.h"
#include "atomic/hydrogen_calibration.h"
#include "atomic/level_data.h"
#include "network/reaction_rates.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "plasma/components.h"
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

// exp((I2s - I1)/kT) for each channel: turns a photoionization rate from the
// 2s level into one per ground-state atom.
struct ground_state_factors {
  double HeII, HeI, HeI_orto, HydI;
};

ground_state_factors ground_state_factors_at(double T) {
  return {std::exp((I2s_HeII - I1_HeII) / (kB * T)), std::exp((I2s_HeI - I1_HeI) / (kB * T)),
          std::exp((I2s_orto_HeI - I1_HeI) / (kB * T)), std::exp((I2s_HydI - I1_HydI) / (kB * T))};
}

// Element (source, destination) of a rate matrix.
double& element(double* rates, const comp_of_plasm& source, const comp_of_plasm& destination) {
  return rates[n_species * index_of(source) + index_of(destination)];
}

// Writes the six transitions between neighbouring ionization states. n_e is
// the free-electron density (cm^-3).
void fill_transitions(double* rates, double n_e, const ground_state_factors& f,
                      const inhibition_set& C, const rate_set& r) {
  element(rates, HeIII, HeII) = C.HeIII * n_e * r.recomb_HeIII;
  element(rates, HeII, HeIII) = f.HeII * C.HeIII * r.ion_HeII;
  element(rates, HeII, HeI) =
      n_e * C.HeII_orto * r.recomb_orto_HeII + n_e * C.HeII * r.recomb_HeII;
  // 3: weight of the 2^3S level over the ground state.
  element(rates, HeI, HeII) = f.HeI * C.HeII * r.ion_HeI + f.HeI_orto * 3 * C.HeII_orto * r.ion_orto_HeI;
  element(rates, HydII, HydI) = C.HydII * n_e * r.recomb_HydII;
  element(rates, HydI, HydII) = f.HydI * C.HydII * r.ion_HydI;
}

// What the run fixes for the matrices: the cubes of the line wavelengths
// (cm^3), the hydrogen continuum opacity at the triplet line per unit H I
// fraction, and the two He I lines as their removal by hydrogen needs them.
struct matrix_run {
  double lambda_cubed_HeII, lambda_cubed_para, lambda_cubed_ortho, lambda_cubed_hydrogen;
  double ortho_continuum_opacity;
  helium_line_of_run para, ortho;
};

matrix_run matrix_run_now() {
  return {std::pow(lambd_aHeII, 3.0),        std::pow(lambd_aHeI, 3.0),
          std::pow(lambd_a_ortoHeI, 3.0),    std::pow(lambd_aHydI, 3.0),
          kappa_H_per_fraction(c / lambd_a_ortoHeI), para_heliumI_line_of_run(),
          ortho_heliumI_line_of_run()};
}

// What the redshift of the current step fixes.
struct step_at_z {
  double N_e_tot;                      // all electrons, cm^-3
  ground_state_factors ground;         // at the radiation temperature
  double boltzmann_2p2s;               // exp(-E_2p2s/kT), singlet He I
  double boltzmann_2p2s_orto;          // exp(-E_2p2s/kT), triplet He I
  sobolev_line HeII_line, para_line, ortho_line, hydrogen_line;
  double ortho_continuum_opacity;      // hydrogen continuum at the triplet line, per unit H I fraction
  helium_line_at_z para_removal;
  helium_line_at_z ortho_removal;      // its line opacity is that of the triplet escape rate too
};

// The step at z, given the expansion rate H_z (s^-1) there and the
// ground-state factors at the radiation temperature of z.
step_at_z step_at(double redshift, double H_z, const matrix_run& run,
                  const ground_state_factors& ground) {
  const double T = T_br(redshift);
  const double N = N_nuclear(redshift);
  // Weight of the 2p term over the ground state: 3, and 9 for the whole triplet term.
  return {N_e_tot(redshift),
          ground,
          std::exp(-E_2p2sHeI / (kB * T)),
          std::exp(-E_2p2sHeI_orto / (kB * T)),
          sobolev_line_of(H_z, N, run.lambda_cubed_HeII, 3),
          sobolev_line_of(H_z, N, run.lambda_cubed_para, 3),
          sobolev_line_of(H_z, N, run.lambda_cubed_ortho, 9),
          sobolev_line_of(H_z, N, run.lambda_cubed_hydrogen, 3),
          run.ortho_continuum_opacity,
          para_heliumI_line_at(redshift, run.para),
          ortho_heliumI_line_at(redshift, run.ortho)};
}

// The calibrated atom's factors at the step prepared last.
calibration_at_step step_calibration{1, 0, 1, 1};

// The calibrated atom's factors of the step at the radiation temperature T
// (K): those of the He I line escape go into the Boltzmann factors that
// multiply the escape terms.
void calibrate_step(step_at_z& s, double T) {
  step_calibration = calibration_at(T);
  s.boltzmann_2p2s *= step_calibration.singlet;
  s.boltzmann_2p2s_orto *= step_calibration.triplet;
}

// The previous step's matrix, from the ground-state factors at its
// radiation temperature.
void fill_previous_matrix(const ground_state_factors& ground_) {
  fill_transitions(matrix_, El.x_ * N_e_tot(z_), ground_, {CHeIII_, CHeII_, CHeII_orto_, CHydII_},
                   {recomb_HeIII_var_, ion_HeII_var_, recomb_HeII_var_, ion_HeI_var_,
                    recomb_orto_HeII_var_, ion_orto_HeI_var_, recomb_HydII_var_, ion_HydI_var_});
}

// The escape terms of the He I lines that the step and the He I fraction
// alone fix, at the fraction they were last evaluated for: an iteration
// that leaves the He I fraction as it was (a fifth of them in the example)
// takes them over. prepare_matrix_step forgets them.
struct helium_escape_at_fraction {
  double x_HeI;              // the fraction, NaN for none
  double para_escape;        // escape rate of the singlet line, s^-1
  double ortho_rate;         // Sobolev rate R of the triplet line, s^-1
  double ortho_thick_share;  // its share 1 - e^-tau, tau = A / R
};

constexpr double none = std::numeric_limits<double>::quiet_NaN();  // equal to no value

helium_escape_at_fraction helium_escape{none, 0, 0, 0};

const helium_escape_at_fraction& helium_escape_at(const step_at_z& s, double x_HeI) {
  if (x_HeI != helium_escape.x_HeI) {
    const double ortho_rate = sobolev_rate(s.ortho_line, x_HeI);
    helium_escape = {x_HeI,
                     thin_or_thick_escape_rate(A_2p1s_paraHeI, sobolev_rate(s.para_line, x_HeI)),
                     ortho_rate, thick_line_share(A_2p1s_ortoHeI, ortho_rate)};
  }
  return helium_escape;
}

// The factor 3 before each resonance escape rate, with the Boltzmann factor
// of the 2p-2s gap for He I, is the population of 2p relative to 2s. Every
// escape rate is that of the current fractions of the lower levels. The
// calibrated atom multiplies the Lyman-alpha escape rate by K.
template <hydrogen_model atom>
void fill_current_matrix(const step_at_z& s) {
  const double x_HydI = HydI.x, x_HeI = HeI.x, x_HeII = HeII.x;

  CHeIII = inhibition(3 * sobolev_rate(s.HeII_line, x_HeII) + A_2s1sHeII, ion_HeII_var);
  const helium_escape_at_fraction& helium = helium_escape_at(s, x_HeI);
  CHeII = inhibition(s.boltzmann_2p2s * 3 *
                             (helium.para_escape +
                              hydrogen_removal_rate(s.para_removal, x_HeI, x_HydI)) +
                         A_2s1sHeI,
                     ion_HeI_var);
  // continuum_shared_escape_rate with the factors the He I fraction fixes.
  const double ortho_escape =
      continuum_share(fraction_guarded(x_HeI) * s.ortho_removal.line_opacity,
                      s.ortho_continuum_opacity * fraction_guarded(x_HydI)) *
      helium.ortho_thick_share * helium.ortho_rate;
  CHeII_orto = inhibition(
      s.boltzmann_2p2s_orto * 3 *
          (ortho_escape + hydrogen_removal_rate(s.ortho_removal, x_HeI, x_HydI)),
      ion_orto_HeI_var);
  if constexpr (atom == hydrogen_model::calibrated)
    CHydII = inhibition(calibrated_lyman_alpha_escape(3 * sobolev_rate(s.hydrogen_line, x_HydI),
                                                      A_2s1sHydI, step_calibration) *
                                Hydrogen_FeedBack_Correction_var +
                            A_2s1sHydI,
                        ion_HydI_var);
  else
    CHydII = inhibition(
        3 * sobolev_rate(s.hydrogen_line, x_HydI) * Hydrogen_FeedBack_Correction_var + A_2s1sHydI,
        ion_HydI_var);

  fill_transitions(matrix, El.x * s.N_e_tot, s.ground, {CHeIII, CHeII, CHeII_orto, CHydII},
                   {recomb_HeIII_var, ion_HeII_var, recomb_HeII_var, ion_HeI_var,
                    recomb_orto_HeII_var, ion_orto_HeI_var, recomb_HydII_var, ion_HydI_var});
}

// The march's state: the constants of the pass, the step it prepared, and
// the radiation temperature (K) of that step with its ground-state factors,
// which the next step, whose z_ is this z, takes over for its matrix_.
matrix_run march_run{};
step_at_z march_step{};
double ground_T = none;
ground_state_factors ground_at_T{};

}  // namespace

void prepare_matrix_run() {
  march_run = matrix_run_now();
  ground_T = none;
}

template <hydrogen_model atom>
void prepare_matrix_step_for(double H_z) {
  const double T = T_br(z), T_ = T_br(z_);
  fill_previous_matrix(T_ == ground_T ? ground_at_T : ground_state_factors_at(T_));
  ground_at_T = ground_state_factors_at(T);
  ground_T = T;
  march_step = step_at(z, H_z, march_run, ground_at_T);
  if constexpr (atom == hydrogen_model::calibrated) calibrate_step(march_step, T);
  helium_escape.x_HeI = none;
}

template <hydrogen_model atom>
void compute_current_matrix_for() {
  fill_current_matrix<atom>(march_step);
}

template void prepare_matrix_step_for<hydrogen_model::three_level>(double H_z);
template void prepare_matrix_step_for<hydrogen_model::calibrated>(double H_z);
template void compute_current_matrix_for<hydrogen_model::three_level>();
template void compute_current_matrix_for<hydrogen_model::calibrated>();

void prepare_matrix_step(double H_z) {
  if (hydrogen_calibrated())
    prepare_matrix_step_for<hydrogen_model::calibrated>(H_z);
  else
    prepare_matrix_step_for<hydrogen_model::three_level>(H_z);
}

void compute_current_matrix() {
  if (hydrogen_calibrated())
    compute_current_matrix_for<hydrogen_model::calibrated>();
  else
    compute_current_matrix_for<hydrogen_model::three_level>();
}

const sobolev_line& lyman_alpha_line_of_step() { return march_step.hydrogen_line; }

void compute_matrix(int) {
  prepare_matrix_run();
  prepare_matrix_step(H(z));
  compute_current_matrix();
}

void Save_Inhibition_Coefficients() {
  CHeIII_ = CHeIII;
  CHeII_ = CHeII;
  CHeII_orto_ = CHeII_orto;
  CHydII_ = CHydII;
}

void reset_rate_matrices() {
  for (int k = 0; k < n_species * n_species; ++k) matrix[k] = matrix_[k] = 0;
  CHeIII = CHeII = CHeII_orto = CHydII = 1.0;
  CHeIII_ = CHeII_ = CHeII_orto_ = CHydII_ = 1.0;
  ground_T = none;
  helium_escape.x_HeI = none;
}
