// Test fixture for the atomic physics: the constants, cosmology and atomic
// data of examples/planck2018, whose fundamental constants are the reference
// values (every scale factor V_* is 1).
#ifndef KELVARN_TESTS_ATOMIC_PLANCK_EXAMPLE_H
#define KELVARN_TESTS_ATOMIC_PLANCK_EXAMPLE_H

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/tolerances.h"

class PlanckExample : public run_fixture {
 public:
  using run_fixture::run_fixture;

 protected:
  void SetUp() override { ASSERT_FALSE(HasFailure()) << "examples/planck2018 was refused"; }
};

#endif
