// The parameters of a run as its physics reads them: the constants, the
// background, the control of the run and the physics options, derived once
// from its kelvarn::Parameters. The set-up of a run (atomic/run_setup.h)
// adds the level data; a run holds it const, so that nothing the march calls
// can change it.
#ifndef KELVARN_PARAMS_RUN_PARAMETERS_H
#define KELVARN_PARAMS_RUN_PARAMETERS_H

#include "kelvarn/kelvarn.hpp"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/physics_options.h"
#include "params/precision.h"
#include "params/run_control.h"

class run_parameters : public fundamental_constants,
                       public cosmology_data,
                       public run_control_data {
 public:
  // Sets the constants, the background, the control of the run and its
  // options from `parameters`, which passed their checks
  // (params/validation.h).
  explicit run_parameters(const kelvarn::Parameters& parameters);

  // The options of the run.
  PhysicsOptions physics_options = default_physics_options;

 private:
  // The constants of fund.in and the atomic units derived from them
  // (init_general_assist_const), from `parameters`.
  void set_fundamental_constants(const kelvarn::Parameters& parameters);
  // The cosmological values of cosm_p.in and the background derived from
  // them and the constants (set first), from `parameters`.
  void set_cosmology(const kelvarn::Parameters& parameters);

  // The background from the cosmological values (set as given, H0 apart)
  // and the constants: H0_per_s, H0 in s^-1, from `H0_km_s_Mpc`, element
  // fractions, number densities and density parameters.
  void derive_cosmological_const(double H0_km_s_Mpc);
};

#endif
