// The whole run: parameter files, constants, passes, tables.
#ifndef KELVARN_DRIVER_RUN_H
#define KELVARN_DRIVER_RUN_H

// Runs kelvarn in the current directory. Returns the exit status: 0 when the
// run finished and every file was written completely and published; 1 when
// another run holds the directory, a parameter file is missing or refused,
// the range holds no step, or a file of the run cannot be created (these
// touch no file), or when a table or the overheating table could not be
// written completely or the abundances stopped being finite (these publish
// nothing: the earlier files stay, this run's stay as "<name>.partial").
int run_kelvarn();

// Sets the whole run state back to what it is at program start: the
// parameters and constants, the march state, the species records, the
// matter temperature's memory, the feedback, the reaction rates, the rate
// matrices and inhibition coefficients, ln_HydRO, and what the march and the
// tables remember of a run; the caches of the step physics with them. (The
// atomic data are derived anew from the constants by every start-up.)
// run_kelvarn starts with it; the tests start each test with it.
void reset_run_state();

#endif
