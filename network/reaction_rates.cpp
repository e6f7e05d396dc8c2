#include "network/reaction_rates.h"

#include "atomic/rate_coefficients.h"
#include "driver/march.h"
#include "params/cosmology.h"

double recomb_HeIII_var = 0.0, recomb_HeIII_var_ = 0.0;
double ion_HeII_var = 0.0, ion_HeII_var_ = 0.0;
double recomb_HeII_var = 0.0, recomb_HeII_var_ = 0.0;
double ion_HeI_var = 0.0, ion_HeI_var_ = 0.0;
double recomb_orto_HeII_var = 0.0, recomb_orto_HeII_var_ = 0.0;
double ion_orto_HeI_var = 0.0, ion_orto_HeI_var_ = 0.0;
double recomb_HydII_var = 0.0, recomb_HydII_var_ = 0.0;
double ion_HydI_var = 0.0, ion_HydI_var_ = 0.0;

namespace {

// The rates of one end of a step that the radiation temperature T (K) sets:
// all but the hydrogen recombination coefficient.
void evaluate_radiation_rates(double& recomb_HeIII_, double& ion_HeII_, double& recomb_HeII_,
                              double& ion_HeI_, double& recomb_orto_HeII_, double& ion_orto_HeI_,
                              double& ion_HydI_, double T) {
  recomb_HeIII_ = recomb_HeIII(T);
  ion_HeII_ = ion_HeII(T);
  recomb_HeII_ = recomb_HeII(T);
  ion_HeI_ = ion_HeI(T);
  recomb_orto_HeII_ = recomb_orto_HeII(T);
  ion_orto_HeI_ = ion_orto_HeI(T);
  ion_HydI_ = ion_HydI_fudged(T);
}

}  // namespace

void Init_step_reaction_rates() {
  evaluate_radiation_rates(recomb_HeIII_var, ion_HeII_var, recomb_HeII_var, ion_HeI_var,
                           recomb_orto_HeII_var, ion_orto_HeI_var, ion_HydI_var, T_br(z));
  evaluate_radiation_rates(recomb_HeIII_var_, ion_HeII_var_, recomb_HeII_var_, ion_HeI_var_,
                           recomb_orto_HeII_var_, ion_orto_HeI_var_, ion_HydI_var_, T_br(z_));
  // Hydrogen recombination follows the matter temperature.
  recomb_HydII_var_ = recomb_HydII_fudged(T_matter_var_);
}

void Init_iteration_reaction_rates() { recomb_HydII_var = recomb_HydII_fudged(T_matter_var); }

int Init_reaction_rates() {
  Init_step_reaction_rates();
  Init_iteration_reaction_rates();
  return 0;
}
