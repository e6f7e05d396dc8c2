// The step of the march in its plain form, for the program that makes the
// reference tables: every iteration calls the whole evaluations, rates,
// matrices, abundances and matter temperature, each from nothing but the
// current globals, and nothing is kept from one iteration or step to the
// next. Linked in place of driver/step.cpp, it leaves the start-up, the
// passes and the tables those of the real program.
#include "atomic/escape_rates.h"
#include "atomic/level_data.h"
#include "driver/march.h"
#include "driver/step.h"
#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "params/march_state.h"
#include "plasma/abundance.h"
#include "plasma/components.h"
#include "plasma/matter_temperature.h"

void prepare_pass() {}

void prepare_step() {}

void iterate_step() {
  Init_reaction_rates();
  compute_matrix(0);  // the matrices do not depend on the pass
  save_iter();
  abundances(first_comp, matrix, matrix_);
  T_matter_var = T_matter(z);
}

// The reference runs have no physics options: every pass takes the
// standard step, and the other step functions are never called.
step_kind step_kind_of_pass() { return step_kind::standard; }
void prepare_step_calibrated() {}
void iterate_step_calibrated() { iterate_step(); }
void prepare_step_with_options() {}
void iterate_step_with_options() { iterate_step(); }
void prepare_step_calibrated_with_options() {}
void iterate_step_calibrated_with_options() { iterate_step(); }

sobolev_line lyman_alpha_of_step() { return sobolev_line_at(z, lambd_aHydI, 3); }
