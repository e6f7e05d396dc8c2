#include "params/validation.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "params/physics_options.h"
#include "params/precision.h"

namespace {

using kelvarn::Code;

bool refuse(message_list& messages, Code code, const char* file, const char* parameter,
            const char* text) {
  messages.push_back({code, file, parameter, text});
  return false;
}

// The name of the first of `values` that fails `accepted`, "" when none.
template <typename T, typename Accepted>
const char* first_refused(std::initializer_list<std::pair<const char*, T>> values,
                          Accepted accepted) {
  for (const auto& value : values)
    if (!accepted(value.second)) return value.first;
  return "";
}

constexpr const char* unusable_step =
    "absolute value of integration step and convergence norm should be positive and double\n";

}  // namespace

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

bool check_redshift_range(const kelvarn::Parameters& p, message_list& messages) {
  const char* const file = "redshifts.in";
  if (!positive_finite(p.z_begin) || !positive_finite(p.z_end) || p.z_end >= p.z_begin ||
      p.number_of_info_points <= 0) {
    const char* parameter = !positive_finite(p.z_begin) ? "z_begin"
                            : !positive_finite(p.z_end) || p.z_end >= p.z_begin
                                ? "z_end"
                                : "number_of_info_points";
    return refuse(messages, Code::parameter_refused, file, parameter,
                  "redshifts should be positive, double, and z_begin>=z_end\n"
                  "number_of_info_points should be positive and integer");
  }
  // A step lost in the rounding of ln(1+z_begin), or one that needs more
  // steps than the march can count, would never end the march.
  const double ln_begin = std::log(1 + p.z_begin);
  const bool step_ends_march =
      ln_begin - p.D_ln_1_plus_z < ln_begin &&
      (ln_begin - std::log(p.z_end + 1)) / p.D_ln_1_plus_z <= max_march_steps;
  if (!positive_finite(p.D_ln_1_plus_z) || !positive_finite(p.norm) || !step_ends_march) {
    const char* parameter =
        positive_finite(p.D_ln_1_plus_z) && step_ends_march ? "norm" : "D_ln_1_plus_z";
    return refuse(messages, Code::parameter_refused, file, parameter, unusable_step);
  }
  if (5000 < p.z_begin && p.z_begin < 7000)
    return refuse(messages, Code::parameter_refused, file, "z_begin",
                  "z_begin should be larger than 7000 (i.e. including HeIII->HeII recombination)\n"
                  "or less than 5000 (i.e. excluding HeIII->HeII recombination)\n");
  if (p.z_begin < 3000)
    return refuse(messages, Code::parameter_refused, file, "z_begin",
                  "z_begin should be larger than 3000 (i.e. exclusion of HeIII->HeII "
                  "recombination is impossible)\n");
  return true;
}

bool check_march_has_steps(const kelvarn::Parameters& p, message_list& messages) {
  // The march's step is the negative of the parameter.
  const double step = -p.D_ln_1_plus_z;
  if (std::log(1 + p.z_begin) + step >= std::log(p.z_end + 1)) return true;
  return refuse(messages, Code::no_step, "redshifts.in", "D_ln_1_plus_z", unusable_step);
}

bool check_fine_effects(const kelvarn::Parameters& p, message_list& messages) {
  // Every level costs a term at every step of the second pass, and the terms
  // fall as 1/n^3: beyond max_feedback_levels a step would take seconds (a
  // run that no cancel could stop in time) for nothing measurable.
  constexpr int max_feedback_levels = 100000;
  if (p.Number_of_levels_for_Resonant_Feedback > max_feedback_levels)
    return refuse(messages, Code::parameter_refused, "fine_effects.in",
                  "Number_of_levels_for_Resonant_Feedback",
                  "Number of levels for resonant feedback should be at most 100000\n");
  if (p.Number_of_levels_for_Resonant_Feedback > 0) return true;
  return refuse(messages, Code::parameter_refused, "fine_effects.in",
                "Number_of_levels_for_Resonant_Feedback",
                "Number of levels for resonant feedback should be integer and positive");
}

bool check_fund_const(const kelvarn::Parameters& p, message_list& messages) {
  const char* parameter = first_refused<double>(
      {{"G", p.G}, {"h", p.h}, {"c", p.c}, {"m_e", p.m_e}, {"m_p", p.m_p}, {"e", p.e}, {"kB", p.kB}},
      positive_finite);
  if (*parameter == '\0') return true;
  return refuse(messages, Code::parameter_refused, "fund.in", parameter,
                "G, h, c, m_e, m_p, e, kB values have to be positive and double");
}

bool check_fudge_factors(const kelvarn::Parameters& p, message_list& messages) {
  // The amplitude may have any sign, but must be a number: a NaN or infinite
  // amplitude would turn the whole electron table into garbage.
  const char* parameter =
      !positive_finite(p.F_H)                  ? "F_H"
      : !std::isfinite(p.A_perturbation_H)     ? "A_perturbation_H"
      : !positive_finite(p.z_perturbation)     ? "z_perturbation"
      : !positive_finite(p.Delta_z_perturbation) ? "Delta_z_perturbation"
                                                 : "";
  if (*parameter == '\0') {
    // The bump multiplies x_e by 1 + A_perturbation_H at its centre.
    if (p.A_perturbation_H >= -1) return true;
    return refuse(messages, Code::parameter_refused, "fudge_factors.in", "A_perturbation_H",
                  "A_perturbation_H should be at least -1 (a deeper bump makes x_e negative)\n");
  }
  return refuse(messages, Code::parameter_refused, "fudge_factors.in", parameter,
                "F_H should be positive and double");
}

bool check_cosmological_const(const kelvarn::Parameters& p, message_list& messages) {
  const char* parameter =
      !positive_finite(p.H0)             ? "H0"
      : !positive_finite(p.omega_m)      ? "omega_m"
      : !positive_finite(p.omega_lambda) ? "omega_lambda"
      : p.nu_number <= 0                 ? "nu_number"
      : !positive_finite(p.omega_b)      ? "omega_b"
      : !positive_finite(p.X_M)          ? "X_M"
      : !positive_finite(p.T0)           ? "T0"
                                         : "";
  if (*parameter == '\0') return true;
  return refuse(messages, Code::parameter_refused, "cosm_p.in", parameter,
                "Value nu_number have to be positive and integer.\n"
                "Value m_nu have to be positive or equal zero and double.\n"
                "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and "
                "double.");
}

bool check_physics_options(const kelvarn::Parameters& p, message_list& messages) {
  const PhysicsOptions& options = p.options;
  const std::pair<const char*, double> amounts[] = {{"p_ann", options.p_ann},
                                                    {"decay_rate", options.decay_rate}};
  const char* const allowed[] = {"a number >= 0 (cm^3 s^-1 GeV^-1)", "a number >= 0 (s^-1)"};
  for (int k = 0; k < 2; ++k) {
    const double value = amounts[k].second;
    if (std::isfinite(value) && value >= 0) continue;
    char text[256];
    std::snprintf(text, sizeof text, "%s: %s = \"%.17g\" is not allowed; %s allows %s\n",
                  physics_options_file_name, amounts[k].first, value, amounts[k].first,
                  allowed[k]);
    return refuse(messages, Code::parameter_refused, physics_options_file_name, amounts[k].first,
                  text);
  }
  if (injects_energy(options) &&
      options.matter_temperature != matter_temperature_model::integrated) {
    messages.push_back(
        {Code::parameter_refused, physics_options_file_name, "matter_temperature",
         std::string(physics_options_file_name) +
             ": energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n"});
    return false;
  }
  return true;
}

message_list check_parameters(const kelvarn::Parameters& p) {
  message_list messages;
  (void)(check_redshift_range(p, messages) && check_fine_effects(p, messages) &&
         check_fund_const(p, messages) && check_fudge_factors(p, messages) &&
         check_cosmological_const(p, messages) && check_physics_options(p, messages) &&
         check_march_has_steps(p, messages));
  return messages;
}
