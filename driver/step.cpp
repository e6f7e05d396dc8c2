#include "driver/step.h"

#include <limits>

#include "driver/march.h"
#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "plasma/abundance.h"
#include "plasma/components.h"
#include "plasma/matter_temperature.h"
#include "transfer/feedback.h"

namespace {

// The expansion rate (s^-1) at both ends of the step and at the z of the
// step before, which is this step's z_ (then its H is taken over); the
// Compton coupling of the matter temperature at z.
double H_z = 0, H_z_ = 0;
double previous_z = std::numeric_limits<double>::quiet_NaN(), previous_H = 0;
compton_coupling coupling{};

}  // namespace

void prepare_pass() {
  reset_reaction_rate_caches();
  reset_lyman_lines();
  prepare_matrix_run();
  previous_z = std::numeric_limits<double>::quiet_NaN();
}

// The step functions are kept out of line, so that a profile
// (bench/callgrind.sh) shows the cost of the steps' physics apart from the
// rest of the march; a call per iteration costs nothing measurable.
[[gnu::noinline]] void prepare_step() {
  H_z_ = z_ == previous_z ? previous_H : H(z_);
  H_z = H(z);
  previous_z = z;
  previous_H = H_z;
  Init_step_reaction_rates();
  prepare_matrix_step(H_z);
  prepare_abundance_step(H_z, H_z_, matrix_);
  coupling = compton_coupling_at(z, H_z);
}

// Everything an iteration calls is compiled into it (flatten; across files
// where the build optimizes at link time), the escape probabilities of the
// two He I lines included, which the compiler would otherwise keep as calls
// of their own: about 1.5 % of a run's instructions.
[[gnu::noinline, gnu::flatten]] void iterate_step() {
  Init_iteration_reaction_rates();
  compute_current_matrix();
  save_iter();
  abundances_of_step(first_comp, matrix);
  T_matter_var = T_matter(z, coupling);
}

sobolev_line lyman_alpha_of_step() { return lyman_alpha_line_of_step(); }
