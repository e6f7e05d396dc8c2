// Resonant feedback between the Lyman lines: the correction of the
// Lyman-alpha escape rate and the feedback factors behind it.
#include "transfer/feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "params/constants.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

class feedback_fixture : public run_fixture {
 public:
  // Boltzmann-weighted frequency cubes of the Lyman lines from levels 3..N
  // relative to Lyman-alpha, the correction when every feedback factor is 1.
  double boltzmann_sum(int N, double z) {
    const double kT = setup.kB * setup.T0 * (1 + z);
    double sum = 0;
    for (int i = 3; i <= N; ++i) {
      const double f = 1.0 - 1.0 / (i * i);
      sum += std::exp(-(0.25 - 1.0 / (i * i)) * setup.I / kT) * f * f * f;
    }
    return 1 + 64.0 / 27.0 * sum;
  }

  // Loads ln_HydRO from the rows of a two-column table, as a later pass
  // loads it from the lines of the first.
  void load_overheating(const std::string& rows) {
    feedback.Init_HydRO_from_text(rows);
    overheating_rows = rows;
  }
  std::string overheating_rows;

  // A run of the example with `levels` levels in the feedback and the table
  // loaded here.
  std::unique_ptr<run_context> with_levels(int levels) const {
    kelvarn::Parameters p = example_parameters();
    p.Number_of_levels_for_Resonant_Feedback = levels;
    std::unique_ptr<run_context> run(new run_context(p));
    run->feedback.Init_HydRO_from_text(overheating_rows);
    return run;
  }
  // The correction at z in pass `pass` of such a run.
  double correction_with(int levels, double z, int pass) const {
    const std::unique_ptr<run_context> run = with_levels(levels);
    return run->feedback.Hydrogen_FeedBack_Correction(z, pass, run->setup);
  }
};

class Feedback : public feedback_fixture {};

TEST_F(Feedback, NoCorrectionInTheFirstPassOrWithoutHigherLevels) {
  load_overheating("1600 -2\n1000 -1\n");
  for (int levels : {1, 2, 30}) {
    const auto run = with_levels(levels);
    for (double z : {0.5, 1200.0, 1650.0, 3000.0})
      EXPECT_EQ(run->feedback.Hydrogen_FeedBack_Correction(z, 0, run->setup), 1.0);
  }
  EXPECT_EQ(correction_with(1, 1200, 1), 1.0);
}

TEST_F(Feedback, AboveTheOverheatingRangeOnlyTheBoltzmannSumRemains) {
  load_overheating("2000 -16\n1000 -1\n");
  struct {
    int levels;
    double z;
  } cases[] = {{2, 1700}, {3, 1700}, {5, 2500}, {30, 1651}, {30, 6000}};
  for (const auto& c : cases) {
    EXPECT_TRUE(relatively_near(correction_with(c.levels, c.z, 1), boltzmann_sum(c.levels, c.z),
                                tolerance::many_roundings))
        << c.levels << " levels at z = " << c.z;
  }
  EXPECT_EQ(correction_with(2, 1700, 1), 1.0);
}

namespace {

// ln(overheating) falling linearly from -2 at z = 1700 to -8 at z = 1000,
// as a table and by formula.
const char* const linear_table = "1700 -2\n1000 -8\n";
double linear_ln_overheating(double z) { return -8 + (z - 1000) * (6.0 / 700); }

// The factor of the line from level n at z by formula: the line from n+1
// emitted at z_arrival falls into line n by z.
double expected_factor(long long n, double z) {
  const double upper = static_cast<double>(n) + 1, lower = static_cast<double>(n);
  const double ratio = (1 - 1 / (upper * upper)) / (1 - 1 / (lower * lower));
  const double z_arrival = (1 + z) * ratio - 1;
  return 1 - std::exp(linear_ln_overheating(z_arrival) - linear_ln_overheating(z));
}

}  // namespace

// Every level up to the largest that fine_effects.in accepts, the lines the
// correction keeps (below 65536) and those it computes as they come: for
// high levels the two lines nearly coincide and the factor goes to 0.
TEST_F(Feedback, FactorComparesOverheatingWhereTheHigherLineWasEmitted) {
  load_overheating(linear_table);
  const double z = 1200;
  for (long long n : {2LL, 3LL, 7LL, 65535LL, 65536LL, 65537LL, 1000000LL, 2147483647LL}) {
    const double factor = feedback.C_Feedback_fun(static_cast<int>(n), z, setup);
    ASSERT_TRUE(std::isfinite(factor)) << "n = " << n;
    // Absolute: the factor falls to 0 for high levels.
    EXPECT_NEAR(factor, expected_factor(n, z), tolerance::hand_value) << "n = " << n;
  }
  EXPECT_EQ(correction_with(2, 1200, 1), feedback.C_Feedback_fun(2, 1200, setup));
}

// The correction over more levels than it keeps lines of, with a table to
// feed back: the Boltzmann-weighted sum of every line's factor.
TEST_F(Feedback, CorrectionBeyondTheKeptLinesWeighsEveryLinesFactor) {
  load_overheating(linear_table);
  const double z = 1200;
  const int levels = 65536 + 3;
  const double kT = setup.kB * setup.T0 * (1 + z);
  double sum = 0;
  for (long long i = 3; i <= levels; ++i) {
    const double inverse_i2 = 1.0 / (static_cast<double>(i) * static_cast<double>(i));
    const double f = 1 - inverse_i2;
    sum += std::exp(-(0.25 - inverse_i2) * setup.I / kT) * f * f * f * expected_factor(i, z);
  }
  const double expected = expected_factor(2, z) + 64.0 / 27.0 * sum;
  const double correction = correction_with(levels, z, 1);
  ASSERT_TRUE(std::isfinite(correction));
  // The factors of high levels are differences of nearly equal
  // exponentials, and tens of thousands of them add up.
  constexpr double many_cancelling_terms = 1e-10;
  EXPECT_TRUE(relatively_near(correction, expected, many_cancelling_terms));
}

TEST_F(Feedback, FactorIsOneWhereTheTableIsSilent) {
  load_overheating("1700 -2\n1000 -8\n");
  // Above 1650 the feedback is off; below the table, or where the photons of
  // the higher line come from above it, interpolation gives 0 and the factor 1.
  for (double z : {1650.5, 900.0, 1500.0, std::nan("")})
    EXPECT_EQ(feedback.C_Feedback_fun(2, z, setup), 1.0) << z;
  EXPECT_NE(feedback.C_Feedback_fun(2, 1400, setup), 1.0);
}

TEST_F(Feedback, EmptyTableLeavesEveryFactorOne) {
  for (double z : {200.0, 1100.0, 1600.0}) EXPECT_EQ(feedback.C_Feedback_fun(2, z, setup), 1.0);
  EXPECT_TRUE(relatively_near(correction_with(4, 1100, 1), boltzmann_sum(4, 1100),
                              tolerance::many_roundings));
}
