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
// and the free-electron share is xe / (1 + xe) (one nucleus per electron),
// with the march's step `step` in ln(1+z): the example's set-up changed.
run_setup small_world(double step = -0.5) {
  run_setup world(example_parameters());
  world.T0 = 9;
  world.me = 1;
  world.c = 1;
  world.sigma_t = 1.0 / 32;
  world.H0_per_s = 1;
  world.omega_lambda = 1;
  world.omega_m = world.omega_k = world.omega_gamma = world.omega_nu_rel = 0;
  world.N0_nuclear = world.N0_e = 1;
  world.step_ln_1_plus_z = step;
  return world;
}

// A world for the integrated temperature in which the Compton ratio is
// K = (1+z)^4 (sigma_t chosen so; me = c = H = 1), T_br = 9 (1+z), one
// nucleus per electron, kB = 1 and N_e_tot = (1+z)^3: R = K xe / (1 + xe),
// stiff at the march's steps above z ~ 3, weak below.
run_setup integration_world() {
  run_setup world = small_world();
  world.sigma_t = 3.0 / (32 * world.a_St_B_stand * 9 * 9 * 9 * 9);
  world.kB = 1;
  return world;
}

// All hydrogen ionized at the start, no helium doubly, no departure before.
void start_ionized(run_context& run) {
  run.HydII.x0 = 1;
  run.HeIII.x0 = 0;
  run.matter.epsT0_ = 0;
}

}  // namespace

class matter_temperature_fixture : public run_fixture {
 public:
  explicit matter_temperature_fixture(const run_setup& world = small_world()) : run_fixture(world) {
    start_ionized(*this);
  }

  double temperature_at(double zz, double xe) {
    El.x = xe;
    return matter.T_matter(zz, compton_coupling_at(zz, HeIII.x0 + HydII.x0, setup), El.x, setup);
  }

  // Deposited power that makes the heating term q = heat_share * Q / (1 + xe)
  // with a constant Q: eps / (1.5 kB N_e_tot H) = Q.
  double deposited_for(double zz, double Q) { return 1.5 * (1 + zz) * (1 + zz) * (1 + zz) * Q; }

  // dT/d ln(1+z) of the energy equation in that world, all hydrogen ionized
  // (heat share 1) and xe of the electrons free.
  double energy_slope(double y, double T, double xe, double Q) {
    const double a = std::exp(y);
    const double R = a * a * a * a * xe / (1 + xe);
    return (2 + R) * T - R * 9 * a - Q / (1 + xe);
  }

  // The temperature at ln(1+z) = y_end from the radiation temperature at
  // y_begin, by classical Runge-Kutta steps of 1e-5 (h R < 0.06: far inside
  // its stability, and its error far below the march's).
  double reference_temperature(double y_begin, double y_end, double xe, double Q) {
    const int n = static_cast<int>(std::lround((y_begin - y_end) / 1e-5));
    const double h = (y_end - y_begin) / n;
    double T = 9 * std::exp(y_begin), y = y_begin;
    for (int k = 0; k < n; ++k, y = y_begin + k * h) {
      const double k1 = energy_slope(y, T, xe, Q);
      const double k2 = energy_slope(y + h / 2, T + h / 2 * k1, xe, Q);
      const double k3 = energy_slope(y + h / 2, T + h / 2 * k2, xe, Q);
      const double k4 = energy_slope(y + h, T + h * k3, xe, Q);
      T = T + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    return T;
  }

  // The program's steps of size h from z = 9 to z = 0 (the march's own
  // redshifts, xe fixed), starting from the radiation temperature; the
  // temperatures at the given redshifts' steps.
  std::vector<double> integrated_march(double h, double xe, double Q,
                                       const std::vector<double>& at) {
    const double y_begin = std::log(10.0);
    double T = 9 * 10, z_prev = 9;
    std::vector<double> found;
    const int n = static_cast<int>(std::lround(y_begin / -h));
    for (int k = 1; k <= n; ++k) {
      const double zz = std::exp(y_begin + k * h) - 1;
      const matter_energy_step s =
          matter_energy_step_at(zz, 1, z_prev, 1, h, T, xe, 1, xe, deposited_for(zz, Q),
                                deposited_for(z_prev, Q), k == 1, setup);
      T = integrated_T_matter(s, xe, 1);
      for (double wanted : at)
        if (std::fabs(zz - wanted) < 1e-9) found.push_back(T);
      z_prev = zz;
    }
    return found;
  }
};

class MatterTemperature : public matter_temperature_fixture {};
// The example's own set-up.
class MatterTemperatureOfTheExample : public matter_temperature_fixture {
 public:
  MatterTemperatureOfTheExample() : matter_temperature_fixture(run_setup(example_parameters())) {}
};
class IntegratedMatterTemperature : public matter_temperature_fixture {
 public:
  IntegratedMatterTemperature() : matter_temperature_fixture(integration_world()) {}
};

TEST_F(MatterTemperature, NoFreeElectronsBeforeAnyCoupledStepGivesZero) {
  EXPECT_EQ(temperature_at(1, 0), 0);
  EXPECT_EQ(matter.epsT0, 1);
}

TEST_F(MatterTemperature, DecoupledMatterCoolsAdiabaticallyFromTheLastCoupledStep) {
  const double T1 = temperature_at(999, 1);
  ASSERT_LT(matter.epsT0, 0.5);
  ASSERT_GT(T1, 0);
  EXPECT_EQ(temperature_at(999, 0), T1);
  EXPECT_EQ(matter.epsT0, 1);
  EXPECT_EQ(temperature_at(499, 0), T1 / 4);  // half of 1+z, a quarter of T
  EXPECT_EQ(temperature_at(1999, 0), 4 * T1);
  // Weak coupling (epsilon above 0.5) is adiabatic as well.
  EXPECT_EQ(temperature_at(499, 1e-30), T1 / 4);
  EXPECT_GT(matter.epsT0, 0.5);
  // A later coupled step becomes the new starting point.
  const double T2 = temperature_at(799, 1);
  ASSERT_LT(matter.epsT0, 0.5);
  EXPECT_EQ(temperature_at(399, 0), T2 / 4);
}

TEST_F(MatterTemperature, HalfDepartureIsStillCoupled) {
  // Find a free-electron abundance at which epsilon is exactly 0.5: bisect
  // on the side effect matter.epsT0, then look at the neighbouring doubles.
  double lo = 0.5, hi = 2;  // epsilon above 0.5 at lo, not above at hi
  for (int k = 0; k < 200 && std::nextafter(lo, hi) < hi; ++k) {
    const double mid = lo + (hi - lo) / 2;
    temperature_at(1, mid);
    (matter.epsT0 > 0.5 ? lo : hi) = mid;
  }
  double xe_half = -1;
  double candidate = lo;
  for (int k = 0; k < 100; ++k) candidate = std::nextafter(candidate, 0.0);
  for (int k = 0; k < 4000 && xe_half < 0; ++k, candidate = std::nextafter(candidate, 10.0)) {
    temperature_at(1, candidate);
    if (matter.epsT0 == 0.5) xe_half = candidate;
  }
  ASSERT_GT(xe_half, 0) << "no abundance gives epsilon = 0.5 exactly";

  // Leave a coupled step at z = 3 as the start of the adiabatic branch, which
  // would give (2/4)^2 of its temperature at z = 1.
  temperature_at(3, 1);
  matter.epsT0_ = matter.epsT0;
  const double T3 = temperature_at(3, 1);
  ASSERT_NE(T3 / 4, 9);

  matter.epsT0_ = 0.5;  // no drift: the coupled branch gives T_br / 2
  EXPECT_EQ(temperature_at(1, xe_half), 9);
  EXPECT_EQ(matter.epsT0, 0.5);
  // That step is now the last coupled one.
  EXPECT_EQ(temperature_at(1, 0), 9);
}

TEST_F(MatterTemperature, CoupledTemperatureFollowsTheDriftOfTheDeparture) {
  const double zz = 2, T_radiation = 27;
  temperature_at(zz, 1);
  const double eps = matter.epsT0;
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
    // The matter temperature alone, in a world of this step: all
    // hydrogen ionized at the start, all electrons free.
    const run_setup world = small_world(test.step);
    matter_temperature drifting;
    drifting.epsT0_ = test.previous_eps;
    const double T = drifting.T_matter(zz, compton_coupling_at(zz, 1, world), 1, world);
    EXPECT_TRUE(relatively_near(T, test.temperature, tolerance::hand_value));
    EXPECT_EQ(drifting.epsT0, eps);
  }
}

TEST_F(MatterTemperatureOfTheExample, ComptonCouplingOfTheFreeElectrons) {
  const double zz = 1000;
  // 32 sigma_T sigma_SB T^4 / (3 me c^2) over H, from tabulated constants,
  // which agree with the program's derived ones to within 1e-7; epsilon
  // takes that over.
  constexpr double tabulated_constants = 1e-7;
  const double T = 1001 * 2.7255;
  const double cc = 2.99792458e10;
  const double K = 32 * 6.652458558e-25 * 5.670400e-5 * std::pow(T, 4) /
                   (3 * 9.10938215e-28 * cc * cc) / setup.H(zz);
  struct start_case {
    const char* name;
    double helium_x0;
    double nuclei_per_electron;
  };
  // Fully ionized at the start: all nuclei count; started below the HeIII
  // window: only the hydrogen nuclei, not the singly ionized helium.
  const std::vector<start_case> cases = {
      {"helium doubly ionized at the start", setup.Y_N,
       (setup.X_N + setup.Y_N) / (setup.X_N + 2 * setup.Y_N)},
      {"helium singly ionized at the start", 0, setup.X_N / (setup.X_N + 2 * setup.Y_N)},
  };
  for (const start_case& test : cases) {
    SCOPED_TRACE(test.name);
    HydII.x0 = setup.X_N;
    HeIII.x0 = test.helium_x0;
    HeII.x0 = setup.Y_N - test.helium_x0;
    for (double xe : {1.0, 0.1}) {
      temperature_at(zz, xe);
      const double free_share = xe / (test.nuclei_per_electron + xe);
      EXPECT_TRUE(relatively_near(matter.epsT0, 1 / (1 + free_share * K), tabulated_constants))
          << xe;
    }
  }
}

// The integrated temperature solves the energy equation: through the stiff
// part (R up to 5000), where it stays at the quasi-static solution, and
// through the weak coupling (R ~ 1 at z ~ 1), with and without heating; and
// to second order where it is not stiff, so that halving the step quarters
// the error there (a first-order step, as backward Euler everywhere, would
// only halve it and leave some 0.1 % at this step).
TEST_F(IntegratedMatterTemperature, TheEnergyEquationIsSolved) {
  // Redshifts on the march of both steps (ln(1+z) a multiple of 2e-3 from ln 10).
  const std::vector<double> at = {std::exp(std::log(10.0) - 1.0) - 1,
                                  std::exp(std::log(10.0) - 2.0) - 1};
  // The march's error at h = 2e-3 against the exact solution, relative: the
  // stiff part's backward-Euler steps leave a relative error of order
  // h / R, below 1e-5 here, and the trapezoidal steps one of order h^2.
  constexpr double march_error = 3e-5;
  for (double Q : {0.0, 20.0}) {
    for (double xe : {1.0, 0.05}) {
      SCOPED_TRACE(testing::Message() << "Q " << Q << ", xe " << xe);
      const std::vector<double> coarse = integrated_march(-2e-3, xe, Q, at);
      const std::vector<double> fine = integrated_march(-1e-3, xe, Q, at);
      ASSERT_EQ(coarse.size(), at.size());
      ASSERT_EQ(fine.size(), at.size());
      for (size_t k = 0; k < at.size(); ++k) {
        const double exact = reference_temperature(std::log(10.0), std::log(1 + at[k]), xe, Q);
        EXPECT_TRUE(relatively_near(coarse[k], exact, march_error)) << at[k];
        if (Q == 0) {
          EXPECT_LT(coarse[k], 9 * (1 + at[k]));  // never above the radiation
        }
        // Second order: the error ratio of the two steps is 4 (within the
        // stiff part's first-order share).
        const double ratio = (coarse[k] - exact) / (fine[k] - exact);
        EXPECT_GT(ratio, 3.5) << at[k];
        EXPECT_LT(ratio, 4.5) << at[k];
      }
    }
  }
}
