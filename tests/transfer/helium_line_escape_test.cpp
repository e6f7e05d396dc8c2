#include "transfer/helium_line_escape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

using removal_rate = double (*)(double z, double x_HeI, double x_HydI, const run_setup& setup);

const struct {
  const char* name;
  removal_rate rate;
} helium_lines[] = {{"singlet", &A_H_para_heliumI}, {"triplet", &A_H_ortho_heliumI}};

class HeliumLineEscape : public run_fixture {};

}  // namespace

// Worked out from the formulas in 40-digit arithmetic with the constants of
// the planck2018 example. The singlet line (p near 1) goes through the
// scattering branch of the removal probability, the triplet line through the
// general one; the opacity ratio spans all four ranges of the core fit.
TEST_F(HeliumLineEscape, RemovalRateAtRecombinationConditions) {
  const struct {
    double z, x_HeI, x_HydI, singlet, triplet;
  } cases[] = {
      {2000, 0.05, 1e-4, 2669.5183529020749, 31.873662193592866},
      {1500, 0.01, 0.3, 7622087.8649385556, 59.183377545554809},
      {2500, 0.07, 1e-6, 100.0289451673222, 0.88074777128340268},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(relatively_near(A_H_para_heliumI(c.z, c.x_HeI, c.x_HydI, setup), c.singlet,
                                tolerance::hand_value))
        << c.z;
    EXPECT_TRUE(relatively_near(A_H_ortho_heliumI(c.z, c.x_HeI, c.x_HydI, setup), c.triplet,
                                tolerance::hand_value))
        << c.z;
  }
}

// Only the ratio of the two fractions enters.
TEST_F(HeliumLineEscape, DependsOnlyOnTheRatioOfFractions) {
  for (const auto& line : helium_lines)
    for (double z : {1800.0, 2500.0})
      for (double scale : {1e-3, 7.0}) {
        const double reference = line.rate(z, 0.06, 2e-4, setup);
        EXPECT_TRUE(relatively_near(line.rate(z, 0.06 * scale, 2e-4 * scale, setup), reference,
                                    tolerance::hand_value))
            << line.name << " z = " << z << " scale = " << scale;
      }
}

// More neutral hydrogen absorbs more of the line.
TEST_F(HeliumLineEscape, GrowsWithNeutralHydrogen) {
  for (const auto& line : helium_lines) {
    double previous = 0;
    for (double x_HydI : {1e-8, 1e-6, 1e-4, 1e-2, 0.5}) {
      const double rate = line.rate(2000, 0.05, x_HydI, setup);
      EXPECT_GT(rate, previous) << line.name << " x_HydI = " << x_HydI;
      previous = rate;
    }
  }
}

// At the start of a run no neutral atom exists at all, and later neutral
// hydrogen may still be absent: no division by zero either way.
TEST_F(HeliumLineEscape, FiniteWithoutNeutralAtoms) {
  for (const auto& line : helium_lines)
    for (double x_HeI : {0.0, 0.05}) {
      const double rate = line.rate(6000, x_HeI, 0, setup);
      EXPECT_TRUE(std::isfinite(rate)) << line.name << " x_HeI = " << x_HeI;
      EXPECT_GE(rate, 0) << line.name << " x_HeI = " << x_HeI;
    }
}
