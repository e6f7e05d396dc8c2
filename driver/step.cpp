#include "driver/step.h"

#include "driver/march.h"
#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "params/cosmology.h"
#include "plasma/abundance.h"
#include "plasma/components.h"
#include "plasma/matter_temperature.h"

namespace {

// What the redshifts of the step fix for the abundance update and the
// matter temperature.
double H_z = 0;   // expansion rate at z, s^-1
double H_z_ = 0;  // expansion rate at z_, s^-1
compton_coupling coupling{};

}  // namespace

// The rates at the previous step and, but for hydrogen recombination, at z;
// the previous step's matrix; the escape and Boltzmann factors; the
// expansion rates; the Compton coupling: none of them changes while the
// step iterates.
void prepare_step() {
  Init_step_reaction_rates();
  prepare_matrix_step();
  H_z = H(z);
  H_z_ = H(z_);
  coupling = compton_coupling_at(z);
}

void iterate_step() {
  Init_iteration_reaction_rates();
  compute_current_matrix();
  save_iter();
  abundances(first_comp, H_z, H_z_);
  T_matter_var = T_matter(z, coupling);
}
