#include "network/reaction_rates.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <cmath>

#include "atomic/level_data.h"
#include "atomic/rate_coefficients.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/run_control.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

// The eight rates of one end of the step, in the order of the header; the
// two hydrogen rates come last.
using rate_set = std::array<double, 8>;
constexpr int recomb_HydII_position = 6;
constexpr int first_hydrogen_position = 6;

// A step in mid recombination, matter slightly cooler than the radiation.
class ReactionRates : public run_fixture {
 protected:
  void SetUp() override {
    load_example("planck2018");
    z = 1800;
    z_ = 1801.8;
    T_matter_var = 0.99 * T0 * (1 + z);
    T_matter_var_ = 0.995 * T0 * (1 + z_);
  }

  rate_set current() {
    return {recomb_HeIII_var,     ion_HeII_var,     recomb_HeII_var,  ion_HeI_var,
            recomb_orto_HeII_var, ion_orto_HeI_var, recomb_HydII_var, ion_HydI_var};
  }

  rate_set previous() {
    return {recomb_HeIII_var_,     ion_HeII_var_,     recomb_HeII_var_,  ion_HeI_var_,
            recomb_orto_HeII_var_, ion_orto_HeI_var_, recomb_HydII_var_, ion_HydI_var_};
  }
};

}  // namespace

// Each photoionization rate is the detailed-balance partner of its
// recombination coefficient at the radiation temperature, with the weight
// factor of its system. This pins every global to its reaction and its
// temperature.
TEST_F(ReactionRates, DetailedBalanceAtRadiationTemperature) {
  T_matter_var = T0 * (1 + z);
  Init_reaction_rates();
  const double T = T0 * (1 + z);
  const struct {
    const char* channel;
    double ion, recomb, weight, I2s;
  } pairs[] = {
      {"He II", ion_HeII_var, recomb_HeIII_var, 1.0, I2s_HeII},
      {"He I singlet", ion_HeI_var, recomb_HeII_var, 4.0, I2s_HeI},
      {"He I triplet", ion_orto_HeI_var, recomb_orto_HeII_var, 4.0 / 3.0, I2s_orto_HeI},
      {"H I", ion_HydI_var, recomb_HydII_var, 1.0, I2s_HydI},
  };
  for (const auto& p : pairs) {
    const double expected = p.recomb * g_e(T) * p.weight * std::exp(-p.I2s / (kB * T));
    // Against the test's own grouping, through exp(-I2s / kT) of up to ~100.
    EXPECT_TRUE(relatively_near(p.ion, expected, tolerance::hand_value)) << p.channel;
  }
}

// Only the hydrogen recombination follows the matter temperature.
TEST_F(ReactionRates, OnlyHydrogenRecombinationFollowsMatterTemperature) {
  Init_reaction_rates();
  const auto before = current();
  T_matter_var *= 0.9;
  Init_reaction_rates();
  const auto after = current();
  for (int i = 0; i < 8; ++i)
    if (i == recomb_HydII_position)
      EXPECT_GT(after[i], before[i]) << "recombination is faster in cooler matter";
    else
      EXPECT_EQ(after[i], before[i]) << "rate " << i;
}

// The second set is the first one evaluated at the previous step.
TEST_F(ReactionRates, PreviousSetIsTheSetAtPreviousStep) {
  Init_reaction_rates();
  const auto saved = previous();
  z = z_;
  T_matter_var = T_matter_var_;
  z_ = 5000;
  T_matter_var_ = 1;
  Init_reaction_rates();
  EXPECT_EQ(current(), saved);
}

// Scaling V_recombination by 2 doubles all sixteen exactly; F_H = 2 doubles
// the four hydrogen ones and leaves helium alone.
TEST_F(ReactionRates, ScaleFactors) {
  Init_reaction_rates();
  const auto now = current(), then = previous();

  const double V = V_recombination;
  V_recombination = 2 * V;
  Init_reaction_rates();
  const auto now_V = current(), then_V = previous();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(now_V[i], 2 * now[i]) << "rate " << i;
    EXPECT_EQ(then_V[i], 2 * then[i]) << "rate " << i << " at z_";
  }

  V_recombination = V;
  F_H = 2;
  Init_reaction_rates();
  const auto now_F = current(), then_F = previous();
  for (int i = 0; i < 8; ++i) {
    const double factor = i >= first_hydrogen_position ? 2 : 1;
    EXPECT_EQ(now_F[i], factor * now[i]) << "rate " << i;
    EXPECT_EQ(then_F[i], factor * then[i]) << "rate " << i << " at z_";
  }
}

// The march's split evaluation gives the sixteen values of the whole one:
// when the rates at z_ are taken over from the step before, when z_ is not
// that step's z, and in a new pass after a scale factor changed, which must
// reach every rate.
TEST_F(ReactionRates, StepEvaluationGivesTheWholeEvaluation) {
  const auto whole = [this] {
    Init_reaction_rates();
    return std::make_pair(current(), previous());
  };
  const auto split = [this] {
    Init_step_reaction_rates();
    Init_iteration_reaction_rates();
    return std::make_pair(current(), previous());
  };
  reset_reaction_rate_caches();
  auto expected = whole();
  EXPECT_EQ(split(), expected) << "first step";

  z_ = z;
  T_matter_var_ = T_matter_var;
  z = 1798.2;
  T_matter_var = 0.98 * T0 * (1 + z);
  expected = whole();
  EXPECT_EQ(split(), expected) << "next step";

  z_ = 1900;
  expected = whole();
  EXPECT_EQ(split(), expected) << "z_ not the z before";

  // The matter temperature of the step before (and of the pass before) again.
  T_matter_var_ = T_matter_var;
  V_recombination = 2 * V_recombination;
  reset_reaction_rate_caches();
  expected = whole();
  EXPECT_EQ(split(), expected) << "new pass, new scale factor";
}
