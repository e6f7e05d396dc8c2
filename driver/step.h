// The physics of one step of the march, split by what it depends on: what
// the redshifts z and z_ of the step fix is evaluated once before the
// iterations, the rest at every iteration.
//
// The reference tables of tests/driver/reference are made by a program that
// links its own definitions of these functions in place of driver/step.cpp:
// one that calls the whole evaluations at every iteration and keeps nothing.
#ifndef KELVARN_DRIVER_STEP_H
#define KELVARN_DRIVER_STEP_H

#include "atomic/escape_rates.h"

// Evaluates what the run fixes and forgets what the steps of an earlier pass
// left, at the start of every pass.
void prepare_pass();

// Evaluates what the step at z (with the previous step at z_) fixes, before
// its first iteration.
void prepare_step();

// One iteration of the step: the reaction rates, the rate matrices, the
// saving of the abundances as the previous iteration's (save_iter), the
// abundance update and the matter temperature T_matter_var.
void iterate_step();

// The same two for a run with physics options ("physics.in"): energy
// injection in the hydrogen ionization of both matrices, and the matter
// temperature the options choose. The march calls them in place of the two
// above when step_has_options() holds, which prepare_pass decides; the
// standard step is then left without a test of the options.
bool step_has_options();
void prepare_step_with_options();
void iterate_step_with_options();

// The Sobolev line of Lyman-alpha at the z of the step, for the step's line
// of the overheating table: sobolev_line_at(z, lambd_aHydI, 3)
// (atomic/escape_rates.h), here the one the step prepared.
sobolev_line lyman_alpha_of_step();

#endif
