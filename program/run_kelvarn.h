// The program's run: the directory's parameter files in, the tables out, a
// shell over the library's run (driver/run_context.h).
#ifndef KELVARN_PROGRAM_RUN_KELVARN_H
#define KELVARN_PROGRAM_RUN_KELVARN_H

#include "atomic/hydrogen_calibration.h"

// Runs kelvarn in the current directory. Returns the exit status: 0 when the
// run finished and every file was written completely and published; 1 when
// another run holds the directory, a parameter file is missing or refused,
// the range holds no step, or a file of the run cannot be created (these
// touch no file), or when a table or the overheating table could not be
// written completely or the abundances stopped being finite (these publish
// nothing: the earlier files stay, this run's stay as "<name>.partial").
// The calibrated hydrogen atom takes its curves from `calibration` (only the
// calibration's trial program gives another table than the fitted one).
int run_kelvarn(const hydrogen_calibration_table& calibration = fitted_hydrogen_calibration);

#endif
