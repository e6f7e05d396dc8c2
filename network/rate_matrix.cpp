#include "network/rate_matrix.h"

#include <cmath>
#include <limits>

#include "network/network_layer.h"

namespace {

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

}  // namespace

ground_state_factors network_layer::ground_state_factors_at(double T) const {
  return {std::exp((setup.I2s_HeII - setup.I1_HeII) / (setup.kB * T)),
          std::exp((setup.I2s_HeI - setup.I1_HeI) / (setup.kB * T)),
          std::exp((setup.I2s_orto_HeI - setup.I1_HeI) / (setup.kB * T)),
          std::exp((setup.I2s_HydI - setup.I1_HydI) / (setup.kB * T))};
}

// Element (source, destination) of a rate matrix.
double& network_layer::element(double* rates, const comp_of_plasm& source,
                               const comp_of_plasm& destination) const {
  return rates[n_species * index_of(source) + index_of(destination)];
}

// Writes the six transitions between neighbouring ionization states. n_e is
// the free-electron density (cm^-3).
void network_layer::fill_transitions(double* rates, double n_e, const ground_state_factors& f,
                                     const inhibition_set& C, const rate_set& r) const {
  element(rates, HeIII, HeII) = C.HeIII * n_e * r.recomb_HeIII;
  element(rates, HeII, HeIII) = f.HeII * C.HeIII * r.ion_HeII;
  element(rates, HeII, HeI) = n_e * C.HeII_orto * r.recomb_orto_HeII + n_e * C.HeII * r.recomb_HeII;
  // 3: weight of the 2^3S level over the ground state.
  element(rates, HeI, HeII) =
      f.HeI * C.HeII * r.ion_HeI + f.HeI_orto * 3 * C.HeII_orto * r.ion_orto_HeI;
  element(rates, HydII, HydI) = C.HydII * n_e * r.recomb_HydII;
  element(rates, HydI, HydII) = f.HydI * C.HydII * r.ion_HydI;
}

matrix_run network_layer::matrix_run_now() const {
  return {std::pow(setup.lambd_aHeII, 3.0),
          std::pow(setup.lambd_aHeI, 3.0),
          std::pow(setup.lambd_a_ortoHeI, 3.0),
          std::pow(setup.lambd_aHydI, 3.0),
          setup.kappa_H_per_fraction(setup.c / setup.lambd_a_ortoHeI),
          para_heliumI_line_of_run(setup),
          ortho_heliumI_line_of_run(setup)};
}

// The step at z, given the expansion rate H_z (s^-1) there and the
// ground-state factors at the radiation temperature of z.
step_at_z network_layer::step_at(double redshift, double H_z, const matrix_run& run,
                                 const ground_state_factors& ground) const {
  const double T = setup.T_br(redshift);
  const double N = setup.N_nuclear(redshift);
  // Weight of the 2p term over the ground state: 3, and 9 for the whole triplet term.
  return {setup.N_e_tot(redshift),
          ground,
          std::exp(-setup.E_2p2sHeI / (setup.kB * T)),
          std::exp(-setup.E_2p2sHeI_orto / (setup.kB * T)),
          setup.sobolev_line_of(H_z, N, run.lambda_cubed_HeII, 3),
          setup.sobolev_line_of(H_z, N, run.lambda_cubed_para, 3),
          setup.sobolev_line_of(H_z, N, run.lambda_cubed_ortho, 9),
          setup.sobolev_line_of(H_z, N, run.lambda_cubed_hydrogen, 3),
          run.ortho_continuum_opacity,
          para_heliumI_line_at(redshift, run.para, setup),
          ortho_heliumI_line_at(redshift, run.ortho, setup)};
}

// The calibrated atom's factors of the step at the radiation temperature T
// (K): those of the He I line escape go into the Boltzmann factors that
// multiply the escape terms.
void network_layer::calibrate_step(step_at_z& s, double T) {
  step_calibration = setup.calibration_at(T);
  s.boltzmann_2p2s *= step_calibration.singlet;
  s.boltzmann_2p2s_orto *= step_calibration.triplet;
}

// The previous step's matrix, from the ground-state factors at its
// radiation temperature.
void network_layer::fill_previous_matrix(const ground_state_factors& ground_) {
  fill_transitions(matrix_, El.x_ * setup.N_e_tot(z_), ground_,
                   {CHeIII_, CHeII_, CHeII_orto_, CHydII_},
                   {recomb_HeIII_var_, ion_HeII_var_, recomb_HeII_var_, ion_HeI_var_,
                    recomb_orto_HeII_var_, ion_orto_HeI_var_, recomb_HydII_var_, ion_HydI_var_});
}

const helium_escape_at_fraction& network_layer::helium_escape_at(const step_at_z& s, double x_HeI) {
  if (x_HeI != helium_escape.x_HeI) {
    const double ortho_rate = sobolev_rate(s.ortho_line, x_HeI);
    helium_escape = {
        x_HeI, thin_or_thick_escape_rate(setup.A_2p1s_paraHeI, sobolev_rate(s.para_line, x_HeI)),
        ortho_rate, thick_line_share(setup.A_2p1s_ortoHeI, ortho_rate)};
  }
  return helium_escape;
}

// The factor 3 before each resonance escape rate, with the Boltzmann factor
// of the 2p-2s gap for He I, is the population of 2p relative to 2s. Every
// escape rate is that of the current fractions of the lower levels. The
// calibrated atom multiplies the Lyman-alpha escape rate by K.
template <hydrogen_model atom>
void network_layer::fill_current_matrix(const step_at_z& s) {
  const double x_HydI = HydI.x, x_HeI = HeI.x, x_HeII = HeII.x;

  CHeIII = inhibition(3 * sobolev_rate(s.HeII_line, x_HeII) + setup.A_2s1sHeII, ion_HeII_var);
  const helium_escape_at_fraction& helium = helium_escape_at(s, x_HeI);
  CHeII = inhibition(
      s.boltzmann_2p2s * 3 *
              (helium.para_escape + hydrogen_removal_rate(s.para_removal, x_HeI, x_HydI)) +
          setup.A_2s1sHeI,
      ion_HeI_var);
  // continuum_shared_escape_rate with the factors the He I fraction fixes.
  const double ortho_escape =
      continuum_share(fraction_guarded(x_HeI) * s.ortho_removal.line_opacity,
                      s.ortho_continuum_opacity * fraction_guarded(x_HydI)) *
      helium.ortho_thick_share * helium.ortho_rate;
  CHeII_orto =
      inhibition(s.boltzmann_2p2s_orto * 3 *
                     (ortho_escape + hydrogen_removal_rate(s.ortho_removal, x_HeI, x_HydI)),
                 ion_orto_HeI_var);
  if constexpr (atom == hydrogen_model::calibrated)
    CHydII = inhibition(calibrated_lyman_alpha_escape(3 * sobolev_rate(s.hydrogen_line, x_HydI),
                                                      setup.A_2s1sHydI, step_calibration) *
                                Hydrogen_FeedBack_Correction_var +
                            setup.A_2s1sHydI,
                        ion_HydI_var);
  else
    CHydII =
        inhibition(3 * sobolev_rate(s.hydrogen_line, x_HydI) * Hydrogen_FeedBack_Correction_var +
                       setup.A_2s1sHydI,
                   ion_HydI_var);

  fill_transitions(matrix, El.x * s.N_e_tot, s.ground, {CHeIII, CHeII, CHeII_orto, CHydII},
                   {recomb_HeIII_var, ion_HeII_var, recomb_HeII_var, ion_HeI_var,
                    recomb_orto_HeII_var, ion_orto_HeI_var, recomb_HydII_var, ion_HydI_var});
}

void network_layer::prepare_matrix_run() {
  march_run = matrix_run_now();
  ground_T = none;
}

template <hydrogen_model atom>
void network_layer::prepare_matrix_step_for(double H_z) {
  const double T = setup.T_br(z), T_ = setup.T_br(z_);
  fill_previous_matrix(T_ == ground_T ? ground_at_T : ground_state_factors_at(T_));
  ground_at_T = ground_state_factors_at(T);
  ground_T = T;
  march_step = step_at(z, H_z, march_run, ground_at_T);
  if constexpr (atom == hydrogen_model::calibrated) calibrate_step(march_step, T);
  helium_escape.x_HeI = none;
}

template <hydrogen_model atom>
void network_layer::compute_current_matrix_for() {
  fill_current_matrix<atom>(march_step);
}

template void network_layer::prepare_matrix_step_for<hydrogen_model::three_level>(double H_z);
template void network_layer::prepare_matrix_step_for<hydrogen_model::calibrated>(double H_z);
template void network_layer::compute_current_matrix_for<hydrogen_model::three_level>();
template void network_layer::compute_current_matrix_for<hydrogen_model::calibrated>();

void network_layer::prepare_matrix_step(double H_z) {
  if (setup.hydrogen_calibrated())
    prepare_matrix_step_for<hydrogen_model::calibrated>(H_z);
  else
    prepare_matrix_step_for<hydrogen_model::three_level>(H_z);
}

void network_layer::compute_current_matrix() {
  if (setup.hydrogen_calibrated())
    compute_current_matrix_for<hydrogen_model::calibrated>();
  else
    compute_current_matrix_for<hydrogen_model::three_level>();
}

void network_layer::compute_matrix(int) {
  prepare_matrix_run();
  prepare_matrix_step(setup.H(z));
  compute_current_matrix();
}

void network_layer::Save_Inhibition_Coefficients() {
  CHeIII_ = CHeIII;
  CHeII_ = CHeII;
  CHeII_orto_ = CHeII_orto;
  CHydII_ = CHydII;
}
