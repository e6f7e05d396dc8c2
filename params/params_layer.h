// The parameters' layer of a run: the constants, the background and the
// control of the run, derived once from its kelvarn::Parameters and read
// only afterwards; the physics options; the state of the march that every
// stage reads; and the overheating table a later pass of a feedback run
// uses. Each layer above (atomic, plasma, transfer, network, driver) builds
// on this one, adding its own data and the physics that works on them.
#ifndef KELVARN_PARAMS_PARAMS_LAYER_H
#define KELVARN_PARAMS_PARAMS_LAYER_H

#include <string>

#include "kelvarn/kelvarn.hpp"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/physics_options.h"
#include "params/precision.h"
#include "params/run_control.h"
#include "params/table_fun.h"

class params_layer : public fundamental_constants,
                     public cosmology_data,
                     public run_control_data,
                     public march_state {
 public:
  params_layer() = default;
  params_layer(const params_layer&) = delete;
  params_layer& operator=(const params_layer&) = delete;

  // The options of the run (the defaults until set_up_parameters sets them).
  PhysicsOptions physics_options = default_physics_options;

  // ln(overheating) against redshift, loaded from the overheating table's
  // lines as the first pass of a feedback run wrote them; empty until then.
  table_fun ln_HydRO;

  // Sets the constants, the background, the control of the run and its
  // options from `parameters`, which passed their checks
  // (params/validation.h): what the start-up of a run derives once.
  void set_up_parameters(const kelvarn::Parameters& parameters);

  // The constants of fund.in and the atomic units derived from them
  // (init_general_assist_const), from `parameters`.
  void set_fundamental_constants(const kelvarn::Parameters& parameters);
  // The cosmological values of cosm_p.in and the background derived from
  // them and the constants (set first), from `parameters`.
  void set_cosmology(const kelvarn::Parameters& parameters);

  // The background from the cosmological values (set as given, H0 apart)
  // and the constants: H0_per_s, H0 in s^-1, from `H0_km_s_Mpc`, element fractions,
  // number densities and density parameters.
  void derive_cosmological_const(double H0_km_s_Mpc);

  // Loads ln_HydRO from `text`, the lines of the overheating table as the
  // first pass wrote them, number for number as they would be read from the
  // file.
  void Init_HydRO_from_text(const std::string& text) { ln_HydRO.In_table_pairs(text); }
};

#endif
