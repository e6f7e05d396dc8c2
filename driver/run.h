// The whole run: parameter files, constants, passes, tables.
#ifndef KELVARN_DRIVER_RUN_H
#define KELVARN_DRIVER_RUN_H

// Exit status: 0 on success, 1 when a parameter file is missing or fails its
// check, a table could not be written, or the abundances stopped being finite.
int run_kelvarn();

#endif
