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

// The eight rate globals of one end of a step.
struct rate_set {
  double& recomb_HeIII;
  double& ion_HeII;
  double& recomb_HeII;
  double& ion_HeI;
  double& recomb_orto_HeII;
  double& ion_orto_HeI;
  double& recomb_HydII;
  double& ion_HydI;
};

// Every rate is set by the radiation temperature (K) except the hydrogen
// recombination, which follows the matter temperature (K).
void evaluate_rates(const rate_set& rates, double T_radiation, double T_matter) {
  rates.recomb_HeIII = recomb_HeIII(T_radiation);
  rates.ion_HeII = ion_HeII(T_radiation);
  rates.recomb_HeII = recomb_HeII(T_radiation);
  rates.ion_HeI = ion_HeI(T_radiation);
  rates.recomb_orto_HeII = recomb_orto_HeII(T_radiation);
  rates.ion_orto_HeI = ion_orto_HeI(T_radiation);
  rates.recomb_HydII = recomb_HydII_fudged(T_matter);
  rates.ion_HydI = ion_HydI_fudged(T_radiation);
}

}  // namespace

int Init_reaction_rates() {
  evaluate_rates({recomb_HeIII_var, ion_HeII_var, recomb_HeII_var, ion_HeI_var,
                  recomb_orto_HeII_var, ion_orto_HeI_var, recomb_HydII_var, ion_HydI_var},
                 T_br(z), T_matter_var);
  evaluate_rates({recomb_HeIII_var_, ion_HeII_var_, recomb_HeII_var_, ion_HeI_var_,
                  recomb_orto_HeII_var_, ion_orto_HeI_var_, recomb_HydII_var_, ion_HydI_var_},
                 T_br(z_), T_matter_var_);
  return 0;
}
