#include "driver/run_context.h"

// Ionized share of hydrogen for the fraction x of all nuclei in H II.
double run_context::ionized_hydrogen_share(double x) const { return x / setup.X_N; }

// The variable of the injected energy's split: the ionized share of
// hydrogen for the three-level atom, x_e = n_e / n_H (from El's `electrons`)
// for the calibrated one (plasma/energy_injection.h).
template <hydrogen_model atom>
double run_context::deposition_share(double x_HydII, double electrons) const {
  if constexpr (atom == hydrogen_model::calibrated) return (setup.N0_e * electrons) / setup.N0_H;
  return ionized_hydrogen_share(x_HydII);
}

// The calibrated atom's add_injected_ionization: x_HydI neutral hydrogen per
// nucleus, `electrons` El's fraction.
void run_context::add_full_atom_injected_ionization(double* rates, double redshift,
                                                    double deposited, double x_HydI,
                                                    double electrons, double C) const {
  const double a = 1 + redshift;
  rates[n_species * index_of(HydI) + index_of(HydII)] +=
      full_atom_injected_ionization_rate(deposited, setup.N0_H * a * a * a * (x_HydI / setup.X_N),
                                         (setup.N0_e * electrons) / setup.N0_H, C, setup);
}

// Adds to the ionization of H I in `rates` at `redshift` what the deposited
// power `deposited` (erg cm^-3 s^-1) ionizes, directly and through n = 2,
// which an atom leaves for the ground state with the probability C.
void run_context::add_injected_ionization(double* rates, double redshift, double deposited,
                                          double C) const {
  const double a = 1 + redshift;
  rates[n_species * index_of(HydI) + index_of(HydII)] +=
      injected_ionization_rate(deposited, setup.N0_H * a * a * a, C, setup);
}

// The expansion rates of the step, taking over that of the step before when
// its z is this step's z_.
[[gnu::always_inline]] inline void run_context::expansion_rates_of_step() {
  H_z_ = z_ == previous_z ? previous_H : setup.H(z_);
  H_z = setup.H(z);
  previous_z = z;
  previous_H = H_z;
}

// The step of the standard model, for either hydrogen atom.
template <hydrogen_model atom>
[[gnu::always_inline]] inline void run_context::prepare_standard_step() {
  expansion_rates_of_step();
  step_reaction_rates_for<atom>();
  prepare_matrix_step_for<atom>(H_z);
  prepare_abundance_step(H_z, H_z_, matrix_);
  coupling = compton_coupling_at(z, H_z, HeIII.x0 + HydII.x0, setup);
}

template <hydrogen_model atom>
[[gnu::always_inline]] inline void run_context::iterate_standard_step() {
  iteration_reaction_rates_for<atom>();
  compute_current_matrix_for<atom>();
  save_iter();
  abundances_of_step(first_comp, matrix);
  T_matter_var = matter.T_matter(z, coupling, El.x, setup);
}

// The step with the other options: the deposition of the step, matrix_
// with the ionization by the energy deposited at z_, and the step of the
// energy equation.
template <hydrogen_model atom>
[[gnu::always_inline]] inline void run_context::prepare_options_step() {
  expansion_rates_of_step();
  step_reaction_rates_for<atom>();
  if (injecting) deposition.prepare_injection_step(z, H_z, z_, H_z_, setup);
  prepare_matrix_step_for<atom>(H_z);
  if (injecting) {
    if constexpr (atom == hydrogen_model::calibrated)
      add_full_atom_injected_ionization(matrix_, z_, deposition.deposited_power_, HydI.x_, El.x_,
                                        CHydII_);
    else
      add_injected_ionization(matrix_, z_, deposition.deposited_power_, CHydII_);
  }
  prepare_abundance_step(H_z, H_z_, matrix_);
  if (!integrated) {
    coupling = compton_coupling_at(z, H_z, HeIII.x0 + HydII.x0, setup);
    return;
  }
  energy = matter_energy_step_at(z, H_z, z_, H_z_, setup.step_ln_1_plus_z, T_matter_var_, El.x_,
                                 deposition_share<atom>(HydII.x_, El.x_), El.x,
                                 deposition.deposited_power, deposition.deposited_power_,
                                 !pass_has_stepped, setup);
  pass_has_stepped = true;
}

// matrix with the ionization by the energy deposited at z (once the
// inhibition coefficient of the iteration is known), and the matter
// temperature the options ask for.
template <hydrogen_model atom>
[[gnu::always_inline]] inline void run_context::iterate_options_step() {
  iteration_reaction_rates_for<atom>();
  compute_current_matrix_for<atom>();
  if (injecting) {
    if constexpr (atom == hydrogen_model::calibrated)
      add_full_atom_injected_ionization(matrix, z, deposition.deposited_power, HydI.x, El.x,
                                        CHydII);
    else
      add_injected_ionization(matrix, z, deposition.deposited_power, CHydII);
  }
  save_iter();
  abundances_of_step(first_comp, matrix);
  T_matter_var = integrated
                     ? integrated_T_matter(energy, El.x, deposition_share<atom>(HydII.x, El.x))
                     : matter.T_matter(z, coupling, El.x, setup);
}

step_kind run_context::step_kind_of_pass() const { return kind_of_pass; }

void run_context::prepare_pass() {
  reset_reaction_rate_caches();
  feedback.reset_lyman_lines();
  prepare_matrix_run();
  previous_z = none;
  integrated = setup.physics_options.matter_temperature == matter_temperature_model::integrated;
  injecting = injects_energy(setup.physics_options);
  const bool calibrated = setup.physics_options.hydrogen == hydrogen_model::calibrated;
  if (integrated || injecting)
    kind_of_pass = calibrated ? step_kind::calibrated_with_options : step_kind::with_options;
  else
    kind_of_pass = calibrated ? step_kind::calibrated : step_kind::standard;
  pass_has_stepped = false;
  if (injecting) deposition.prepare_injection_pass(z, setup);
}

// The step functions are kept out of line, so that a profile
// (bench/callgrind.sh) shows the cost of the steps' physics apart from the
// rest of the march; a call per iteration costs nothing measurable.
// Everything a step calls is compiled into it (flatten; across files where
// the build optimizes at link time) but the radiation-temperature rates,
// the escape probabilities of the two He I lines included, which the
// compiler would otherwise keep as calls of their own: about 1.5 % of a
// run's instructions in the iterations, 0.6 % in the preparation.
[[gnu::noinline, gnu::flatten]] void run_context::prepare_step() {
  prepare_standard_step<hydrogen_model::three_level>();
}

[[gnu::noinline, gnu::flatten]] void run_context::iterate_step() {
  iterate_standard_step<hydrogen_model::three_level>();
}

[[gnu::noinline, gnu::flatten]] void run_context::prepare_step_calibrated() {
  prepare_standard_step<hydrogen_model::calibrated>();
}

[[gnu::noinline, gnu::flatten]] void run_context::iterate_step_calibrated() {
  iterate_standard_step<hydrogen_model::calibrated>();
}

[[gnu::noinline, gnu::flatten]] void run_context::prepare_step_with_options() {
  prepare_options_step<hydrogen_model::three_level>();
}

[[gnu::noinline, gnu::flatten]] void run_context::iterate_step_with_options() {
  iterate_options_step<hydrogen_model::three_level>();
}

[[gnu::noinline, gnu::flatten]] void run_context::prepare_step_calibrated_with_options() {
  prepare_options_step<hydrogen_model::calibrated>();
}

[[gnu::noinline, gnu::flatten]] void run_context::iterate_step_calibrated_with_options() {
  iterate_options_step<hydrogen_model::calibrated>();
}

sobolev_line run_context::lyman_alpha_of_step() const { return lyman_alpha_line_of_step(); }
