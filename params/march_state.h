// The state of the march that every stage reads: the redshifts of the
// current and the previous step and the matter temperature at both. The
// march (driver/march.cpp) advances it; the physics evaluates at it.
#ifndef KELVARN_PARAMS_MARCH_STATE_H
#define KELVARN_PARAMS_MARCH_STATE_H

extern double z;               // redshift of the current step
extern double z_;              // redshift of the previous step
extern double ln_1_plus_z;     // ln(1+z), advanced by repeated addition of the step
extern double T_matter_var;    // matter temperature at the current iteration, K
extern double T_matter_var_;   // matter temperature at the previous step, K

// Sets the march state back to 0, its value at program start.
void reset_march_state();

#endif
