// The physics options of a run: choices beyond the standard model of the
// program (kelvarn::PhysicsOptions, include/kelvarn/kelvarn.hpp). With the
// defaults the run is the standard one to the last bit.
#ifndef KELVARN_PARAMS_PHYSICS_OPTIONS_H
#define KELVARN_PARAMS_PHYSICS_OPTIONS_H

#include "kelvarn/kelvarn.hpp"

using kelvarn::deposition_model;
using kelvarn::hydrogen_model;
using kelvarn::matter_temperature_model;
using kelvarn::PhysicsOptions;

// The standard model: the first word of every option of two words, no
// energy injection, the adaptive march's tolerance at its default (used by
// the accurate setting only) (kelvarn/parameter_list.def).
constexpr PhysicsOptions default_physics_options{
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  kelvarn::model::word0,
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) default_value,
#include "kelvarn/parameter_list.def"
};

// Name of the options file, as the messages about the options name it.
constexpr const char* physics_options_file_name = "physics.in";

// True when the options inject energy into the gas.
inline bool injects_energy(const PhysicsOptions& options) {
  return options.p_ann != 0 || options.decay_rate != 0;
}

#endif
