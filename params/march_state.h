// The state of the march that every stage reads: the redshifts of the
// current and the previous step and the matter temperature at both. The
// march (driver/march.cpp) advances it; the physics evaluates at it.
#ifndef KELVARN_PARAMS_MARCH_STATE_H
#define KELVARN_PARAMS_MARCH_STATE_H

struct march_state {
  double z = 0;              // redshift of the current step
  double z_ = 0;             // redshift of the previous step
  double ln_1_plus_z = 0;    // ln(1+z), advanced by repeated addition of the step
  double T_matter_var = 0;   // matter temperature at the current iteration, K
  double T_matter_var_ = 0;  // matter temperature at the previous step, K
};

#endif
