// The optional file "physics.in" of a run directory: the physics options,
// choices beyond the standard model (params/physics_options.h). Without that
// file every option keeps its default, and the run is the standard one to
// the last bit.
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
// A new option is one field of kelvarn::PhysicsOptions and one entry in the
// reader's table (physics_options_file.cpp).
#ifndef KELVARN_PROGRAM_PHYSICS_OPTIONS_FILE_H
#define KELVARN_PROGRAM_PHYSICS_OPTIONS_FILE_H

#include <cstddef>

#include "params/physics_options.h"

// Reads "physics.in" into `options` when the run directory holds one, else
// leaves the defaults there. Returns 1 after printing why when the file
// cannot be read, names an unknown option or one twice, gives a value the
// option does not allow, or asks for energy injection without
// matter_temperature = integrated; else 0.
int init_physics_options(PhysicsOptions& options);

// Reads options from the text of a "physics.in" (`size` bytes, NUL bytes
// included) into `options` (which holds the defaults on entry). The same
// result and messages as init_physics_options.
int parse_physics_options_text(const char* text, std::size_t size, PhysicsOptions& options);

#endif
