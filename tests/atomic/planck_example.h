// Test fixture for the atomic physics: the constants, cosmology and atomic
// data of examples/planck2018, whose fundamental constants are the reference
// values (every scale factor V_* is 1).
#ifndef KELVARN_TESTS_ATOMIC_PLANCK_EXAMPLE_H
#define KELVARN_TESTS_ATOMIC_PLANCK_EXAMPLE_H

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/fixtures.h"

class PlanckExample : public ::testing::Test {
 protected:
  void SetUp() override {
    load_example("planck2018");
    ASSERT_FALSE(HasFatalFailure());
  }
};

// |actual - expected| <= tolerance * |expected|
inline ::testing::AssertionResult relatively_near(double actual, double expected,
                                                   double tolerance) {
  if (std::fabs(actual - expected) <= tolerance * std::fabs(expected))
    return ::testing::AssertionSuccess();
  std::ostringstream text;
  text.precision(17);
  text << actual << " differs from " << expected << " by " << (actual - expected) / expected
       << " relative (allowed " << tolerance << ")";
  return ::testing::AssertionFailure() << text.str();
}

#endif
