// The matter temperature: Compton-coupled to the radiation, then adiabatic.
#include "plasma/matter_temperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "params/constants.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "plasma/components.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

// A small world in which the Compton-to-expansion ratio is
// T_br^4 * a_St_B_stand / 3 (32 sigma_t = me = c = H = 1), T_br = 9 (1+z),
// and the free-electron share is xe / (1 + xe) (one nucleus per electron).
void set_small_world() {
  T0 = 9;
  me = 1;
  c = 1;
  sigma_t = 1.0 / 32;
  H0 = 1;
  omega_lambda = 1;
  omega_m = omega_k = omega_gamma = omega_nu_rel = 0;
  N0_nuclear = N0_e = 1;
  HydII.x0 = 1;
  HeIII.x0 = 0;
  D_ln_1_plus_z = -0.5;
  epsT0_ = 0;
}

double temperature_at(double zz, double xe) {
  El.x = xe;
  return T_matter(zz);
}

}  // namespace

TEST(MatterTemperature, NoFreeElectronsBeforeAnyCoupledStepGivesZero) {
  set_small_world();
  EXPECT_EQ(temperature_at(1, 0), 0);
  EXPECT_EQ(epsT0, 1);
}

TEST(MatterTemperature, DecoupledMatterCoolsAdiabaticallyFromTheLastCoupledStep) {
  set_small_world();
  const double T1 = temperature_at(999, 1);
  ASSERT_LT(epsT0, 0.5);
  ASSERT_GT(T1, 0);
  EXPECT_EQ(temperature_at(999, 0), T1);
  EXPECT_EQ(epsT0, 1);
  EXPECT_EQ(temperature_at(499, 0), T1 / 4);  // half of 1+z, a quarter of T
  EXPECT_EQ(temperature_at(1999, 0), 4 * T1);
  // Weak coupling (epsilon above 0.5) is adiabatic as well.
  EXPECT_EQ(temperature_at(499, 1e-30), T1 / 4);
  EXPECT_GT(epsT0, 0.5);
  // A later coupled step becomes the new starting point.
  const double T2 = temperature_at(799, 1);
  ASSERT_LT(epsT0, 0.5);
  EXPECT_EQ(temperature_at(399, 0), T2 / 4);
}

TEST(MatterTemperature, HalfDepartureIsStillCoupled) {
  set_small_world();
  // Find a free-electron abundance at which epsilon is exactly 0.5: bisect
  // on the side effect epsT0, then look at the neighbouring doubles.
  double lo = 0.5, hi = 2;  // epsilon above 0.5 at lo, not above at hi
  for (int k = 0; k < 200 && std::nextafter(lo, hi) < hi; ++k) {
    const double mid = lo + (hi - lo) / 2;
    temperature_at(1, mid);
    (epsT0 > 0.5 ? lo : hi) = mid;
  }
  double xe_half = -1;
  double candidate = lo;
  for (int k = 0; k < 100; ++k) candidate = std::nextafter(candidate, 0.0);
  for (int k = 0; k < 4000 && xe_half < 0; ++k, candidate = std::nextafter(candidate, 10.0)) {
    temperature_at(1, candidate);
    if (epsT0 == 0.5) xe_half = candidate;
  }
  ASSERT_GT(xe_half, 0) << "no abundance gives epsilon = 0.5 exactly";

  // Leave a coupled step at z = 3 as the start of the adiabatic branch, which
  // would give (2/4)^2 of its temperature at z = 1.
  temperature_at(3, 1);
  epsT0_ = epsT0;
  const double T3 = temperature_at(3, 1);
  ASSERT_NE(T3 / 4, 9);

  epsT0_ = 0.5;  // no drift: the coupled branch gives T_br / 2
  EXPECT_EQ(temperature_at(1, xe_half), 9);
  EXPECT_EQ(epsT0, 0.5);
  // That step is now the last coupled one.
  EXPECT_EQ(temperature_at(1, 0), 9);
}

TEST(MatterTemperature, CoupledTemperatureFollowsTheDriftOfTheDeparture) {
  set_small_world();
  const double zz = 2, T_radiation = 27;
  temperature_at(zz, 1);
  const double eps = epsT0;
  ASSERT_GT(eps, 0.1);
  ASSERT_LT(eps, 0.5);
  const double R = (1 - eps) / eps;  // Compton ratio times free-electron share
  struct drift_case {
    double previous_eps, step, temperature;
  };
  const std::vector<drift_case> cases = {
      {eps, -0.5, T_radiation * (1 - eps)},  // no drift: quasi-static
      {eps - 0.01, -0.01, T_radiation * (1 + 1 / R - eps)},
      {0, -1e-3, T_radiation * (1 - (-1000 * eps / R + eps))},  // first step of a pass
  };
  for (const drift_case& test : cases) {
    SCOPED_TRACE(test.previous_eps);
    epsT0_ = test.previous_eps;
    D_ln_1_plus_z = test.step;
    EXPECT_TRUE(relatively_near(temperature_at(zz, 1), test.temperature, tolerance::hand_value));
    EXPECT_EQ(epsT0, eps);
  }
}

TEST(MatterTemperature, ComptonCouplingOfTheFreeElectrons) {
  load_example();
  const double zz = 1000;
  // 32 sigma_T sigma_SB T^4 / (3 me c^2) over H, from tabulated constants,
  // which agree with the program's derived ones to within 1e-7; epsilon
  // takes that over.
  constexpr double tabulated_constants = 1e-7;
  const double T = 1001 * 2.7255;
  const double cc = 2.99792458e10;
  const double K =
      32 * 6.652458558e-25 * 5.670400e-5 * std::pow(T, 4) / (3 * 9.10938215e-28 * cc * cc) / H(zz);
  struct start_case {
    const char* name;
    double helium_x0;
    double nuclei_per_electron;
  };
  // Fully ionized at the start: all nuclei count; started below the HeIII
  // window: only the hydrogen nuclei, not the singly ionized helium.
  const std::vector<start_case> cases = {
      {"helium doubly ionized at the start", Y_N, (X_N + Y_N) / (X_N + 2 * Y_N)},
      {"helium singly ionized at the start", 0, X_N / (X_N + 2 * Y_N)},
  };
  for (const start_case& test : cases) {
    SCOPED_TRACE(test.name);
    HydII.x0 = X_N;
    HeIII.x0 = test.helium_x0;
    HeII.x0 = Y_N - test.helium_x0;
    for (double xe : {1.0, 0.1}) {
      temperature_at(zz, xe);
      const double free_share = xe / (test.nuclei_per_electron + xe);
      EXPECT_TRUE(relatively_near(epsT0, 1 / (1 + free_share * K), tabulated_constants)) << xe;
    }
  }
}
