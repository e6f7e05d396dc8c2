// The march of the accurate setting (the calibrated hydrogen atom with the
// integrated matter temperature): an adaptive implicit multistep method
// (backward differentiation formulas of variable step, orders 1 to 3, in
// ln(1+z)) with Newton iterations on a Jacobian taken by differences and kept
// while it serves, its step error held to the run's march_tolerance. The
// history lines are the fixed-step march's, at the same redshifts,
// interpolated by the method's own polynomial; the overheating table has a
// line at every step of the method at z <= 2000.
//
// The fixed-step march stays for a tolerance of 0 and for the two passes of
// resonant feedback, whose second pass reads the first pass's overheating
// table at every step.
#ifndef KELVARN_DRIVER_ACCURATE_MARCH_H
#define KELVARN_DRIVER_ACCURATE_MARCH_H

#include "driver/run_context.h"

// Whether the run of `context` (set up) takes the adaptive march.
bool takes_accurate_march(const run_context& context);

// What one march did, for the benchmarks and the tests.
struct accurate_march_counts {
  int steps = 0;        // accepted steps
  int rejected = 0;     // steps retried with a smaller step
  int evaluations = 0;  // evaluations of the right-hand side (Jacobians included)
  int jacobians = 0;
};

// Runs the one pass of the adaptive march from z_begin to z_end into
// context.history (lines, overheating table, messages; observer may be
// null) and returns its status: Code::ok, Code::not_finite (the state
// stopped being finite, or the step fell below its floor) or
// Code::cancelled.
kelvarn::Code accurate_march(run_context& context, run_observer* observer,
                             accurate_march_counts* counts = nullptr);

#endif
