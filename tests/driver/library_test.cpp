// The library's interface: a run is a function of its parameters, its
// history the numbers of the program's tables, its refusals the program's
// messages as values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kelvarn/kelvarn.hpp"
#include "support/fixtures.h"

namespace {

// The parameters of a directory of parameter files (tests/driver/reference/<name>).
kelvarn::Parameters reference_parameters(const std::string& name) {
  const std::string dir = std::string(KELVARN_TEST_DATA) + "/driver/reference/" + name;
  const std::string scratch = make_scratch_dir(name);
  for (const std::string& file : parameter_files)
    write_file(scratch, file, read_file(dir + "/" + file));
  kelvarn::Parameters parameters = unread_parameters();
  for (const auto& reader : {std::make_pair("redshifts.in", read_redshift_values),
                             std::make_pair("fine_effects.in", read_fine_effects_values),
                             std::make_pair("fund.in", read_fund_values),
                             std::make_pair("fudge_factors.in", read_fudge_values),
                             std::make_pair("cosm_p.in", read_cosmological_values)}) {
    FILE* stream = std::fopen((scratch + "/" + reader.first).c_str(), "rb");
    EXPECT_NE(stream, nullptr) << reader.first;
    if (!stream) continue;
    reader.second(stream, parameters);
    std::fclose(stream);
  }
  return parameters;
}

// A column of the history as the program writes its table: "z value" lines.
std::string table_of(const std::vector<double>& z, const std::vector<double>& values) {
  std::string text;
  for (size_t k = 0; k < z.size(); ++k) text += formatted(z[k]) + formatted(values[k]) + "\n";
  return text;
}

// A short run: helium's first recombination, a hundred steps.
kelvarn::Parameters short_run() {
  kelvarn::Parameters p = kelvarn::planck2018_standard();
  p.z_begin = 8000;
  p.z_end = 5000;
  p.D_ln_1_plus_z = 5e-3;
  return p;
}

}  // namespace

// The history holds exactly the doubles the program formats: formatted, they
// are the reference tables character for character, the overheating table
// the bytes of its file.
TEST(Library, HistoryIsTheReferenceTablesNumberForNumber) {
  for (const char* name : {"planck2018", "feedback", "singly_ionized_helium"}) {
    SCOPED_TRACE(name);
    const std::string reference = std::string(KELVARN_TEST_DATA) + "/driver/reference/" + name;
    const kelvarn::History h = kelvarn::run(reference_parameters(name));
    ASSERT_EQ(h.status, kelvarn::Code::ok);
    EXPECT_TRUE(h.messages.empty());
    const std::vector<std::pair<const char*, const std::vector<double>*>> columns = {
        {"HydI.dat", &h.HydI},        {"HydII.dat", &h.HydII}, {"HeI.dat", &h.HeI},
        {"HeII.dat", &h.HeII},        {"HeIII.dat", &h.HeIII}, {"el.dat", &h.el},
        {"T_matter.dat", &h.T_matter}};
    for (const auto& column : columns) {
      ASSERT_EQ(column.second->size(), h.z.size()) << column.first;
      EXPECT_TRUE(same_text(column.first, read_file(reference + "/" + column.first),
                            table_of(h.z, *column.second)));
    }
    EXPECT_TRUE(same_text("Hyd_Rad_Overheat.dat", read_file(reference + "/Hyd_Rad_Overheat.dat"),
                          h.overheating));
  }
}

// planck2018_standard() is the bundled example as the program reads it, the
// standard model included; planck2018(), the library's default, differs from
// it in the accurate setting and in running down to the present.
TEST(Library, Planck2018IsTheBundledExample) {
  const auto values = [](const kelvarn::Parameters& p) {
    return std::vector<double>{p.z_begin,
                               p.z_end,
                               p.D_ln_1_plus_z,
                               p.norm,
                               double(p.number_of_info_points),
                               double(p.Number_of_levels_for_Resonant_Feedback),
                               p.G,
                               p.h,
                               p.c,
                               p.m_e,
                               p.m_p,
                               p.e,
                               p.kB,
                               p.F_H,
                               p.A_perturbation_H,
                               p.z_perturbation,
                               p.Delta_z_perturbation,
                               p.H0,
                               p.omega_m,
                               p.omega_lambda,
                               double(p.nu_number),
                               p.omega_b,
                               p.X_M,
                               p.T0,
                               double(p.options.matter_temperature),
                               p.options.p_ann,
                               p.options.decay_rate,
                               double(p.options.deposition),
                               double(p.options.hydrogen)};
  };
  const kelvarn::Parameters p = kelvarn::planck2018_standard();
  EXPECT_EQ(values(p), values(example_parameters("planck2018")));
  kelvarn::Parameters standard = p;
  standard.options = kelvarn::standard_options;
  EXPECT_EQ(values(p), values(standard));
  EXPECT_EQ(std::string(kelvarn::version()), KELVARN_VERSION);

  kelvarn::Parameters accurate = kelvarn::planck2018();
  EXPECT_EQ(accurate.options.hydrogen, kelvarn::hydrogen_model::calibrated);
  EXPECT_EQ(accurate.options.matter_temperature, kelvarn::matter_temperature_model::integrated);
  EXPECT_EQ(accurate.z_end, 1e-3);
  kelvarn::Parameters defaults = accurate;
  defaults.options = kelvarn::PhysicsOptions{};
  EXPECT_EQ(values(accurate), values(defaults));
  accurate.z_end = p.z_end;
  accurate.options = p.options;
  EXPECT_EQ(values(accurate), values(p));
}

// A refused value is a message naming its file and parameter, with the text
// the program prints; the run computes nothing. The first refused file
// stops the checks, as it stops the program's start-up.
TEST(Library, RefusalsNameTheFileAndTheParameter) {
  struct refusal {
    const char* what;
    void (*change)(kelvarn::Parameters&);
    kelvarn::Code code;
    const char* file;
    const char* parameter;
    const char* text;
  };
  const std::vector<refusal> cases = {
      {"z_end above z_begin", [](kelvarn::Parameters& p) { p.z_end = 9000; },
       kelvarn::Code::parameter_refused, "redshifts.in", "z_end",
       "redshifts should be positive, double, and z_begin>=z_end\n"
       "number_of_info_points should be positive and integer"},
      {"no norm", [](kelvarn::Parameters& p) { p.norm = 0; }, kelvarn::Code::parameter_refused,
       "redshifts.in", "norm",
       "absolute value of integration step and convergence norm should be positive and double\n"},
      {"helium window, and a refused F_H after it",
       [](kelvarn::Parameters& p) {
         p.z_begin = 6000;
         p.F_H = 0;
       },
       kelvarn::Code::parameter_refused, "redshifts.in", "z_begin",
       "z_begin should be larger than 7000 (i.e. including HeIII->HeII recombination)\n"
       "or less than 5000 (i.e. excluding HeIII->HeII recombination)\n"},
      {"no feedback levels",
       [](kelvarn::Parameters& p) { p.Number_of_levels_for_Resonant_Feedback = 0; },
       kelvarn::Code::parameter_refused, "fine_effects.in",
       "Number_of_levels_for_Resonant_Feedback",
       "Number of levels for resonant feedback should be integer and positive"},
      {"infinite electron charge", [](kelvarn::Parameters& p) { p.e = INFINITY; },
       kelvarn::Code::parameter_refused, "fund.in", "e",
       "G, h, c, m_e, m_p, e, kB values have to be positive and double"},
      {"NaN amplitude", [](kelvarn::Parameters& p) { p.A_perturbation_H = NAN; },
       kelvarn::Code::parameter_refused, "fudge_factors.in", "A_perturbation_H",
       "F_H should be positive and double"},
      {"no neutrinos", [](kelvarn::Parameters& p) { p.nu_number = 0; },
       kelvarn::Code::parameter_refused, "cosm_p.in", "nu_number",
       "Value nu_number have to be positive and integer.\n"
       "Value m_nu have to be positive or equal zero and double.\n"
       "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double."},
      {"injection without the integrated temperature",
       [](kelvarn::Parameters& p) { p.options.p_ann = 1e-28; }, kelvarn::Code::parameter_refused,
       "physics.in", "matter_temperature",
       "physics.in: energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n"},
      {"negative decay rate",
       [](kelvarn::Parameters& p) {
         p.options.matter_temperature = kelvarn::matter_temperature_model::integrated;
         p.options.decay_rate = -1;
       },
       kelvarn::Code::parameter_refused, "physics.in", "decay_rate",
       "physics.in: decay_rate = \"-1\" is not allowed; decay_rate allows a number >= 0 (s^-1)\n"},
      {"a step past z_end",
       [](kelvarn::Parameters& p) {
         p.z_end = 7990;
         p.D_ln_1_plus_z = 0.01;
       },
       kelvarn::Code::no_step, "redshifts.in", "D_ln_1_plus_z",
       "absolute value of integration step and convergence norm should be positive and double\n"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    kelvarn::Parameters p = kelvarn::planck2018_standard();
    c.change(p);
    const std::vector<kelvarn::Message> refused = kelvarn::check(p);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, c.code);
    EXPECT_EQ(refused[0].file, c.file);
    EXPECT_EQ(refused[0].parameter, c.parameter);
    EXPECT_EQ(refused[0].text, c.text);
    const kelvarn::History h = kelvarn::run(p);
    EXPECT_EQ(h.status, c.code);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, c.text);
    EXPECT_TRUE(h.z.empty());
    EXPECT_TRUE(h.overheating.empty());
  }
  EXPECT_TRUE(kelvarn::check(kelvarn::planck2018()).empty());
}

// The progress callback sees every step of every pass, in order; the cancel
// callback ends the run after the step it answers true, with the lines of
// the steps before.
TEST(Library, CallbacksFollowEveryStepAndCancelEndsTheRun) {
  kelvarn::Parameters p = short_run();
  p.Number_of_levels_for_Resonant_Feedback = 3;  // two passes
  const size_t steps = march_redshifts(p.z_begin, p.z_end, p.D_ln_1_plus_z).size();
  std::vector<std::vector<double>> seen(2);
  kelvarn::Callbacks callbacks;
  callbacks.progress = [&](int pass, int passes, double z) {
    EXPECT_EQ(passes, 2);
    if (pass >= 0 && pass < 2) seen[pass].push_back(z);
  };
  const kelvarn::History whole = kelvarn::run(p, callbacks);
  ASSERT_EQ(whole.status, kelvarn::Code::ok);
  ASSERT_EQ(whole.z.size(), steps);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(seen[pass].size(), steps) << pass;
    for (size_t k = 0; k < steps; ++k) EXPECT_EQ(seen[pass][k], whole.z[k]) << pass << " " << k;
  }

  size_t answered = 0;
  callbacks.progress = nullptr;
  callbacks.cancel = [&] { return ++answered == steps + 10; };  // in the second pass
  const kelvarn::History cancelled = kelvarn::run(p, callbacks);
  EXPECT_EQ(cancelled.status, kelvarn::Code::cancelled);
  ASSERT_EQ(cancelled.z.size(), 10u);
  for (size_t k = 0; k < 10; ++k) EXPECT_EQ(cancelled.HydII[k], whole.HydII[k]) << k;
}

// A step that does not converge within the iteration cap is reported once,
// as a warning: the run goes on and its history is complete.
TEST(Library, UnconvergedStepIsReportedOnceAndTheRunGoesOn) {
  kelvarn::Parameters p = short_run();
  p.z_end = 7500;
  p.norm = 1e-300;
  const kelvarn::History h = kelvarn::run(p);
  EXPECT_EQ(h.status, kelvarn::Code::ok);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].code, kelvarn::Code::not_converged);
  char text[96];
  std::snprintf(text, sizeof text, "convergence norm not reached at z = %-20.8g\n", h.z[0]);
  EXPECT_EQ(h.messages[0].text, text);
  EXPECT_EQ(h.z.size(), march_redshifts(p.z_begin, p.z_end, p.D_ln_1_plus_z).size());
}

// A calibrated run outside the domain its calibration was checked on gives
// its whole history, with a warning first that names the parameter; the
// status stays ok.
TEST(Library, CalibratedRunOutsideItsDomainWarnsAndRuns) {
  kelvarn::Parameters p = short_run();
  p.options.hydrogen = kelvarn::hydrogen_model::calibrated;
  p.X_M = 0.6;  // Y_p = 0.4
  const kelvarn::History h = kelvarn::run(p);
  EXPECT_EQ(h.status, kelvarn::Code::ok);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].code, kelvarn::Code::outside_calibration);
  EXPECT_EQ(h.messages[0].parameter, "X_M");
  EXPECT_EQ(h.z.size(), march_redshifts(p.z_begin, p.z_end, p.D_ln_1_plus_z).size());
}
