// The step of the march in its plain form, for the program that makes the
// reference tables: every iteration calls the whole evaluations, rates,
// matrices, abundances and matter temperature, each from nothing but the
// current state of the run, and nothing is kept from one iteration or step
// to the next. Linked in place of driver/step.cpp, it leaves the start-up,
// the passes and the tables those of the real program.
#include "driver/run_context.h"

void run_context::prepare_pass() {}

void run_context::prepare_step() {}

void run_context::iterate_step() {
  Init_reaction_rates();
  compute_matrix(0);  // the matrices do not depend on the pass
  save_iter();
  abundances(first_comp, matrix, matrix_);
  T_matter_var =
      matter.T_matter(z, compton_coupling_at(z, HeIII.x0 + HydII.x0, setup), El.x, setup);
}

// The reference runs have no physics options: every pass takes the
// standard step, and the other step functions are never called.
step_kind run_context::step_kind_of_pass() const { return step_kind::standard; }
void run_context::prepare_step_calibrated() {}
void run_context::iterate_step_calibrated() { iterate_step(); }
void run_context::prepare_step_with_options() {}
void run_context::iterate_step_with_options() { iterate_step(); }
void run_context::prepare_step_calibrated_with_options() {}
void run_context::iterate_step_calibrated_with_options() { iterate_step(); }

sobolev_line run_context::lyman_alpha_of_step() const {
  return setup.sobolev_line_at(z, setup.lambd_aHydI, 3);
}
