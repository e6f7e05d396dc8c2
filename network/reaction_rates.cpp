/*
 * Fills the rate coefficients at z and z_ from the fits in setup, for the matrices to read. A step
 * call first hands what was kept for the last z over to z_, then evaluates the new z; iteration
 * calls follow it, since they read the heating curves it leaves. Both ends share one kept hydrogen
 * coefficient, keyed by matter temperature, so a reset has to come before the first step of a
 * pass.
 */
#include "network/reaction_rates.h"

#include <limits>

#include "network/network_layer.h"

namespace {

// Stores the radiation-temperature rates of one end of the step in the
// rates of that end.
void store(const radiation_rates& r, double& recomb_HeIII_, double& ion_HeII_, double& recomb_HeII_,
           double& ion_HeI_, double& recomb_orto_HeII_, double& ion_orto_HeI_, double& ion_HydI_) {
  recomb_HeIII_ = r.recomb_HeIII;
  ion_HeII_ = r.ion_HeII;
  recomb_HeII_ = r.recomb_HeII;
  ion_HeI_ = r.ion_HeI;
  recomb_orto_HeII_ = r.recomb_orto_HeII;
  ion_orto_HeI_ = r.ion_orto_HeI;
  ion_HydI_ = r.ion_HydI;
}

}  // namespace

void network_layer::store_at_z(const radiation_rates& r) {
  store(r, recomb_HeIII_var, ion_HeII_var, recomb_HeII_var, ion_HeI_var, recomb_orto_HeII_var,
        ion_orto_HeI_var, ion_HydI_var);
}

void network_layer::store_at_previous_z(const radiation_rates& r) {
  store(r, recomb_HeIII_var_, ion_HeII_var_, recomb_HeII_var_, ion_HeI_var_, recomb_orto_HeII_var_,
        ion_orto_HeI_var_, ion_HydI_var_);
}

// The hydrogen recombination coefficient at the matter temperature T, the
// part without the calibrated atom's heating term kept while T stays; that
// term (its curves at the radiation temperature T_r in `heating`) follows
// T_r / T.
template <hydrogen_model atom>
double network_layer::hydrogen_recombination_at_matter(double T, double T_r,
                                                       const recombination_heating& heating) {
  // The reset leaves NaN in matter_T, which is unequal to every T, so the next call evaluates. The
  // key holds T alone, not the atom: changing atoms without a reset would return the coefficient
  // of the other atom.
  if (T != matter_T) {
    if constexpr (atom == hydrogen_model::calibrated)
      matter_recombination = setup.unheated_calibrated_recomb_HydII(T) * setup.F_H;
    else
      matter_recombination = setup.recomb_HydII_fudged_for<atom>(T);
    matter_T = T;
  }
  // Applied outside the kept value because T_r can change while T does not.
  if constexpr (atom == hydrogen_model::calibrated)
    return matter_recombination * heating_factor(T, T_r, heating);
  return matter_recombination;
}

template <hydrogen_model atom>
void network_layer::step_reaction_rates_for() {
  const double T = setup.T_br(z), T_ = setup.T_br(z_);
  // Must come before at_radiation_T is overwritten. After a step to z = 1000, a step with z_ =
  // 1000 gets the same product 1001 * T0 from T_br, so the exact comparison holds and the kept
  // rates are reused.
  store_at_previous_z(T_ == radiation_T ? at_radiation_T : setup.radiation_rates_for<atom>(T_));
  at_radiation_T = setup.radiation_rates_for<atom>(T);
  radiation_T = T;
  store_at_z(at_radiation_T);
  if constexpr (atom == hydrogen_model::calibrated) {
    // Here heating_now still belongs to the step before; the next lines replace it.
    heating_before = T_ == heating_T ? heating_now : heating_of(T_);
    heating_now = heating_of(T);
    heating_T = T;
  }
  recomb_HydII_var_ = hydrogen_recombination_at_matter<atom>(T_matter_var_, T_, heating_before);
}

template <hydrogen_model atom>
void network_layer::iteration_reaction_rates_for() {
  // heating_T: the radiation temperature of z (set by the step).
  recomb_HydII_var = hydrogen_recombination_at_matter<atom>(T_matter_var, heating_T, heating_now);
}

// The template bodies are defined in this file, so callers elsewhere link against these
// instantiations.
template void network_layer::step_reaction_rates_for<hydrogen_model::three_level>();
template void network_layer::step_reaction_rates_for<hydrogen_model::calibrated>();
template void network_layer::iteration_reaction_rates_for<hydrogen_model::three_level>();
template void network_layer::iteration_reaction_rates_for<hydrogen_model::calibrated>();

void network_layer::Init_step_reaction_rates() {
  if (setup.hydrogen_calibrated())
    step_reaction_rates_for<hydrogen_model::calibrated>();
  else
    step_reaction_rates_for<hydrogen_model::three_level>();
}

void network_layer::Init_iteration_reaction_rates() {
  if (setup.hydrogen_calibrated())
    iteration_reaction_rates_for<hydrogen_model::calibrated>();
  else
    iteration_reaction_rates_for<hydrogen_model::three_level>();
}

void network_layer::reset_reaction_rate_caches() {
  radiation_T = none;
  matter_T = none;
  heating_T = none;
  heating_top = setup.recombination_heating_top();
}

void network_layer::Init_reaction_rates() {
  reset_reaction_rate_caches();
  Init_step_reaction_rates();
  Init_iteration_reaction_rates();
}
