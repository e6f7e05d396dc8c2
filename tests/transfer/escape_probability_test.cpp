#include "transfer/escape_probability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "params/constants.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

// Expected values below were worked out from the formulas in 40-digit
// arithmetic, with pi = 3.14159265359.

namespace {

double above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }
double below(double x) { return std::nextafter(x, 0.0); }

class EscapeProbability : public run_fixture {};

}  // namespace

// Each boundary of the Doppler-core fit belongs to the range below it; the
// value jumps down just above 500 and 50000 and up just above 500000.
TEST_F(EscapeProbability, DopplerCoreFitRangesAndBoundaries) {
  const struct {
    double gamma, expected;
  } cases[] = {
      {0, 1.0},
      {1, 0.60240963855421687},  // 1 / 1.66
      {500, 0.0056097038977113756},
      {above(500), 0.005606851967499813},
      {50000, 7.4323933693407533e-5},
      {above(50000), 7.4107690564680666e-5},
      {500000, 8.1262828750104325e-6},
      {above(500000), 8.2355577770263658e-6},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(relatively_near(P_D(c.gamma), c.expected, tolerance::hand_value))
        << "gamma = " << c.gamma;
}

TEST_F(EscapeProbability, DampingWings) {
  EXPECT_TRUE(
      relatively_near(P_W(1e-3, 100, setup), 0.00019344015606469445, tolerance::hand_value_wings));
  EXPECT_TRUE(
      relatively_near(P_W(0.02, 3e4, setup), 0.00099459273175335947, tolerance::hand_value_wings));
  // gamma = 1.1 takes d = sqrt(ln 1.1) / 2; anything below takes d = 1.
  EXPECT_TRUE(relatively_near(P_W1(1e-3, 1.1, 0.995, setup), 0.0001098644468059641,
                              tolerance::hand_value_wings));
  EXPECT_TRUE(relatively_near(P_W1(1e-3, below(1.1), 0.995, setup), 1.6979294418612999e-5,
                              tolerance::hand_value_wings));
}

// A line without damping has no wings.
TEST_F(EscapeProbability, NoDampingNoWings) {
  for (double gamma : {1e-3, 1.0, 1.1, 1e4, 1e9}) {
    EXPECT_EQ(P_W(0, gamma, setup), 0.0) << gamma;
    for (double p : {0.0, 0.5, 0.995})
      EXPECT_EQ(P_W1(0, gamma, p, setup), 0.0) << gamma << " " << p;
  }
}

// The scattering correction needs wings optically thick to the continuum:
// zero below a*gamma = 1, present from a*gamma = 1 on.
TEST_F(EscapeProbability, ScatteringCorrectionThreshold) {
  EXPECT_EQ(P_Ch_G(0.995, 0.1, 9.99, setup), 0.0);
  EXPECT_EQ(P_Ch_G(0.995, 1e-3, 999, setup), 0.0);
  EXPECT_TRUE(
      relatively_near(P_Ch_G(0.995, 0.5, 2, setup), 0.6072143454333667, tolerance::hand_value));
  EXPECT_TRUE(relatively_near(P_Ch_G(0.998, 0.01, 1e4, setup), 0.00038314953207658655,
                              tolerance::hand_value_wings));
}

TEST_F(EscapeProbability, SpecialFunctionFits) {
  EXPECT_TRUE(
      relatively_near(hgf_approx(-0.5), 1.6376281516217733, tolerance::hand_value));  // 1 + e^-0.45
  EXPECT_EQ(Gamma_ratio_appr(2.72), 0.5);  // (2.72 + 1.28)^-1/2
  EXPECT_EQ(Gamma_ratio_appr(-0.28), 1.0);
}

// |1 - p| = 0.01 cannot be hit exactly with a double p; the two doubles
// around it fall on either side: 1 - 0.99 is slightly above 0.01 and takes
// the general branch, the next p up takes the scattering branch.
TEST_F(EscapeProbability, RemovalProbabilityBranchAtOnePercent) {
  const double general = 0.0048727806102776844;     // P_D + P_W
  const double scattering = 0.0051018947784080972;  // P_D + P_Ch_G + P_W1
  EXPECT_TRUE(relatively_near(P_H(1000, 0.01, 0.99, setup), general, tolerance::hand_value_wings));
  EXPECT_TRUE(relatively_near(P_H(1000, 0.01, above(0.99), setup), scattering,
                              tolerance::hand_value_wings));
}
