// The C interface (include/kelvarn/kelvarn.h) over the C++ one: the
// parameters copied into a kelvarn::Parameters, the callbacks wrapped, the
// kelvarn::History kept whole inside the opaque kelvarn_history. No C++
// exception crosses into C: an allocation that fails anywhere gives
// KELVARN_OUT_OF_MEMORY.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kelvarn/kelvarn.h"
#include "kelvarn/kelvarn.hpp"

// The functions the header's macros stand for are defined here under their
// own names too, for programs built before the layout check.
#undef kelvarn_parameters_planck2018
#undef kelvarn_run
#undef kelvarn_check

static_assert(static_cast<int>(kelvarn::Code::outside_calibration) == KELVARN_OUTSIDE_CALIBRATION,
              "the C codes are the C++ ones");
static_assert(static_cast<int>(kelvarn::Code::layout_mismatch) == KELVARN_LAYOUT_MISMATCH,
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
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) p.name = c.name;
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) p.options.name = c.name;
#include "kelvarn/parameter_list.def"
  bool refused = false;
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc)      \
  switch (c.name) {                                                                               \
    case C_word0: p.options.name = kelvarn::model::word0; break;                                  \
    case C_word1: p.options.name = kelvarn::model::word1; break;                                  \
    default: refused = option_refused(history, #name, c.name, #C_word0 " (0), " #C_word1 " (1)"); \
  }
#include "kelvarn/parameter_list.def"
  return !refused;
}

// The layout of kelvarn_parameters in kelvarn.h 1.0.0, before the layout
// check: programs built then call kelvarn_run and
// kelvarn_parameters_planck2018 as functions, with a structure of this
// layout. Fixed for good (it records a past header).
constexpr const char* layout_of_1_0_0 =
    "double z_begin;double z_end;double D_ln_1_plus_z;double norm;int number_of_info_points;"
    "int Number_of_levels_for_Resonant_Feedback;double G;double h;double c;double m_e;"
    "double m_p;double e;double kB;double F_H;double A_perturbation_H;double z_perturbation;"
    "double Delta_z_perturbation;double H0;double omega_m;double omega_lambda;int nu_number;"
    "double omega_b;double X_M;double T0;int matter_temperature;double p_ann;"
    "double decay_rate;int deposition;int hydrogen;";
// The structure of that layout, and its fields.
struct parameters_1_0_0 {
  double z_begin, z_end, D_ln_1_plus_z, norm;
  int number_of_info_points;
  int Number_of_levels_for_Resonant_Feedback;
  double G, h, c, m_e, m_p, e, kB;
  double F_H, A_perturbation_H, z_perturbation, Delta_z_perturbation;
  double H0, omega_m, omega_lambda;
  int nu_number;
  double omega_b, X_M, T0;
  int matter_temperature;
  double p_ann, decay_rate;
  int deposition;
  int hydrogen;
};
// clang-format off
#define KELVARN_FIELDS_1_0_0(X)                                                             \
  X(z_begin) X(z_end) X(D_ln_1_plus_z) X(norm) X(number_of_info_points)                     \
  X(Number_of_levels_for_Resonant_Feedback) X(G) X(h) X(c) X(m_e) X(m_p) X(e) X(kB) X(F_H)  \
  X(A_perturbation_H) X(z_perturbation) X(Delta_z_perturbation) X(H0) X(omega_m)             \
  X(omega_lambda) X(nu_number) X(omega_b) X(X_M) X(T0) X(matter_temperature) X(p_ann)       \
  X(decay_rate) X(deposition) X(hydrogen)
// clang-format on

bool known_layout(const char* layout, size_t size) {
  return layout && std::strcmp(layout, kelvarn_parameters_layout()) == 0 &&
         size == sizeof(kelvarn_parameters);
}

// The first field ("type name") of `layout` where it parts from this
// library's, and the library's field there ("" past the end of either).
std::pair<std::string, std::string> first_difference(const std::string& layout) {
  const std::string own = kelvarn_parameters_layout();
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = layout.find(';', at), own_end = own.find(';', at);
    const std::string field =
        end == std::string::npos ? layout.substr(at) : layout.substr(at, end - at);
    const std::string own_field =
        own_end == std::string::npos ? own.substr(at) : own.substr(at, own_end - at);
    if (field != own_field || end == std::string::npos || own_end == std::string::npos)
      return {field, own_field};
    at = end + 1;
  }
}

// The C parameters of `p`, in the current layout.
void from_cpp(const kelvarn::Parameters& p, kelvarn_parameters& c) {
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) c.name = p.name;
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) c.name = p.options.name;
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  c.name = p.options.name == kelvarn::model::word1 ? C_word1 : C_word0;
#include "kelvarn/parameter_list.def"
}

// The C++ parameters of the caller's structure `given`, of the layout and
// size its header gave, in `p`; false, with the refusal in `history`, when
// there are none, when the layout is not this library's, or when a physics
// option is none of its values.
bool usable(const kelvarn_parameters* given, const char* layout, size_t size, const char* function,
            kelvarn::History& history, kelvarn::Parameters& p) {
  kelvarn::Message message;
  if (!given) {
    message.code = kelvarn::Code::parameter_refused;
    message.text = std::string(function) + ": no parameters (NULL)\n";
  } else if (!known_layout(layout, size)) {
    message.code = kelvarn::Code::layout_mismatch;
    std::string where;
    const auto parted = first_difference(layout ? layout : "");
    if (parted.first != parted.second) {
      where = ", first at \"" + parted.first + "\" where the library has \"" + parted.second + "\"";
    }
    message.text = std::string(function) +
                   ": the program was built against a kelvarn.h whose kelvarn_parameters (" +
                   std::to_string(size) + " bytes) is not this library's (" +
                   std::to_string(sizeof(kelvarn_parameters)) + " bytes, kelvarn " +
                   kelvarn::version() + ")" + where +
                   ": build the program again against the kelvarn.h installed with this "
                   "library\n";
  } else {
    return to_cpp(*given, p, history);
  }
  history.status = message.code;
  history.messages.push_back(std::move(message));
  return false;
}

const std::vector<double>* column_of(const kelvarn::History& h, kelvarn_column column) {
  switch (column) {
    case KELVARN_Z: return &h.z;
    case KELVARN_HYD_I: return &h.HydI;
    case KELVARN_HYD_II: return &h.HydII;
    case KELVARN_HE_I: return &h.HeI;
    case KELVARN_HE_II: return &h.HeII;
    case KELVARN_HE_III: return &h.HeIII;
    case KELVARN_EL: return &h.el;
    case KELVARN_T_MATTER: return &h.T_matter;
  }
  return nullptr;
}

}  // namespace

extern "C" {

kelvarn_code kelvarn_parameters_planck2018_checked(kelvarn_parameters* parameters,
                                                   const char* layout, size_t size) {
  if (!parameters) return KELVARN_PARAMETER_REFUSED;
  if (!known_layout(layout, size)) return KELVARN_LAYOUT_MISMATCH;
  from_cpp(kelvarn::planck2018(), *parameters);
  return KELVARN_OK;
}

kelvarn_code kelvarn_parameters_planck2018_standard_checked(kelvarn_parameters* parameters,
                                                            const char* layout, size_t size) {
  if (!parameters) return KELVARN_PARAMETER_REFUSED;
  if (!known_layout(layout, size)) return KELVARN_LAYOUT_MISMATCH;
  from_cpp(kelvarn::planck2018_standard(), *parameters);
  return KELVARN_OK;
}

// For programs built against the header before the layout check, whose
// structure is of the layout of 1.0.0.
[[gnu::visibility("default")]] void kelvarn_parameters_planck2018(kelvarn_parameters* parameters) {
  if (!parameters) return;
  kelvarn_parameters now;
  from_cpp(kelvarn::planck2018(), now);
  auto* old = reinterpret_cast<parameters_1_0_0*>(parameters);
#define KELVARN_COPY(name) old->name = now.name;
  KELVARN_FIELDS_1_0_0(KELVARN_COPY)
#undef KELVARN_COPY
}

namespace {

// kelvarn_run_checked with an expansion history of one's own (n points of
// z and H; none when n is 0).
kelvarn_code run_with(const kelvarn_parameters* parameters, const double* z, const double* H,
                      size_t n, const kelvarn_callbacks* callbacks, kelvarn_history** history,
                      const char* layout, size_t size);

}  // namespace

kelvarn_code kelvarn_run_checked(const kelvarn_parameters* parameters,
                                 const kelvarn_callbacks* callbacks, kelvarn_history** history,
                                 const char* layout, size_t size) {
  return run_with(parameters, nullptr, nullptr, 0, callbacks, history, layout, size);
}

kelvarn_code kelvarn_run_with_expansion_checked(const kelvarn_parameters* parameters,
                                                const double* z, const double* H, size_t n,
                                                const kelvarn_callbacks* callbacks,
                                                kelvarn_history** history, const char* layout,
                                                size_t size) {
  if (n > 0 && (!z || !H)) {
    if (!history) return KELVARN_PARAMETER_REFUSED;
    *history = nullptr;
    try {
      std::unique_ptr<kelvarn_history> result(new kelvarn_history);
      result->history.status = kelvarn::Code::parameter_refused;
      result->history.messages.push_back({kelvarn::Code::parameter_refused, "", "expansion",
                                          "kelvarn_run_with_expansion: z or H is NULL\n"});
      *history = result.release();
    } catch (...) {
      return KELVARN_OUT_OF_MEMORY;
    }
    return KELVARN_PARAMETER_REFUSED;
  }
  // n = 0: no table, the built-in background (refused below as a table of
  // no points would be, were one meant: the caller gets the plain run).
  return run_with(parameters, z, H, n, callbacks, history, layout, size);
}

namespace {

kelvarn_code run_with(const kelvarn_parameters* parameters, const double* z, const double* H,
                      size_t n, const kelvarn_callbacks* callbacks, kelvarn_history** history,
                      const char* layout, size_t size) {
  if (!history) return KELVARN_PARAMETER_REFUSED;
  *history = nullptr;
  try {
    std::unique_ptr<kelvarn_history> result(new kelvarn_history);
    kelvarn::History& h = result->history;
    kelvarn::Parameters p;
    if (usable(parameters, layout, size, "kelvarn_run", h, p)) {
      if (n > 0) {
        p.expansion.z.assign(z, z + n);
        p.expansion.H.assign(H, H + n);
      }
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

}  // namespace

// For programs built against the header before the layout check, whose
// structure is of the layout of 1.0.0.
[[gnu::visibility("default")]] kelvarn_code kelvarn_run(const kelvarn_parameters* parameters,
                                                        const kelvarn_callbacks* callbacks,
                                                        kelvarn_history** history) {
  // Its fields over the standard model's values of the entries it did not
  // have yet (massless neutrinos, a cosmological constant).
  if (!parameters)
    return kelvarn_run_checked(nullptr, callbacks, history, kelvarn_parameters_layout(),
                               sizeof(kelvarn_parameters));
  kelvarn_parameters now;
  from_cpp(kelvarn::planck2018_standard(), now);
  const auto* old = reinterpret_cast<const parameters_1_0_0*>(parameters);
#define KELVARN_COPY(name) now.name = old->name;
  KELVARN_FIELDS_1_0_0(KELVARN_COPY)
#undef KELVARN_COPY
  return kelvarn_run_checked(&now, callbacks, history, kelvarn_parameters_layout(),
                             sizeof(kelvarn_parameters));
}

kelvarn_code kelvarn_check_checked(const kelvarn_parameters* parameters, kelvarn_history** history,
                                   const char* layout, size_t size) {
  if (!history) return KELVARN_PARAMETER_REFUSED;
  *history = nullptr;
  try {
    std::unique_ptr<kelvarn_history> result(new kelvarn_history);
    kelvarn::History& h = result->history;
    kelvarn::Parameters p;
    if (usable(parameters, layout, size, "kelvarn_check", h, p)) {
      h.messages = kelvarn::check(p);
      if (!h.messages.empty()) h.status = h.messages.front().code;
    }
    const kelvarn_code status = static_cast<kelvarn_code>(h.status);
    *history = result.release();
    return status;
  } catch (...) {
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
  if (!history) return std::numeric_limits<double>::quiet_NaN();
  const std::vector<double>* values = column_of(history->history, column);
  if (!values) return std::numeric_limits<double>::quiet_NaN();
  return history->history.value_at(*values, z);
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
