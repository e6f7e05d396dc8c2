// Every parameter of the C interface set, one at a time, to the values a
// careless or hostile caller could pass: NaN, the infinities, zeros of both
// signs, denormals, the extremes of double and int. No run may crash, hang,
// or end with KELVARN_OK and a number in its history that is not finite,
// or negative where the quantity cannot be.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kelvarn/kelvarn.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A run that has not finished after this long is cancelled: long runs of
// extreme but accepted values are not hangs, and the sweep stays short.
constexpr double run_seconds = 1.0;
// The run must have ended this long after its deadline: the cancel is asked
// after every step, and a step takes microseconds to some hundredths of a
// second (at the bound on the feedback levels), on a busy machine ten times
// more.
constexpr double max_seconds_after_deadline = 1.0;
// The march leaves a species that vanishes slightly below zero, as the
// standard model does (He II about -1.5e-7 of the nuclei at z = 1700 in the
// reference tables): a helium species may undershoot by this share of the
// nuclei; the free electrons, the temperature, hydrogen and z may not.
constexpr double helium_undershoot = 1e-5;

int cancel_after(void* user) {
  return clock_type::now() >= *static_cast<clock_type::time_point*>(user);
}

kelvarn_parameters base(bool integrated) {
  kelvarn_parameters p;
  kelvarn_parameters_planck2018(&p);
  p.D_ln_1_plus_z = 1e-2;  // 368 steps from 8000 to 200
  if (integrated) p.matter_temperature = KELVARN_INTEGRATED;
  return p;
}

struct Real {
  const char* name;
  double kelvarn_parameters::*member;
};
struct Integer {
  const char* name;
  int kelvarn_parameters::*member;
};

const Real reals[] = {
    {"z_begin", &kelvarn_parameters::z_begin},
    {"z_end", &kelvarn_parameters::z_end},
    {"D_ln_1_plus_z", &kelvarn_parameters::D_ln_1_plus_z},
    {"norm", &kelvarn_parameters::norm},
    {"G", &kelvarn_parameters::G},
    {"h", &kelvarn_parameters::h},
    {"c", &kelvarn_parameters::c},
    {"m_e", &kelvarn_parameters::m_e},
    {"m_p", &kelvarn_parameters::m_p},
    {"e", &kelvarn_parameters::e},
    {"kB", &kelvarn_parameters::kB},
    {"F_H", &kelvarn_parameters::F_H},
    {"A_perturbation_H", &kelvarn_parameters::A_perturbation_H},
    {"z_perturbation", &kelvarn_parameters::z_perturbation},
    {"Delta_z_perturbation", &kelvarn_parameters::Delta_z_perturbation},
    {"H0", &kelvarn_parameters::H0},
    {"omega_m", &kelvarn_parameters::omega_m},
    {"omega_lambda", &kelvarn_parameters::omega_lambda},
    {"omega_b", &kelvarn_parameters::omega_b},
    {"X_M", &kelvarn_parameters::X_M},
    {"T0", &kelvarn_parameters::T0},
    {"p_ann", &kelvarn_parameters::p_ann},
    {"decay_rate", &kelvarn_parameters::decay_rate},
};
const Integer integers[] = {
    {"number_of_info_points", &kelvarn_parameters::number_of_info_points},
    {"Number_of_levels_for_Resonant_Feedback",
     &kelvarn_parameters::Number_of_levels_for_Resonant_Feedback},
    {"nu_number", &kelvarn_parameters::nu_number},
    {"matter_temperature", &kelvarn_parameters::matter_temperature},
    {"deposition", &kelvarn_parameters::deposition},
    {"hydrogen", &kelvarn_parameters::hydrogen},
};

const double hostile_reals[] = {NAN,     INFINITY, -INFINITY, 0.0,   -0.0,    5e-324,  1e-310,
                                DBL_MIN, 1e-300,   -1.0,      1e300, DBL_MAX, -DBL_MAX};
const int hostile_integers[] = {INT_MIN, -1, 0, 1, 2, 1000, 100000, 100001, INT_MAX};

// What is wrong with the outcome of one run ("" when nothing).
std::string fault_of(const kelvarn_parameters& p) {
  clock_type::time_point deadline =
      clock_type::now() +
      std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(run_seconds));
  kelvarn_callbacks callbacks{nullptr, cancel_after, &deadline};
  kelvarn_history* history = nullptr;
  const kelvarn_code status = kelvarn_run(&p, &callbacks, &history);
  const clock_type::time_point returned = clock_type::now();
  std::string fault;
  if (history == nullptr) fault = "no history";
  const double late = std::chrono::duration<double>(returned - deadline).count();
  if (late > max_seconds_after_deadline)
    fault += " ended " + std::to_string(late) + " s after the cancel was asked for";
  if (status == KELVARN_OK && history != nullptr) {
    const size_t n = kelvarn_history_length(history);
    if (n == 0) fault += " status OK without a line";
    const struct {
      kelvarn_column column;
      const char* name;
      double lowest;
    } columns[] = {{KELVARN_Z, "z", 0},
                   {KELVARN_HYD_I, "HydI", 0},
                   {KELVARN_HYD_II, "HydII", 0},
                   {KELVARN_HE_I, "HeI", -helium_undershoot},
                   {KELVARN_HE_II, "HeII", -helium_undershoot},
                   {KELVARN_HE_III, "HeIII", -helium_undershoot},
                   {KELVARN_X_E, "x_e", 0},
                   {KELVARN_T_MATTER, "T_matter", 0}};
    for (const auto& c : columns) {
      const double* values = kelvarn_history_column(history, c.column);
      for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i]) || values[i] < c.lowest) {
          fault += std::string(" status OK with ") + c.name + " = " + std::to_string(values[i]) +
                   " at line " + std::to_string(i + 1);
          break;
        }
    }
  }
  kelvarn_history_free(history);
  return fault;
}

}  // namespace

TEST(HostileValues, NoParameterValueCrashesHangsOrGivesOkWithoutNumbers) {
  std::vector<std::string> faults;
  for (const Real& r : reals)
    for (double value : hostile_reals) {
      // energy injection needs the integrated temperature: its options are
      // swept on that model, the rest on the standard one
      const bool injection =
          r.member == &kelvarn_parameters::p_ann || r.member == &kelvarn_parameters::decay_rate;
      kelvarn_parameters p = base(injection);
      p.*r.member = value;
      const std::string fault = fault_of(p);
      if (!fault.empty())
        faults.push_back(std::string(r.name) + " = " + std::to_string(value) + ":" + fault);
    }
  for (const Integer& n : integers)
    for (int value : hostile_integers) {
      kelvarn_parameters p = base(false);
      p.*n.member = value;
      const std::string fault = fault_of(p);
      if (!fault.empty())
        faults.push_back(std::string(n.name) + " = " + std::to_string(value) + ":" + fault);
    }
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}
