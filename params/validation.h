// The checks of a run's parameters, file by file in the order the program
// reads them. Each refusal is a message that names the file, the first
// refused parameter and says why, in the words the program prints.
#ifndef KELVARN_PARAMS_VALIDATION_H
#define KELVARN_PARAMS_VALIDATION_H

#include <vector>

#include "kelvarn/kelvarn.hpp"

using message_list = std::vector<kelvarn::Message>;

// True when a value is a finite number above zero; NaN and infinities fail
// like values <= 0.
bool positive_finite(double value);

// Each returns true when the values of its file are accepted; otherwise it
// appends the file's message (Code::parameter_refused) to `messages` and
// returns false.
//
// "redshifts.in": z_begin > z_end > 0, number_of_info_points > 0, a positive
// step that moves ln(1+z_begin) and needs at most max_march_steps steps, a
// positive norm, and z_begin >= 3000 outside (5000, 7000).
bool check_redshift_range(const kelvarn::Parameters& p, message_list& messages);
// "fine_effects.in": Number_of_levels_for_Resonant_Feedback > 0.
bool check_fine_effects(const kelvarn::Parameters& p, message_list& messages);
// "fund.in": G ... kB positive and finite.
bool check_fund_const(const kelvarn::Parameters& p, message_list& messages);
// "fudge_factors.in": F_H, z_perturbation, Delta_z_perturbation positive
// and finite, A_perturbation_H finite.
bool check_fudge_factors(const kelvarn::Parameters& p, message_list& messages);
// "cosm_p.in": every value positive (and finite).
bool check_cosmological_const(const kelvarn::Parameters& p, message_list& messages);
// "physics.in": p_ann and decay_rate finite and >= 0, and energy injection
// only with matter_temperature = integrated.
bool check_physics_options(const kelvarn::Parameters& p, message_list& messages);

// After the files: true when the march holds at least one step, the first
// step, one below z_begin, at or above z_end by the march's own test
// (ln(1+z_begin) - D_ln_1_plus_z >= ln(z_end+1)); otherwise appends the
// message of Code::no_step.
bool check_march_has_steps(const kelvarn::Parameters& p, message_list& messages);

// All of the above in turn, up to the first refusal: the messages the
// program gives for these parameters (none when every value is accepted).
message_list check_parameters(const kelvarn::Parameters& p);

#endif
