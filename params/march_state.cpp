/*
 * Holds the march's redshifts and matter temperatures, zeroed together between uses.
 */
#include "params/march_state.h"

double z = 0, z_ = 0, ln_1_plus_z = 0;
double T_matter_var = 0, T_matter_var_ = 0;

void reset_march_state() { z = z_ = ln_1_plus_z = T_matter_var = T_matter_var_ = 0; }
