// The physics options of a run: choices beyond the standard model of the
// program, read from the optional file "physics.in" in the run directory.
// Without that file every option keeps its default, and the run is the
// standard one to the last bit.
//
// "physics.in" holds lines "name = value" (blank lines and text after '#'
// are ignored); each name at most once, in any order:
//
//   matter_temperature = quasi_static | integrated
//   p_ann              = a number >= 0   (cm^3 s^-1 GeV^-1)
//   decay_rate         = a number >= 0   (s^-1)
//   deposition         = on_the_spot | delayed
//   hydrogen           = three_level | calibrated
//
// A new option is one field here and one entry in the reader's table
// (physics_options.cpp).
#ifndef KELVARN_PARAMS_PHYSICS_OPTIONS_H
#define KELVARN_PARAMS_PHYSICS_OPTIONS_H

#include <cstddef>

// How the matter temperature is found.
enum class matter_temperature_model {
  // The quasi-static departure from the radiation temperature with its
  // first-order drift while the matter is Compton-coupled (epsilon <= 0.5),
  // then adiabatic cooling as (1+z)^2: the standard model.
  quasi_static,
  // The matter energy equation dT_m/d ln(1+z) = 2 T_m - R (T_r - T_m)
  // (- heating), integrated at every step from z_begin down to z_end.
  integrated,
};

// The hydrogen atom.
enum class hydrogen_model {
  // The effective three-level atom: the standard model.
  three_level,
  // The three-level atom with the corrections calibrated to the full
  // multi-level atom with radiative transfer (atomic/hydrogen_calibration.h).
  calibrated,
};

// How injected energy is deposited in the gas.
enum class deposition_model {
  on_the_spot,  // deposited where and when it is injected
  delayed,      // carried by ~MeV photons that deposit it by Compton scattering
};

struct PhysicsOptions {
  // The matter temperature; default quasi_static.
  matter_temperature_model matter_temperature;
  // Dark-matter annihilation: p_ann = f <sigma v> / m_chi, the annihilation
  // cross-section times the fraction of its energy injected into the gas,
  // over the dark-matter mass; cm^3 s^-1 GeV^-1. 0 (default): none.
  double p_ann;
  // Dark-matter decay: the decay rate times the fraction of the rest energy
  // injected into the gas, s^-1, for lifetimes much longer than the age of
  // the universe. 0 (default): none.
  double decay_rate;
  // Deposition of the injected energy; default on_the_spot.
  deposition_model deposition;
  // The hydrogen atom; default three_level.
  hydrogen_model hydrogen;
};

// The options of the run (the defaults until read_physics_options reads a
// "physics.in").
extern PhysicsOptions physics_options;

// The defaults: the standard model.
constexpr PhysicsOptions default_physics_options{matter_temperature_model::quasi_static, 0, 0,
                                                 deposition_model::on_the_spot,
                                                 hydrogen_model::three_level};

// Name of the options file.
constexpr const char* physics_options_file_name = "physics.in";

// Reads "physics.in" when the run directory holds one, else leaves the
// defaults. Returns 1 after printing why when the file cannot be read, names
// an unknown option or one twice, gives a value the option does not allow,
// or asks for energy injection without matter_temperature = integrated;
// else 0.
int init_physics_options();

// Reads options from the text of a "physics.in" (`size` bytes, NUL bytes
// included) into `options` (which holds the defaults on entry). The same
// result and messages as init_physics_options.
int parse_physics_options_text(const char* text, std::size_t size, PhysicsOptions& options);

// True when the options inject energy into the gas.
bool injects_energy(const PhysicsOptions& options);

// Sets the options back to their defaults, as at program start.
void reset_physics_options();

#endif
