// Atomic units and scaling factors derived from the fundamental constants.
#include "params/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "param_files.h"
#include "params/validation.h"
#include "program/parameter_files.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

// The reference constants for which the atomic fits were made.
const char* const reference_fund =
    "G = 6.67428e-8\nh = 1.054571628e-27\nc = 2.99792458e10\nm_e = 9.10938215e-28\n"
    "m_p = 1.672621637e-24\ne = 4.80320427e-10\nkB = 1.3806504e-16\n";

// Tabulated values (CODATA 2006, the set of the reference constants) carry
// ten digits, the Stefan-Boltzmann constant seven.
constexpr double ten_digits = 1e-8;
constexpr double seven_digits = 1e-6;

}  // namespace

// The derivation of the atomic units from a set of constants, on a set of
// the test's own.
class DerivedConstants : public ::testing::Test, public fundamental_constants {
 protected:
  // The constants of "fund.in" as the program reads them, and those derived.
  void set_reference_constants() {
    FILE* stream = text_stream(reference_fund);
    ASSERT_NE(stream, nullptr);
    kelvarn::Parameters read = unread_parameters();
    ::read_fund_values(stream, read);
    fclose(stream);
    message_list messages;
    ASSERT_TRUE(::check_fund_const(read, messages));
    G = read.G;
    h = read.h;
    c = read.c;
    me = read.m_e;
    mp = read.m_p;
    e = read.e;
    kB = read.kB;
    init_general_assist_const();
  }
};

TEST_F(DerivedConstants, ReferenceConstantsGiveUnitScalingAndTheKnownAtomicUnits) {
  set_reference_constants();
  for (double V : {V_energy, V_one_photon, V_two_photon, V_recombination})
    EXPECT_TRUE(relatively_near(V, 1, tolerance::few_roundings));
  EXPECT_TRUE(relatively_near(a_St_B, a_St_B_stand, tolerance::many_roundings));

  // The same quantities from tabulated values of the same constant set.
  EXPECT_TRUE(relatively_near(a_St_B_stand, 5.670400e-5, seven_digits));  // Stefan-Boltzmann
  EXPECT_TRUE(relatively_near(sigma_t, 0.6652458558e-24, ten_digits));    // Thomson cross-section
  // Rydberg energy and frequency, corrected to the reduced mass of hydrogen.
  const double mass_ratio = 9.10938215e-28 / 1.672621637e-24;
  EXPECT_TRUE(relatively_near(I, 13.60569193 * 1.602176487e-12 / (1 + mass_ratio), ten_digits));
  EXPECT_TRUE(relatively_near(freq1, 3.289841960361e15 / (1 + mass_ratio), ten_digits));
}

TEST_F(DerivedConstants, ScalingFactorsFollowThePowersOfEachConstant) {
  set_reference_constants();
  const double reference_a_St_B = a_St_B;
  const double reference_sigma_t = sigma_t;
  struct doubling_case {
    const char* name;
    double* constant;
    double energy, one_photon, two_photon, recombination, stefan_boltzmann, thomson;
  };
  const double root2 = std::sqrt(2.0);
  const std::vector<doubling_case> cases = {
      {"e", &e, 16, 1024, 65536, 64, 1, 16},
      {"h", &h, 1.0 / 4, 1.0 / 64, 1.0 / 512, 1.0 / 2, 1.0 / 8, 1},
      {"c", &c, 1, 1.0 / 8, 1.0 / 64, 1.0 / 8, 1.0 / 4, 1.0 / 16},
      {"m_e", &me, 2, 2, 2, 1 / (2 * root2), 1, 1.0 / 4},
      {"kB", &kB, 1, 1, 1, 1 / root2, 16, 1},
      // The electron mass, not the reduced mass, enters the factors.
      {"m_p", &mp, 1, 1, 1, 1, 1, 1},
  };
  for (const doubling_case& test : cases) {
    SCOPED_TRACE(test.name);
    set_reference_constants();
    *test.constant *= 2;
    init_general_assist_const();
    EXPECT_DOUBLE_EQ(V_energy, test.energy);
    EXPECT_DOUBLE_EQ(V_one_photon, test.one_photon);
    EXPECT_DOUBLE_EQ(V_two_photon, test.two_photon);
    EXPECT_DOUBLE_EQ(V_recombination, test.recombination);
    EXPECT_DOUBLE_EQ(a_St_B / reference_a_St_B, test.stefan_boltzmann);
    EXPECT_DOUBLE_EQ(sigma_t / reference_sigma_t, test.thomson);
  }
}
