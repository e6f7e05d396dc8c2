// The whole run: parameter files, constants, passes, tables.
#ifndef KELVARN_DRIVER_RUN_H
#define KELVARN_DRIVER_RUN_H

// Runs kelvarn in the current directory. Returns the exit status: 0 when the
// run finished and every table was written completely; 1 when another run
// holds the directory, a parameter file is missing or refused, or the range
// holds no step (these touch no file), or when a table could not be created
// or written completely, the overheating table of a feedback run could not
// be, or the abundances stopped being finite.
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
