#include <cmath>
#include <cstdio>

#include "driver/run_context.h"

using kelvarn::Code;

void run_context::report(Code code, const char* format, double value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  history.messages.push_back({code, "", "", text});
  if (observer) observer->message(history.messages.back());
}

// Iterates the step at the current z until the summed relative change of the
// abundances is at most norm_var, or the iteration bound is reached; with
// the step functions the pass chose.
template <void (run_context::*prepare)(), void (run_context::*iterate)()>
void run_context::converge_step_with() {
  (this->*prepare)();
  int iterations = 0;
  // The first test of a step would see the sentinel in xi, but a norm as
  // large as that must not skip the step: every step iterates at least once.
  while (iterations == 0 || norm() > setup.norm_var) {
    if (iterations == max_iterations_per_step) {
      if (!convergence_bound_reported) {
        report(Code::not_converged, "convergence norm not reached at z = %-20.8g\n", z);
        convergence_bound_reported = true;
      }
      return;
    }
    (this->*iterate)();
    ++iterations;
  }
}

bool run_context::abundances_finite() const {
  for (int k = 0; k < n_species; ++k)
    if (!std::isfinite(species(k).x)) return false;
  // The history's columns too: the free electrons per hydrogen nucleus
  // overflow when hydrogen is a denormal share of the nuclei, and the matter
  // temperature can leave the numbers on its own.
  return std::isfinite(El.x) && std::isfinite((setup.N0_e * El.x) / setup.N0_H) &&
         std::isfinite(T_matter_var);
}

// The steps of a pass from the current z (after Set_Initial_Conditions) to
// z_end, each with the step functions the pass chose; the first pass writes
// the overheating table. Out of line: compiled into the run's start-up code,
// its loop took 0.4 % more of a run's instructions.
template <void (run_context::*prepare)(), void (run_context::*iterate)()>
[[gnu::noinline]] Code run_context::march_pass(int pass, int number_of_passes) {
  Code status = Code::ok;
  ln_1_plus_z = std::log(1 + setup.z_begin) + setup.step_ln_1_plus_z;
  // The march ends below ln(1 + z_end), which no step changes.
  const double ln_1_plus_z_end = std::log(setup.z_end + 1);
  const bool last_pass = pass == number_of_passes - 1;
  for (int j = 0; ln_1_plus_z >= ln_1_plus_z_end; ++j) {
    Set_redshifts(ln_1_plus_z);
    set_xi();
    Init_Additional_Kinetic_Coefficients(pass);
    converge_step_with<prepare, iterate>();
    if (!abundances_finite()) {
      report(Code::not_finite, "abundances are not finite at z = %-20.8g\n", z);
      status = Code::not_finite;
      break;
    }
    if (last_pass) streams_out_data(j);
    save_step();
    Save_Inhibition_Coefficients();
    if (pass == 0) Out_of_Hydrogen_radiation_overheating_ln(lyman_alpha_of_step());
    if (observer && --steps_to_observer == 0) {
      steps_to_observer = observer->step_interval;
      if (!observer->step_done(pass, number_of_passes, ln_1_plus_z, history)) {
        status = Code::cancelled;
        break;
      }
    }
    ln_1_plus_z = ln_1_plus_z + setup.step_ln_1_plus_z;
  }
  return status;
}

void run_context::Set_Initial_Conditions(double z0) {
  if (z0 >= z_HeIII_start) {
    Init_plasm_comp(HeIII, setup.Y_N);
    Init_plasm_comp(HeII, 0);
  } else {
    Init_plasm_comp(HeIII, 0);
    Init_plasm_comp(HeII, setup.Y_N);
  }
  Init_plasm_comp(HydII, setup.X_N);
  Init_plasm_comp(HeI, 0);
  Init_plasm_comp(HydI, 0);
  T_matter_var = T_matter_var_ = (1 + z0) * setup.T0;
  matter.epsT0 = matter.epsT0_ = 0;
  // Every pass starts from fully ionized matter: the electron record and the
  // saved inhibition coefficients are not carried over from a pass before.
  El.x = 1;
  El.x_ = 0;
  CHeIII_ = CHeII_ = CHeII_orto_ = CHydII_ = 1.0;
  prepare_pass();
}

void run_context::Set_redshifts(double l) {
  z = setup.redshift(l);
  z_ = setup.redshift(l - setup.step_ln_1_plus_z);
}

void run_context::set_xi() {
  for (int k = 0; k < n_species; ++k) species(k).xi = xi_sentinel;
}

void run_context::save_iter() {
  for (int k = 0; k < n_species; ++k) species(k).xi = species(k).x;
}

void run_context::save_step() {
  for (int k = 0; k < n_species; ++k) species(k).x_ = species(k).x;
  El.x_ = El.x;
  matter.epsT0_ = matter.epsT0;
  T_matter_var_ = T_matter_var;
}

void run_context::Init_matrix() {
  for (int k = 0; k < n_species * n_species; ++k) {
    matrix[k] = 0;
    matrix_[k] = 0;
  }
}

double run_context::norm() const {
  double sum = 0;
  for (int k = 0; k < n_species; ++k) {
    const comp_of_plasm* r = &species(k);
    if (r->x != 0) sum = sum + std::fabs((r->x - r->xi) / r->x);
  }
  return sum;
}

Code run_context::Iteration_of_Process(int pass, int number_of_passes) {
  z = setup.z_begin;
  Set_Initial_Conditions(setup.z_begin);
  Init_matrix();
  // The step functions are chosen once for the pass (by prepare_pass, in
  // Set_Initial_Conditions), not at every step.
  switch (step_kind_of_pass()) {
    case step_kind::calibrated:
      return march_pass<&run_context::prepare_step_calibrated,
                        &run_context::iterate_step_calibrated>(pass, number_of_passes);
    case step_kind::with_options:
      return march_pass<&run_context::prepare_step_with_options,
                        &run_context::iterate_step_with_options>(pass, number_of_passes);
    case step_kind::calibrated_with_options:
      return march_pass<&run_context::prepare_step_calibrated_with_options,
                        &run_context::iterate_step_calibrated_with_options>(pass, number_of_passes);
    case step_kind::standard: break;
  }
  return march_pass<&run_context::prepare_step, &run_context::iterate_step>(pass, number_of_passes);
}
