// Runs on several threads at once share nothing that changes: each history
// is bit for bit the one the same parameters give alone. A ThreadSanitizer
// build runs these tests (Threads.*) to find any data the runs would share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelvarn/kelvarn.hpp"
#include "support/fixtures.h"

namespace {

// The four kinds of run: the standard model, resonant feedback (two passes,
// the second on the first's overheating table), the calibrated atom, and
// the integrated temperature with delayed energy injection.
std::vector<kelvarn::Parameters> kinds_of_run() {
  kelvarn::Parameters planck = kelvarn::planck2018_standard();
  planck.D_ln_1_plus_z = 1e-2;
  kelvarn::Parameters feedback = planck;
  feedback.Number_of_levels_for_Resonant_Feedback = 5;
  kelvarn::Parameters calibrated = planck;
  calibrated.options.hydrogen = kelvarn::hydrogen_model::calibrated;
  kelvarn::Parameters injection = planck;
  injection.options.matter_temperature = kelvarn::matter_temperature_model::integrated;
  injection.options.p_ann = 3.2e-28;
  injection.options.deposition = kelvarn::deposition_model::delayed;
  return {planck, feedback, calibrated, injection};
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

::testing::AssertionResult same_history(const kelvarn::History& a, const kelvarn::History& b) {
  const std::vector<
      std::pair<const char*, std::pair<const std::vector<double>*, const std::vector<double>*>>>
      columns = {{"z", {&a.z, &b.z}},
                 {"HydI", {&a.HydI, &b.HydI}},
                 {"HydII", {&a.HydII, &b.HydII}},
                 {"HeI", {&a.HeI, &b.HeI}},
                 {"HeII", {&a.HeII, &b.HeII}},
                 {"HeIII", {&a.HeIII, &b.HeIII}},
                 {"el", {&a.el, &b.el}},
                 {"T_matter", {&a.T_matter, &b.T_matter}}};
  if (a.status != b.status) return ::testing::AssertionFailure() << "status differs";
  for (const auto& column : columns)
    if (!same_bits(*column.second.first, *column.second.second))
      return ::testing::AssertionFailure() << column.first << " differs";
  if (a.overheating != b.overheating)
    return ::testing::AssertionFailure() << "overheating table differs";
  if (a.messages.size() != b.messages.size())
    return ::testing::AssertionFailure() << "messages differ";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Threads, HistoriesOnFourThreadsAreThoseOfRunsAlone) {
  const std::vector<kelvarn::Parameters> kinds = kinds_of_run();
  std::vector<kelvarn::History> alone;
  for (const kelvarn::Parameters& p : kinds) {
    alone.push_back(kelvarn::run(p));
    ASSERT_EQ(alone.back().status, kelvarn::Code::ok);
    ASSERT_FALSE(alone.back().z.empty());
  }
  // Every thread runs every kind, each starting with another, so that
  // different kinds and the same kind both run at the same time.
  constexpr int threads = 4;
  std::vector<std::vector<kelvarn::History>> together(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      for (size_t k = 0; k < kinds.size(); ++k)
        together[t].push_back(kelvarn::run(kinds[(t + k) % kinds.size()]));
    });
  for (std::thread& thread : running) thread.join();
  for (int t = 0; t < threads; ++t)
    for (size_t k = 0; k < kinds.size(); ++k)
      EXPECT_TRUE(same_history(together[t][k], alone[(t + k) % kinds.size()]))
          << "thread " << t << ", kind " << (t + k) % kinds.size();
}
