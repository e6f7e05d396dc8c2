// Tolerances of the tests, each with the reason for its size, and the one
// helper for relative comparisons. A double carries 53 bits: one rounding
// errs by at most 2^-53 ~ 1.1e-16 relative, and pow, exp, log and atan of
// the C library within about one unit in the last place.
#ifndef KELVARN_TESTS_SUPPORT_TOLERANCES_H
#define KELVARN_TESTS_SUPPORT_TOLERANCES_H

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace tolerance {

// The same quantity by a relation exact in real numbers (a scaling by 2 or
// 4, a sum of shares that is 1): a few roundings apart, under ten units in
// the last place.
constexpr double few_roundings = 1e-15;

// The same: through a chain of some tens of roundings, or through exp or
// pow of an argument of order ten, which multiplies the argument's rounding
// by its size.
constexpr double many_roundings = 1e-14;

// The same quantity formed by the test in another grouping of its factors
// than the program's, with exponentials of arguments up to about a hundred
// (Boltzmann factors): their roundings amplified a hundredfold.
constexpr double regrouped = 1e-13;

// A value worked out by hand from the formula in 40-digit arithmetic and
// printed with 17 digits, against the program's doubles, for a short
// formula (a power law, a sum of a few exponentials): some tens of roundings
// through exp or pow.
constexpr double hand_value_short = 1e-13;

// The same for a chain of some tens of operations and library calls (cross
// sections, escape rates, opacities).
constexpr double hand_value = 1e-12;

// The same for a formula that subtracts nearly equal terms (the triplet
// escape rate through 1 - exp(-A/R) and the continuum share): the
// cancellation multiplies the roundings tenfold.
constexpr double hand_value_cancelling = 1e-11;

// The same for the damping-wing terms, a difference of two arctangents near
// pi/2: the cancellation multiplies the roundings a hundredfold.
constexpr double hand_value_wings = 1e-10;

// A number as the tables write it: eight significant digits, so within half
// a unit of the eighth, at most 5e-8 relative.
constexpr double table_digits = 5e-8;

// A quotient of two numbers with eight significant digits each, or a
// number read from a table against one computed: twice that.
constexpr double two_table_numbers = 1e-7;

}  // namespace tolerance

// |actual - expected| <= tolerance * |expected|; a failure shows both values
// with 17 digits and their relative difference.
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
