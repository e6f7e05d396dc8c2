/*
 * Checks the parameters of a run before the march uses them. check_parameters runs the checks in a
 * fixed chain, and the first to return false ends it. A check here that refuses appends a message
 * with a code, the file, the parameter to blame and a text. Several checks leave the test of
 * single entries to first_refused_entry, where an empty string means that none is refused, and
 * then test a further bound or what joins several entries. The parameters are const, so nothing is
 * corrected here.
 */
#include "params/validation.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "params/expansion.h"
#include "params/parameter_table.h"
#include "params/physics_options.h"
#include "params/precision.h"

namespace {

using kelvarn::Code;

// Returns false in every case, so that a check can append its message and fail in one return
// statement.
bool refuse(message_list& messages, Code code, const char* file, const char* parameter,
            const char* text) {
  messages.push_back({code, file, parameter, text});
  return false;
}

constexpr const char* unusable_step =
    "absolute value of integration step and convergence norm should be positive and double\n";

}  // namespace

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

bool check_redshift_range(const kelvarn::Parameters& p, message_list& messages) {
  const char* const file = "redshifts.in";
  if (!positive_finite(p.z_begin) || !positive_finite(p.z_end) || p.z_end >= p.z_begin ||
      p.number_of_info_points <= 0) {
    // Blames the first entry that fails. When both redshifts are usable but in the wrong order, or
    // equal, z_end is named.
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
  // A step of 0 or NaN fails the first comparison, which keeps it from the division. From z_begin
  // = 8000 to z_end = 1 the range is about 8.294: a step of 0.001 needs some 8294 steps and
  // passes, one of 1e-9 needs over 8e9 and is refused.
  const bool step_ends_march =
      ln_begin - p.D_ln_1_plus_z < ln_begin &&
      (ln_begin - std::log(p.z_end + 1)) / p.D_ln_1_plus_z <= max_march_steps;
  if (!positive_finite(p.D_ln_1_plus_z) || !positive_finite(p.norm) || !step_ends_march) {
    // The step comes first: norm gets the blame just when the step itself is usable. Step 0.001
    // with norm 0 gives "norm"; both at 0 give "D_ln_1_plus_z".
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
  // Asks for room for one whole step. From 8000 to 7999 ln(1+z) falls by about 0.000125, so a step
  // of 0.001 ends below z_end and is refused, though check_redshift_range accepts it.
  if (std::log(1 + p.z_begin) + step >= std::log(p.z_end + 1)) return true;
  return refuse(messages, Code::no_step, "redshifts.in", "D_ln_1_plus_z", unusable_step);
}

bool check_fine_effects(const kelvarn::Parameters& p, message_list& messages) {
  const char* parameter = first_refused_entry(parameter_file::fine_effects, p);
  if (*parameter == '\0') {
    // Every level costs a term at every step of the second pass, and the
    // terms fall as 1/n^3: beyond max_feedback_levels a step would take
    // seconds (a run that no cancel could stop in time) for nothing
    // measurable.
    constexpr int max_feedback_levels = 100000;
    if (p.Number_of_levels_for_Resonant_Feedback <= max_feedback_levels) return true;
    return refuse(messages, Code::parameter_refused, "fine_effects.in",
                  "Number_of_levels_for_Resonant_Feedback",
                  "Number of levels for resonant feedback should be at most 100000\n");
  }
  return refuse(messages, Code::parameter_refused, "fine_effects.in", parameter,
                "Number of levels for resonant feedback should be integer and positive");
}

bool check_fund_const(const kelvarn::Parameters& p, message_list& messages) {
  const char* parameter = first_refused_entry(parameter_file::fund, p);
  if (*parameter == '\0') return true;
  return refuse(messages, Code::parameter_refused, "fund.in", parameter,
                "G, h, c, m_e, m_p, e, kB values have to be positive and double");
}

bool check_fudge_factors(const kelvarn::Parameters& p, message_list& messages) {
  // The amplitude may have any sign, but must be a number: a NaN or infinite
  // amplitude would turn the whole electron table into garbage.
  const char* parameter = first_refused_entry(parameter_file::fudge_factors, p);
  if (*parameter == '\0') {
    // The bump multiplies x_e by 1 + A_perturbation_H at its centre.
    if (p.A_perturbation_H >= -1) return true;
    // At -1 x_e just reaches 0 at the centre; at -1.5 the factor there would be -0.5.
    return refuse(messages, Code::parameter_refused, "fudge_factors.in", "A_perturbation_H",
                  "A_perturbation_H should be at least -1 (a deeper bump makes x_e negative)\n");
  }
  return refuse(messages, Code::parameter_refused, "fudge_factors.in", parameter,
                "F_H should be positive and double");
}

namespace {

// The entries of cosm_p.in after T0 (neutrinos beyond whole massless
// species, dark energy beyond a constant): their own message.
bool refuse_background_entry(const kelvarn::Parameters& p, const std::string& parameter,
                             message_list& messages) {
  struct entry {
    const char* name;
    double value;
    const char* allowed;
  };
  const entry entries[] = {
      {"N_eff", p.N_eff, "a finite number >= 0 (0: nu_number species)"},
      {"m_nu_1", p.m_nu_1, "a mass in eV, finite and >= 0 (0: massless)"},
      {"m_nu_2", p.m_nu_2, "a mass in eV, finite and >= 0 (0: massless)"},
      {"m_nu_3", p.m_nu_3, "a mass in eV, finite and >= 0 (0: massless)"},
      {"T_ncdm", p.T_ncdm, "a finite number >= 0 (0: (4/11)^(1/3))"},
      {"w0", p.w0, "a finite number"},
      {"wa", p.wa, "a finite number"},
  };
  for (const entry& e : entries) {
    if (parameter != e.name) continue;
    char text[256];
    // %.17g shows enough digits to tell two different doubles apart.
    std::snprintf(text, sizeof text, "cosm_p.in: %s = %.17g is refused: it must be %s\n", e.name,
                  e.value, e.allowed);
    return refuse(messages, Code::parameter_refused, "cosm_p.in", e.name, text);
  }
  // True means that the parameter is none of these and no message was added; the caller then adds
  // its own.
  return true;
}

}  // namespace

bool check_cosmological_const(const kelvarn::Parameters& p, message_list& messages) {
  const char* parameter = first_refused_entry(parameter_file::cosm_p, p);
  if (*parameter == '\0') {
    // The massless neutrinos left of N_eff by the massive ones must not be
    // fewer than none.
    const int massive = (p.m_nu_1 > 0) + (p.m_nu_2 > 0) + (p.m_nu_3 > 0);
    // A massive species counts as the fourth power of its temperature ratio. T_ncdm = 0 stands for
    // the default, ratio 1; at half the default each one counts 1/16.
    const double T_ratio = p.T_ncdm > 0 ? p.T_ncdm / 0.71376585554358193 : 1;
    const double counted = massive * T_ratio * T_ratio * T_ratio * T_ratio;
    // N_eff = 0 means that nu_number gives the count. With three masses at ratio 1, counted is 3:
    // N_eff = 3.046 leaves 0.046 and passes, N_eff = 2 leaves -1 and is refused.
    const double N_eff = p.N_eff > 0 ? p.N_eff : static_cast<double>(p.nu_number);
    // A massless share below -1e-9 of a species is more than rounding.
    if (massive > 0 && N_eff - counted < -1e-9) {
      char text[320];
      std::snprintf(text, sizeof text,
                    "cosm_p.in: N_eff = %.17g is refused: the %d massive neutrinos count %.9g "
                    "species already; N_eff counts all neutrinos, massive and massless\n",
                    N_eff, massive, counted);
      return refuse(messages, Code::parameter_refused, "cosm_p.in", "N_eff", text);
    }
    return true;
  }
  // Keeps a refusal to one message: an entry after T0 has added its own by now, the others share
  // the text below.
  if (!refuse_background_entry(p, parameter, messages)) return false;
  return refuse(messages, Code::parameter_refused, "cosm_p.in", parameter,
                "Value nu_number have to be positive and integer.\n"
                "Value m_nu have to be positive or equal zero and double.\n"
                "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and "
                "double.");
}

bool check_physics_options(const kelvarn::Parameters& p, message_list& messages) {
  const PhysicsOptions& options = p.options;
  // Each amount of energy injection: finite and >= 0.
  const struct {
    // The rows come from parameter_list.def, so an amount added there is checked here too.
    const char* name;
    double value;
    const char* unit;
  } amounts[] = {
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) {#name, options.name, unit},
#include "kelvarn/parameter_list.def"
  };
  for (const auto& amount : amounts) {
    const double value = amount.value;
    // The first bad amount ends the check, so a second one goes unreported until the first is
    // corrected.
    if (std::isfinite(value) && value >= 0) continue;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: %s = \"%.17g\" is not allowed; %s allows a number >= 0 (%s)\n",
                  physics_options_file_name, amount.name, value, amount.name, amount.unit);
    return refuse(messages, Code::parameter_refused, physics_options_file_name, amount.name, text);
  }
  // Comes after the loop because injects_energy compares with 0, and a NaN would count as
  // injection.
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

// The order matters: && runs a check only when those before it returned true, so
// check_march_has_steps takes logarithms of redshifts already known to be positive, and
// check_expansion gets parameters that passed the rest. The result of the chain is dropped, since
// the list itself carries the refusal.
message_list check_parameters(const kelvarn::Parameters& p) {
  message_list messages;
  (void)(check_redshift_range(p, messages) && check_fine_effects(p, messages) &&
         check_fund_const(p, messages) && check_fudge_factors(p, messages) &&
         check_cosmological_const(p, messages) && check_physics_options(p, messages) &&
         check_march_has_steps(p, messages) && check_expansion(p, messages));
  return messages;
}
