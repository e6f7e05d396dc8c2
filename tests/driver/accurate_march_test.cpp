// The adaptive march of the accurate setting (the calibrated atom with the
// integrated matter temperature): the same histories as the fixed-step
// march to the latter's own step error, on the same redshifts; a step error
// that follows march_tolerance; energy injection through it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelvarn/kelvarn.hpp"

namespace {

// The fixed-step march errs by 1.5e-5 in x_e at its step of 1e-3 (against a
// step of 1e-4; second order, largest near z = 770); the two marches differ
// by 2.0e-5 in x_e and 3.8e-5 in T_m (near z = 0, where T_m, far below the
// radiation temperature, carries the Compton term's error in x_e
// severalfold). With room for other cosmologies.
constexpr double fixed_step_agreement_x_e = 1e-4;
constexpr double fixed_step_agreement_T_m = 3e-4;

// What the default tolerance is chosen for: the step error against the
// same march at a 100 times tighter tolerance, in x_e and T_m, over z from
// 8000 to 0 (measured: 4.8e-6 in x_e, 3.3e-5 in T_m near z = 0; with
// injection 8.4e-6 and 2.9e-5; on the 40 cosmologies of the calibration's
// training set at most 9.9e-6 and 3.8e-5).
constexpr double default_step_error = 5e-5;

// The fixed-step march's iteration stops at its convergence norm and lets
// the helium total drift: by 1.2e-7 per nucleus at z < 2000 (measured).
constexpr double fixed_step_helium_drift = 2e-7;

// Hydrogen and helium each conserved: linear multistep formulas keep the
// linear invariants of the equations but for the roundings of some
// thousand steps.
constexpr double conservation = 1e-12;

struct difference {
  double x_e = 0, T_m = 0;
};

// The largest relative differences of x_e and T_m, line by line; the two
// histories must have their lines at the same redshifts.
difference largest_difference(const kelvarn::History& a, const kelvarn::History& b) {
  difference d;
  EXPECT_EQ(a.z, b.z);
  for (std::size_t k = 0; k < a.z.size() && k < b.z.size(); ++k) {
    d.x_e = std::fmax(d.x_e, std::fabs(a.el[k] / b.el[k] - 1));
    d.T_m = std::fmax(d.T_m, std::fabs(a.T_matter[k] / b.T_matter[k] - 1));
  }
  return d;
}

kelvarn::Parameters with_tolerance(kelvarn::Parameters p, double tolerance) {
  p.options.march_tolerance = tolerance;
  return p;
}

kelvarn::Parameters injecting(kelvarn::Parameters p) {
  p.options.p_ann = 3e-27;
  p.options.deposition = kelvarn::deposition_model::delayed;
  return p;
}

// A background beyond flat LambdaCDM (more relativistic species, a massive
// neutrino, w0 != -1): H(z) several per cent off Planck 2018's at
// recombination, which both marches must take from the run's set-up.
kelvarn::Parameters beyond_lambda_cdm(kelvarn::Parameters p) {
  p.N_eff = 3.8;
  p.m_nu_1 = 0.3;
  p.w0 = -0.8;
  return p;
}

}  // namespace

// Planck 2018 from z = 8000 to the present, without and with (delayed)
// injection, and on another background: the fixed-step march's history on
// its own redshifts, x_e and T_m within the two marches' step errors, and
// all five species.
TEST(AccurateMarch, AgreesWithTheFixedStepMarch) {
  for (const kelvarn::Parameters& p : {kelvarn::planck2018(), injecting(kelvarn::planck2018()),
                                       beyond_lambda_cdm(kelvarn::planck2018())}) {
    SCOPED_TRACE(p.options.p_ann);
    SCOPED_TRACE(p.N_eff);
    const kelvarn::History adaptive = kelvarn::run(p);
    const kelvarn::History fixed = kelvarn::run(with_tolerance(p, 0));
    ASSERT_EQ(adaptive.status, kelvarn::Code::ok);
    ASSERT_EQ(fixed.status, kelvarn::Code::ok);
    ASSERT_EQ(adaptive.z.size(), fixed.z.size());
    const difference d = largest_difference(adaptive, fixed);
    EXPECT_LE(d.x_e, fixed_step_agreement_x_e);
    EXPECT_LE(d.T_m, fixed_step_agreement_T_m);
    // Each species against the free electrons (a trace's relative error is
    // not held), and hydrogen and helium each conserved (the fixed-step
    // march conserves them to its convergence norm only).
    for (std::size_t k = 0; k < adaptive.z.size(); k += 97) {
      const double electrons = adaptive.HydII[k] + adaptive.HeII[k] + 2 * adaptive.HeIII[k];
      for (const auto column :
           {&kelvarn::History::HydI, &kelvarn::History::HydII, &kelvarn::History::HeI,
            &kelvarn::History::HeII, &kelvarn::History::HeIII})
        EXPECT_LE(std::fabs((adaptive.*column)[k] - (fixed.*column)[k]),
                  fixed_step_agreement_x_e * electrons + fixed_step_helium_drift)
            << adaptive.z[k];
      EXPECT_NEAR(adaptive.HydI[k] + adaptive.HydII[k], adaptive.HydI[0] + adaptive.HydII[0],
                  conservation);
      EXPECT_NEAR(adaptive.HeI[k] + adaptive.HeII[k] + adaptive.HeIII[k],
                  adaptive.HeI[0] + adaptive.HeII[0] + adaptive.HeIII[0], conservation);
    }
  }
}

// The tolerance sets the step error: at the default it is within
// default_step_error of a run 100 times tighter, and a 30 times looser
// tolerance errs more.
TEST(AccurateMarch, ToleranceSetsTheStepError) {
  for (const kelvarn::Parameters& p : {kelvarn::planck2018(), injecting(kelvarn::planck2018())}) {
    SCOPED_TRACE(p.options.p_ann);
    const double tolerance = p.options.march_tolerance;
    const kelvarn::History tight = kelvarn::run(with_tolerance(p, tolerance / 100));
    const difference at_default = largest_difference(kelvarn::run(p), tight);
    const difference loose =
        largest_difference(kelvarn::run(with_tolerance(p, tolerance * 30)), tight);
    EXPECT_LE(at_default.x_e, default_step_error);
    EXPECT_LE(at_default.T_m, default_step_error);
    EXPECT_GT(loose.x_e, 2 * at_default.x_e);
  }
}

// Injection goes through the adaptive march: it raises x_e and T_m at low z.
TEST(AccurateMarch, InjectionRaisesIonizationAndTemperature) {
  const kelvarn::History plain = kelvarn::run(kelvarn::planck2018());
  const kelvarn::History injected = kelvarn::run(injecting(kelvarn::planck2018()));
  for (double z : {600.0, 100.0, 10.0}) {
    EXPECT_GT(injected.value_at(injected.el, z), 1.05 * plain.value_at(plain.el, z)) << z;
    EXPECT_GT(injected.value_at(injected.T_matter, z), plain.value_at(plain.T_matter, z)) << z;
  }
}

// The callbacks follow the march line by line, and cancelling ends it.
TEST(AccurateMarch, CallbacksFollowAndCancelEndsTheRun) {
  kelvarn::Parameters p = kelvarn::planck2018();
  p.z_end = 200;
  std::vector<double> seen;
  kelvarn::Callbacks callbacks;
  callbacks.progress = [&](int pass, int passes, double z) {
    EXPECT_EQ(pass, 0);
    EXPECT_EQ(passes, 1);
    seen.push_back(z);
  };
  const kelvarn::History full = kelvarn::run(p, callbacks);
  EXPECT_EQ(seen, full.z);
  callbacks.cancel = [&] { return seen.size() >= full.z.size() + 10; };
  const kelvarn::History cancelled = kelvarn::run(p, callbacks);
  EXPECT_EQ(cancelled.status, kelvarn::Code::cancelled);
  EXPECT_EQ(cancelled.z.size(), 10u);
}
