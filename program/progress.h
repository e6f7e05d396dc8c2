// Progress of a long run on standard error, when standard error is a
// terminal: one line, "pass k of n, z = ..., p %, ... left", redrawn in place
// once the run has taken more than a second and cleared when it ends.
// Standard output, the files and every run whose standard error is not a
// terminal never see it.
#ifndef KELVARN_PROGRAM_PROGRESS_H
#define KELVARN_PROGRAM_PROGRESS_H

// Steps between two looks at the clock. A step takes some microseconds, a
// look at the clock some hundredths of one; one look in 32 steps is lost
// in the noise, and still comes several times a second in the slowest runs.
constexpr int progress_check_interval = 32;

// Starts the clock of a run of `number_of_passes` passes, each marching
// ln(1+z) from ln(1+z_begin) down to ln(1+z_end).
void progress_start(int number_of_passes, double z_begin, double z_end);

// Looks at the clock and redraws the line when it is due: called every
// progress_check_interval steps of pass `pass` (from 0), at the step's
// ln(1+z).
void progress_check(int pass, double ln_1_plus_z);

// Removes the line from the terminal: before a message, and when the run
// ends.
void progress_clear();

#endif
