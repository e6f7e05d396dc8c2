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

#endif
