#include "network/reaction_rates.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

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
void set_step(run_context& run) {
  run.z = 1800;
  run.z_ = 1801.8;
  run.T_matter_var = 0.99 * run.setup.T0 * (1 + run.z);
  run.T_matter_var_ = 0.995 * run.setup.T0 * (1 + run.z_);
}

rate_set current_of(const run_context& run) {
  return {run.recomb_HeIII_var,     run.ion_HeII_var,     run.recomb_HeII_var,  run.ion_HeI_var,
          run.recomb_orto_HeII_var, run.ion_orto_HeI_var, run.recomb_HydII_var, run.ion_HydI_var};
}

rate_set previous_of(const run_context& run) {
  return {run.recomb_HeIII_var_, run.ion_HeII_var_,         run.recomb_HeII_var_,
          run.ion_HeI_var_,      run.recomb_orto_HeII_var_, run.ion_orto_HeI_var_,
          run.recomb_HydII_var_, run.ion_HydI_var_};
}

// The rates at both ends of the step of a run of `setup`.
std::pair<rate_set, rate_set> rates_of_step(const run_setup& setup) {
  run_context run(setup);
  set_step(run);
  run.Init_reaction_rates();
  return {current_of(run), previous_of(run)};
}

class ReactionRates : public run_fixture {
 protected:
  void SetUp() override { set_step(*this); }
  rate_set current() { return current_of(*this); }
  rate_set previous() { return previous_of(*this); }
};

}  // namespace

// Each photoionization rate is the detailed-balance partner of its
// recombination coefficient at the radiation temperature, with the weight
// factor of its system. This pins every global to its reaction and its
// temperature.
TEST_F(ReactionRates, DetailedBalanceAtRadiationTemperature) {
  T_matter_var = setup.T0 * (1 + z);
  Init_reaction_rates();
  const double T = setup.T0 * (1 + z);
  const struct {
    const char* channel;
    double ion, recomb, weight, I2s;
  } pairs[] = {
      {"He II", ion_HeII_var, recomb_HeIII_var, 1.0, setup.I2s_HeII},
      {"He I singlet", ion_HeI_var, recomb_HeII_var, 4.0, setup.I2s_HeI},
      {"He I triplet", ion_orto_HeI_var, recomb_orto_HeII_var, 4.0 / 3.0, setup.I2s_orto_HeI},
      {"H I", ion_HydI_var, recomb_HydII_var, 1.0, setup.I2s_HydI},
  };
  for (const auto& p : pairs) {
    const double expected = p.recomb * setup.g_e(T) * p.weight * std::exp(-p.I2s / (setup.kB * T));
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

  // No parameter scales V_recombination alone: the run's set-up, copied
  // and changed.
  run_setup doubled = setup;
  doubled.V_recombination = 2 * setup.V_recombination;
  const auto with_V = rates_of_step(doubled);
  const auto &now_V = with_V.first, &then_V = with_V.second;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(now_V[i], 2 * now[i]) << "rate " << i;
    EXPECT_EQ(then_V[i], 2 * then[i]) << "rate " << i << " at z_";
  }

  const auto with_F = rates_of_step(example_setup_with([](kelvarn::Parameters& p) { p.F_H = 2; }));
  const auto &now_F = with_F.first, &then_F = with_F.second;
  for (int i = 0; i < 8; ++i) {
    const double factor = i >= first_hydrogen_position ? 2 : 1;
    EXPECT_EQ(now_F[i], factor * now[i]) << "rate " << i;
    EXPECT_EQ(then_F[i], factor * then[i]) << "rate " << i << " at z_";
  }
}

// The march's split evaluation gives the sixteen values of the whole one:
// when the rates at z_ are taken over from the step before, when z_ is not
// that step's z, and in a new pass, back at an earlier redshift.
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
  T_matter_var = 0.98 * setup.T0 * (1 + z);
  expected = whole();
  EXPECT_EQ(split(), expected) << "next step";

  z_ = 1900;
  expected = whole();
  EXPECT_EQ(split(), expected) << "z_ not the z before";

  // A new pass: the step of the start again, the caches forgotten.
  set_step(*this);
  reset_reaction_rate_caches();
  expected = whole();
  EXPECT_EQ(split(), expected) << "new pass";
}
