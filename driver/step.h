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
// left, at the start of every pass, and chooses the step functions of the
// pass from the physics options ("physics.in").
void prepare_pass();

// The pair of step functions a pass uses, which prepare_pass decides: the
// standard model (prepare_step, iterate_step), the calibrated hydrogen atom
// (..._calibrated), the other options with either atom (..._with_options,
// ..._calibrated_with_options). The march calls the pair throughout the
// pass, so that no step of the standard model tests an option.
enum class step_kind { standard, calibrated, with_options, calibrated_with_options };
step_kind step_kind_of_pass();

// Evaluates what the step at z (with the previous step at z_) fixes, before
// its first iteration.
void prepare_step();

// One iteration of the step: the reaction rates, the rate matrices, the
// saving of the abundances as the previous iteration's (save_iter), the
// abundance update and the matter temperature T_matter_var.
void iterate_step();

// The same with the calibrated hydrogen atom; and with the other options,
// energy injection in the hydrogen ionization of both matrices and the
// matter temperature the options choose, with either atom.
void prepare_step_calibrated();
void iterate_step_calibrated();
void prepare_step_with_options();
void iterate_step_with_options();
void prepare_step_calibrated_with_options();
void iterate_step_calibrated_with_options();

// The Sobolev line of Lyman-alpha at the z of the step, for the step's line
// of the overheating table: sobolev_line_at(z, lambd_aHydI, 3)
// (atomic/escape_rates.h), here the one the step prepared.
sobolev_line lyman_alpha_of_step();

#endif
