// The C interface (include/kelvarn/kelvarn.h) over the C++ one: the
// parameters copied into a kelvarn::Parameters, the callbacks wrapped, the
// kelvarn::History kept whole inside the opaque kelvarn_history. No C++
// exception crosses into C: an allocation that fails anywhere gives
// KELVARN_OUT_OF_MEMORY.
#include "kelvarn/kelvarn.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kelvarn/kelvarn.hpp"

static_assert(static_cast<int>(kelvarn::Code::outside_calibration) == KELVARN_OUTSIDE_CALIBRATION,
              "the C codes are the C++ ones");

struct kelvarn_history {
  kelvarn::History history;
};

namespace {

// A physics option given as an int outside its enumeration: refused as the
// program refuses a word "physics.in" does not allow.
bool option_refused(kelvarn::History& history, const char* name, int value, const char* allowed) {
  kelvarn::Message message;
  message.code = kelvarn::Code::parameter_refused;
  message.file = "physics.in";
  message.parameter = name;
  message.text = std::string("physics.in: ") + name + " = " + std::to_string(value) +
                 " is not allowed; " + name + " allows " + allowed + "\n";
  history.messages.push_back(std::move(message));
  history.status = kelvarn::Code::parameter_refused;
  return true;
}

// The C++ parameters of `c`; false (with the refusal in `history`) when a
// physics option is none of its enumeration's values.
bool to_cpp(const kelvarn_parameters& c, kelvarn::Parameters& p, kelvarn::History& history) {
  p.z_begin = c.z_begin;
  p.z_end = c.z_end;
  p.D_ln_1_plus_z = c.D_ln_1_plus_z;
  p.norm = c.norm;
  p.number_of_info_points = c.number_of_info_points;
  p.Number_of_levels_for_Resonant_Feedback = c.Number_of_levels_for_Resonant_Feedback;
  p.G = c.G;
  p.h = c.h;
  p.c = c.c;
  p.m_e = c.m_e;
  p.m_p = c.m_p;
  p.e = c.e;
  p.kB = c.kB;
  p.F_H = c.F_H;
  p.A_perturbation_H = c.A_perturbation_H;
  p.z_perturbation = c.z_perturbation;
  p.Delta_z_perturbation = c.Delta_z_perturbation;
  p.H0 = c.H0;
  p.omega_m = c.omega_m;
  p.omega_lambda = c.omega_lambda;
  p.nu_number = c.nu_number;
  p.omega_b = c.omega_b;
  p.X_M = c.X_M;
  p.T0 = c.T0;
  p.options.p_ann = c.p_ann;
  p.options.decay_rate = c.decay_rate;
  bool refused = false;
  switch (c.matter_temperature) {
    case KELVARN_QUASI_STATIC:
      p.options.matter_temperature = kelvarn::matter_temperature_model::quasi_static;
      break;
    case KELVARN_INTEGRATED:
      p.options.matter_temperature = kelvarn::matter_temperature_model::integrated;
      break;
    default:
      refused = option_refused(history, "matter_temperature", c.matter_temperature,
                               "KELVARN_QUASI_STATIC (0), KELVARN_INTEGRATED (1)");
  }
  switch (c.deposition) {
    case KELVARN_ON_THE_SPOT:
      p.options.deposition = kelvarn::deposition_model::on_the_spot;
      break;
    case KELVARN_DELAYED:
      p.options.deposition = kelvarn::deposition_model::delayed;
      break;
    default:
      refused = option_refused(history, "deposition", c.deposition,
                               "KELVARN_ON_THE_SPOT (0), KELVARN_DELAYED (1)");
  }
  switch (c.hydrogen) {
    case KELVARN_THREE_LEVEL:
      p.options.hydrogen = kelvarn::hydrogen_model::three_level;
      break;
    case KELVARN_CALIBRATED:
      p.options.hydrogen = kelvarn::hydrogen_model::calibrated;
      break;
    default:
      refused = option_refused(history, "hydrogen", c.hydrogen,
                               "KELVARN_THREE_LEVEL (0), KELVARN_CALIBRATED (1)");
  }
  return !refused;
}

const std::vector<double>* column_of(const kelvarn::History& h, kelvarn_column column) {
  switch (column) {
    case KELVARN_Z: return &h.z;
    case KELVARN_HYD_I: return &h.HydI;
    case KELVARN_HYD_II: return &h.HydII;
    case KELVARN_HE_I: return &h.HeI;
    case KELVARN_HE_II: return &h.HeII;
    case KELVARN_HE_III: return &h.HeIII;
    case KELVARN_X_E: return &h.el;
    case KELVARN_T_MATTER: return &h.T_matter;
  }
  return nullptr;
}

}  // namespace

extern "C" {

void kelvarn_parameters_planck2018(kelvarn_parameters* parameters) {
  if (!parameters) return;
  const kelvarn::Parameters p = kelvarn::planck2018();
  kelvarn_parameters& c = *parameters;
  c.z_begin = p.z_begin;
  c.z_end = p.z_end;
  c.D_ln_1_plus_z = p.D_ln_1_plus_z;
  c.norm = p.norm;
  c.number_of_info_points = p.number_of_info_points;
  c.Number_of_levels_for_Resonant_Feedback = p.Number_of_levels_for_Resonant_Feedback;
  c.G = p.G;
  c.h = p.h;
  c.c = p.c;
  c.m_e = p.m_e;
  c.m_p = p.m_p;
  c.e = p.e;
  c.kB = p.kB;
  c.F_H = p.F_H;
  c.A_perturbation_H = p.A_perturbation_H;
  c.z_perturbation = p.z_perturbation;
  c.Delta_z_perturbation = p.Delta_z_perturbation;
  c.H0 = p.H0;
  c.omega_m = p.omega_m;
  c.omega_lambda = p.omega_lambda;
  c.nu_number = p.nu_number;
  c.omega_b = p.omega_b;
  c.X_M = p.X_M;
  c.T0 = p.T0;
  c.matter_temperature =
      p.options.matter_temperature == kelvarn::matter_temperature_model::integrated
          ? KELVARN_INTEGRATED
          : KELVARN_QUASI_STATIC;
  c.p_ann = p.options.p_ann;
  c.decay_rate = p.options.decay_rate;
  c.deposition = p.options.deposition == kelvarn::deposition_model::delayed ? KELVARN_DELAYED
                                                                           : KELVARN_ON_THE_SPOT;
  c.hydrogen = p.options.hydrogen == kelvarn::hydrogen_model::calibrated ? KELVARN_CALIBRATED
                                                                         : KELVARN_THREE_LEVEL;
}

kelvarn_code kelvarn_run(const kelvarn_parameters* parameters, const kelvarn_callbacks* callbacks,
                         kelvarn_history** history) {
  if (!history) return KELVARN_PARAMETER_REFUSED;
  *history = nullptr;
  try {
    std::unique_ptr<kelvarn_history> result(new kelvarn_history);
    kelvarn::History& h = result->history;
    kelvarn::Parameters p;
    if (!parameters) {
      kelvarn::Message message;
      message.code = kelvarn::Code::parameter_refused;
      message.text = "kelvarn_run: no parameters (NULL)\n";
      h.messages.push_back(std::move(message));
      h.status = kelvarn::Code::parameter_refused;
    } else if (to_cpp(*parameters, p, h)) {
      kelvarn::Callbacks wrapped;
      if (callbacks && callbacks->progress) {
        const auto progress = callbacks->progress;
        void* const user = callbacks->user;
        wrapped.progress = [progress, user](int pass, int passes, double z) {
          progress(user, pass, passes, z);
        };
      }
      if (callbacks && callbacks->cancel) {
        const auto cancel = callbacks->cancel;
        void* const user = callbacks->user;
        wrapped.cancel = [cancel, user]() { return cancel(user) != 0; };
      }
      kelvarn::History ran = kelvarn::run(p, wrapped);
      h = std::move(ran);
    }
    const kelvarn_code status = static_cast<kelvarn_code>(h.status);
    *history = result.release();
    return status;
  } catch (...) {
    // Only allocations throw (std::bad_alloc, std::length_error); what was
    // allocated is freed on the way out.
    return KELVARN_OUT_OF_MEMORY;
  }
}

size_t kelvarn_history_length(const kelvarn_history* history) {
  return history ? history->history.z.size() : 0;
}

const double* kelvarn_history_column(const kelvarn_history* history, kelvarn_column column) {
  if (!history) return nullptr;
  const std::vector<double>* values = column_of(history->history, column);
  return values ? values->data() : nullptr;
}

double kelvarn_history_value_at(const kelvarn_history* history, kelvarn_column column, double z) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!history) return nan;
  const std::vector<double>& zs = history->history.z;
  const std::vector<double>* values = column_of(history->history, column);
  if (!values || values->size() != zs.size() || zs.empty()) return nan;
  // z descends: find the last step with z_i >= z.
  if (!(z <= zs.front() && z >= zs.back())) return nan;  // also NaN for a NaN z
  size_t low = 0, high = zs.size() - 1;  // zs[low] >= z >= zs[high]
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (zs[middle] >= z)
      low = middle;
    else
      high = middle;
  }
  if (zs[low] == z) return (*values)[low];
  if (zs[high] == z) return (*values)[high];
  const double x0 = std::log1p(zs[low]), x1 = std::log1p(zs[high]), x = std::log1p(z);
  const double v0 = (*values)[low], v1 = (*values)[high];
  return v0 + (v1 - v0) * ((x - x0) / (x1 - x0));
}

size_t kelvarn_history_message_count(const kelvarn_history* history) {
  return history ? history->history.messages.size() : 0;
}

kelvarn_message kelvarn_history_message(const kelvarn_history* history, size_t i) {
  if (!history || i >= history->history.messages.size())
    return kelvarn_message{KELVARN_OK, "", "", ""};
  const kelvarn::Message& m = history->history.messages[i];
  return kelvarn_message{static_cast<kelvarn_code>(m.code), m.file.c_str(), m.parameter.c_str(),
                         m.text.c_str()};
}

void kelvarn_history_free(kelvarn_history* history) { delete history; }

const char* kelvarn_version(void) { return kelvarn::version(); }

}  // extern "C"
