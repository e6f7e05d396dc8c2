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

// Steps left until the next look at the clock.
extern int progress_countdown;

// Starts the clock of a run of `number_of_passes` passes, each marching
// ln(1+z) from ln(1+z_begin) down to ln(1+z_end).
void progress_start(int number_of_passes, double z_begin, double z_end);

// Looks at the clock and redraws the line when it is due.
void progress_check(int pass, double ln_1_plus_z);

// Called once a step of pass `pass` (from 0) at the step's ln(1+z); all but
// one call in progress_check_interval cost a decrement.
inline void progress_step(int pass, double ln_1_plus_z) {
  if (--progress_countdown == 0) progress_check(pass, ln_1_plus_z);
}

// Removes the line from the terminal: before a message, and when the run
// ends.
void progress_clear();

#endif
