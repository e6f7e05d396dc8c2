#include "driver/march.h"

#include <cmath>
#include <cstdio>

#include "driver/output_file.h"
#include "driver/progress.h"
#include "driver/step.h"
#include "driver/tables.h"
#include "network/rate_matrix.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/overheating_table.h"
#include "params/run_control.h"
#include "plasma/matter_temperature.h"
#include "plasma/components.h"
#include "transfer/feedback.h"

namespace {

// The unconverged-step message is given once a run.
bool convergence_bound_reported = false;

// Redshift from which on helium starts a pass fully ionized.
constexpr double z_HeIII_start = 6090;

// Iterates the step at the current z until the summed relative change of the
// abundances is at most norm_var, or the iteration bound is reached; with
// the step functions the pass chose.
template <void (*prepare)(), void (*iterate)()>
void converge_step_with() {
  prepare();
  int iterations = 0;
  // The first test of a step would see the sentinel in xi, but a norm as
  // large as that must not skip the step: every step iterates at least once.
  while (iterations == 0 || norm() > norm_var) {
    if (iterations == max_iterations_per_step) {
      if (!convergence_bound_reported) {
        printf("convergence norm not reached at z = %-20.8g\n", z);
        convergence_bound_reported = true;
      }
      return;
    }
    iterate();
    ++iterations;
  }
}

bool abundances_finite() {
  for (const comp_of_plasm* r : species_in_chain_order)
    if (!std::isfinite(r->x)) return false;
  return std::isfinite(El.x);
}

// The steps of a pass from the current z (after Set_Initial_Conditions) to
// z_end, each with the step functions the pass chose; the first pass writes
// the overheating table, when given. Returns 1 when the abundances are no
// longer finite, 0 otherwise. Out of line: compiled into the run's start-up
// code, its loop took 0.4 % more of a run's instructions.
template <void (*prepare)(), void (*iterate)()>
[[gnu::noinline]] int march_pass(int pass, int number_of_passes, output_file* overheating) {
  int status = 0;
  ln_1_plus_z = std::log(1 + z_begin) + D_ln_1_plus_z;
  // The march ends below ln(1 + z_end), which no step changes.
  const double ln_1_plus_z_end = std::log(z_end + 1);
  for (int j = 0; ln_1_plus_z >= ln_1_plus_z_end; ++j) {
    Set_redshifts(ln_1_plus_z);
    set_xi();
    Init_Additional_Kinetic_Coefficients(pass);
    converge_step_with<prepare, iterate>();
    if (!abundances_finite()) {
      progress_clear();
      printf("abundances are not finite at z = %-20.8g\n", z);
      status = 1;
      break;
    }
    if (pass == number_of_passes - 1) streams_out_data(j);
    save_step();
    Save_Inhibition_Coefficients();
    if (overheating) Out_of_Hydrogen_radiation_overheating_ln(*overheating, lyman_alpha_of_step());
    progress_step(pass, ln_1_plus_z);
    ln_1_plus_z = ln_1_plus_z + D_ln_1_plus_z;
  }
  return status;
}

}  // namespace

void reset_march() { convergence_bound_reported = false; }

void Set_Initial_Conditions(double z0) {
  if (z0 >= z_HeIII_start) {
    HeIII.Init_plasm_comp(Y_N);
    HeII.Init_plasm_comp(0);
  } else {
    HeIII.Init_plasm_comp(0);
    HeII.Init_plasm_comp(Y_N);
  }
  HydII.Init_plasm_comp(X_N);
  HeI.Init_plasm_comp(0);
  HydI.Init_plasm_comp(0);
  T_matter_var = T_matter_var_ = (1 + z0) * T0;
  epsT0 = epsT0_ = 0;
  // Every pass starts from fully ionized matter: the electron record and the
  // saved inhibition coefficients are not carried over from a pass before.
  El.x = 1;
  El.x_ = 0;
  CHeIII_ = CHeII_ = CHeII_orto_ = CHydII_ = 1.0;
  prepare_pass();
}

void Set_redshifts(double l) {
  z = redshift(l);
  z_ = redshift(l - D_ln_1_plus_z);
}

void set_xi() {
  for (comp_of_plasm* r : species_in_chain_order) r->xi = xi_sentinel;
}

void save_iter() {
  for (comp_of_plasm* r : species_in_chain_order) r->xi = r->x;
}

void save_step() {
  for (comp_of_plasm* r : species_in_chain_order) r->x_ = r->x;
  El.x_ = El.x;
  epsT0_ = epsT0;
  T_matter_var_ = T_matter_var;
}

void Init_matrix() {
  for (int k = 0; k < n_species * n_species; ++k) {
    matrix[k] = 0;
    matrix_[k] = 0;
  }
}

double norm() {
  double sum = 0;
  for (const comp_of_plasm* r : species_in_chain_order)
    if (r->x != 0) sum = sum + std::fabs((r->x - r->xi) / r->x);
  return sum;
}

int Iteration_of_Process(int pass, int number_of_passes) {
  z = z_begin;
  Set_Initial_Conditions(z_begin);
  // The first pass writes the overheating table; a later one uses ln_HydRO,
  // loaded from the lines the first pass wrote.
  output_file* const overheating = pass == 0 ? &overheating_table() : nullptr;
  Init_matrix();
  // The step functions are chosen once for the pass (by prepare_pass, in
  // Set_Initial_Conditions), not at every step.
  switch (step_kind_of_pass()) {
    case step_kind::calibrated:
      return march_pass<prepare_step_calibrated, iterate_step_calibrated>(pass, number_of_passes,
                                                                          overheating);
    case step_kind::with_options:
      return march_pass<prepare_step_with_options, iterate_step_with_options>(
          pass, number_of_passes, overheating);
    case step_kind::calibrated_with_options:
      return march_pass<prepare_step_calibrated_with_options,
                        iterate_step_calibrated_with_options>(pass, number_of_passes, overheating);
    case step_kind::standard:
      break;
  }
  return march_pass<prepare_step, iterate_step>(pass, number_of_passes, overheating);
}
