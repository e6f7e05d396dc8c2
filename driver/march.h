// The march down in redshift and its per-step convergence loop. The state
// it advances (z, z_, the matter temperatures) is in params/march_state.h.
#ifndef KELVARN_DRIVER_MARCH_H
#define KELVARN_DRIVER_MARCH_H

// Iterations after which a step is left unconverged.
constexpr int max_iterations_per_step = 1000;

// One pass of the march. Pass 0 writes the lines of the overheating table
// (driver/tables.h); a later pass uses ln_HydRO as loaded from them. The
// last pass writes the table lines. Returns 0, or 1 when the abundances
// stopped being finite (message printed; the run must end).
int Iteration_of_Process(int pass, int number_of_passes);

// Forgets that the unconverged-step message was given, as at program start.
void reset_march();

// The state at the start of a pass at redshift z0: the species records
// (helium doubly ionized from z0 >= 6090 on, else singly), El, the matter
// temperatures T0 (1 + z0), epsT0 and epsT0_, the saved inhibition
// coefficients, and the caches of the step physics (prepare_pass). Reads
// the global z for the records' N.
void Set_Initial_Conditions(double z0);
// Writes z and z_ of the march state for the step at ln(1+z) = l.
void Set_redshifts(double l);
// Writes the sentinel into the xi of every species, so that the step
// iterates at least once.
void set_xi();
// Saves the x of every species into its xi (before an iteration's update).
void save_iter();
// Saves the values of the converged step as the previous step's: x_ of the
// species and El, epsT0_, T_matter_var_.
void save_step();
// Writes 0 into every element of matrix and matrix_.
void Init_matrix();
// The summed relative change of the species' x over their xi (those with
// x = 0 left out): the convergence measure of a step.
double norm();

#endif
