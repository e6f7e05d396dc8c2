// Run range, output interval, number of passes and fudge factors, from
// "redshifts.in", "fine_effects.in" and "fudge_factors.in".
#ifndef KELVARN_PARAMS_RUN_CONTROL_H
#define KELVARN_PARAMS_RUN_CONTROL_H

#include <cstdio>

// "redshifts.in"
extern double z_begin;             // redshift at which each pass starts
extern double z_end;               // redshift at which each pass ends
extern double D_ln_1_plus_z;       // step in ln(1+z); negative after init
extern double norm_var;            // convergence norm of the per-step iteration
extern int number_of_info_points;  // a table line every this many steps

// Most steps a pass may take: the march counts them in an int, and rounding
// can at most double the count of (ln(1+z_begin) - ln(1+z_end)) / step.
constexpr double max_march_steps = 1e9;

// "fine_effects.in"
extern int Number_of_levels_for_Resonant_Feedback;  // highest hydrogen level in the feedback; 1 = none
extern int Number_of_Iterations;                    // passes of the march: 1, or 2 with feedback

// "fudge_factors.in"
extern double F_H;                   // fudge factor of the hydrogen rates
extern double A_perturbation_H;      // height of the Lorentzian perturbation of the electron table
extern double z_perturbation;        // its centre in redshift
extern double Delta_z_perturbation;  // its half width in redshift

// Each "init_" function reads its file (the "read_" function on the opened
// stream writes the file's globals in the order of the file) and checks it
// (the "check_" function: prints the file's message and returns 1 when a
// value is refused, else 0). 0 on success, 1 after a message.
int init_redshift_range();
void read_redshift_values(FILE* file);
// Besides checking, turns D_ln_1_plus_z negative (the march goes down in
// redshift) once the step itself has passed its check.
int check_redshift_range();

// 0 when the march holds at least one step: the first step, one below
// z_begin, lies at or above z_end by the march's own test
// (ln(1+z_begin) + D_ln_1_plus_z >= ln(z_end+1)). Otherwise prints
// "absolute value of integration step and convergence norm should be
// positive and double\n" and returns 1. Runs on the checked values, after
// all five parameter files were read.
int check_march_has_steps();

int init_fine_effects();
void read_fine_effects_values(FILE* file);
// Besides checking, sets Number_of_Iterations to 2 when the feedback has
// more than one level (it is left as it is otherwise).
int check_fine_effects();

int init_fudge_factors();
void read_fudge_values(FILE* file);
int check_fudge_factors();

// Sets every value of the three files, and Number_of_Iterations, back to
// its start value (that of program start).
void reset_run_control();

#endif
