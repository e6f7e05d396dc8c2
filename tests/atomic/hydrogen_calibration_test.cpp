#include "atomic/hydrogen_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "atomic/level_data.h"
#include "atomic/rate_coefficients.h"
#include "params/constants.h"
#include "planck_example.h"
#include "support/fixtures.h"

namespace {

// A table of the calibrated atom that a test may change.
struct changeable_table {
  hydrogen_calibration_table table = fitted_hydrogen_calibration;
};

// The calibration table of the run, restored after each test.
class HydrogenCalibration : private changeable_table, public PlanckExample {
 public:
  HydrogenCalibration() : PlanckExample(table), hydrogen_calibration(table) {}

 protected:
  // The run's table, which the test changes.
  hydrogen_calibration_table& hydrogen_calibration;

  void SetUp() override {
    PlanckExample::SetUp();
    saved_ = hydrogen_calibration;
  }
  void TearDown() override { hydrogen_calibration = saved_; }
  // The set-up of the example with the fine-structure constant alpha and the
  // electron mass scaled by the given ratios, on this test's table.
  run_setup with_constants(double alpha_ratio, double me_ratio) const {
    return example_setup_with(
        [&](kelvarn::Parameters& p) {
          p.e = e_ref * std::sqrt(alpha_ratio);
          p.m_e = me_ref * me_ratio;
        },
        hydrogen_calibration);
  }
  // Every curve neutral: factors 1, exponent 0.
  void neutral() {
    for (calibration_curve* curve :
         {&hydrogen_calibration.recombination, &hydrogen_calibration.lyman_alpha,
          &hydrogen_calibration.lyman_alpha_power, &hydrogen_calibration.lyman_alpha_alpha,
          &hydrogen_calibration.lyman_alpha_me, &hydrogen_calibration.singlet,
          &hydrogen_calibration.triplet, &hydrogen_calibration.singlet_alpha,
          &hydrogen_calibration.singlet_me, &hydrogen_calibration.triplet_alpha,
          &hydrogen_calibration.triplet_me, &hydrogen_calibration.lyman_alpha_alpha2,
          &hydrogen_calibration.lyman_alpha_me2, &hydrogen_calibration.heating,
          &hydrogen_calibration.lyman_alpha_density,
          &hydrogen_calibration.lyman_alpha_alpha_density,
          &hydrogen_calibration.lyman_alpha_me_density})
      for (double& v : curve->value) v = 0;
  }

 private:
  hydrogen_calibration_table saved_{};
};

calibration_curve curve_of(double (*f)(double)) {
  calibration_curve curve{-4, 0.5, 6, {}};
  for (int k = 0; k < curve.nodes; ++k) curve.value[k] = f(curve.y_first + k * curve.y_step);
  return curve;
}

}  // namespace

TEST_F(HydrogenCalibration, CurvePassesThroughItsNodesAndHoldsItsEnds) {
  const calibration_curve curve = curve_of([](double y) { return std::sin(3 * y); });
  for (int k = 0; k < curve.nodes; ++k)
    EXPECT_NEAR(calibration_curve_at(curve, -4 + 0.5 * k), curve.value[k], 1e-15) << k;
  EXPECT_EQ(calibration_curve_at(curve, -100), curve.value[0]);
  EXPECT_EQ(calibration_curve_at(curve, 100), curve.value[5]);
  EXPECT_EQ(calibration_curve_at(curve, std::numeric_limits<double>::quiet_NaN()), curve.value[0]);
  // A straight line is kept straight between the nodes, next to the ends
  // too.
  const calibration_curve line = curve_of([](double y) { return 2 * y + 1; });
  for (double y : {-3.99, -3.8, -2.25, -1.7, -1.51})
    EXPECT_NEAR(calibration_curve_at(line, y), 2 * y + 1, 1e-14) << y;
  // Between two nodes the cubic stays near them: no overshoot of a step.
  const calibration_curve step = curve_of([](double y) { return y < -2.6 ? 0.0 : 1.0; });
  for (double y = -4; y <= -1.5; y += 0.05) {
    EXPECT_GT(calibration_curve_at(step, y), -0.1) << y;
    EXPECT_LT(calibration_curve_at(step, y), 1.1) << y;
  }
}

TEST_F(HydrogenCalibration, CaseBCoefficientScalesWithTheConstantsAsAHydrogenLikeRate) {
  neutral();
  // At the reference constants, with F = 1, the specified fit itself.
  for (double T : {10.0, 3000.0, 10000.0, 30000.0})
    EXPECT_TRUE(relatively_near(setup.calibrated_recomb_HydII(T, T), setup.recomb_HydII(T),
                                tolerance::few_roundings))
        << T;
  // alpha -> 1.01 alpha (e by sqrt(1.01)), m_e -> 0.97 m_e: I scales by
  // alpha^2 m_e, the coefficient by alpha^2 / m_e^2 at the same kT / I.
  const double T = 2725.5;
  const double reference = setup.calibrated_recomb_HydII(T, T);
  const run_setup changed = with_constants(1.01, 0.97);
  const double energy = 1.01 * 1.01 * 0.97;
  EXPECT_TRUE(relatively_near(changed.calibrated_recomb_HydII(T * energy, T * energy),
                              reference * 1.01 * 1.01 / (0.97 * 0.97), tolerance::many_roundings));
}

TEST_F(HydrogenCalibration, FactorMultipliesBothHydrogenRatesAndKeepsDetailedBalance) {
  neutral();
  const run_setup calibrated = example_setup_with(
      [](kelvarn::Parameters& p) { p.options.hydrogen = hydrogen_model::calibrated; },
      hydrogen_calibration);
  const double T = 3000;
  const double plain = calibrated.recomb_HydII_fudged(T);
  // ln F = 0.2 over the whole grid.
  for (double& v : hydrogen_calibration.recombination.value) v = 0.2;
  EXPECT_TRUE(relatively_near(calibrated.recomb_HydII_fudged(T), plain * std::exp(0.2),
                              tolerance::few_roundings));
  EXPECT_TRUE(relatively_near(
      calibrated.ion_HydI_fudged(T) / (calibrated.recomb_HydII_fudged(T) * calibrated.g_e(T)),
      std::exp(-calibrated.I2s_HydI / (calibrated.kB * T)), tolerance::regrouped));
}

TEST_F(HydrogenCalibration, LymanAlphaEscapeFactor) {
  // K 3R = k 3R (Lambda / 3R)^p: without a power a plain factor; with one,
  // 3R = Lambda is left as k Lambda whatever p is.
  struct factors_case {
    double k, p, escape, expected;
  };
  const double Lambda = 8.2;
  for (const factors_case& f :
       {factors_case{1.5, 0, 3.0, 4.5}, factors_case{0.8, 0.3, Lambda, 0.8 * Lambda},
        factors_case{1.0, 0.5, 4 * Lambda, 2 * Lambda},
        factors_case{2.0, -1.0, 2 * Lambda, 8 * Lambda}})
    EXPECT_TRUE(relatively_near(calibrated_lyman_alpha_escape(f.escape, Lambda, {f.k, f.p, 1, 1}),
                                f.expected, tolerance::few_roundings))
        << f.k << " " << f.p << " " << f.escape;
}

TEST_F(HydrogenCalibration, LymanAlphaFactorCanBeEvenInLnAlpha) {
  // With only the ln^2 terms, alpha / alpha_0 = 1.05 and 1 / 1.05 give the
  // same factor, exp(a2 ln^2 1.05); so do m_e / m_e0 = 1.1 and 1 / 1.1.
  neutral();
  for (double& v : hydrogen_calibration.lyman_alpha_alpha2.value) v = 30;
  for (double& v : hydrogen_calibration.lyman_alpha_me2.value) v = -20;
  const double T_r = 3000;
  auto factor_at = [&](double alpha_ratio, double me_ratio) {
    // The same kT / I at every set of constants.
    return with_constants(alpha_ratio, me_ratio)
        .calibration_at(T_r * alpha_ratio * alpha_ratio * me_ratio)
        .lyman_alpha;
  };
  const double l = std::log(1.05), m = std::log(1.1);
  EXPECT_TRUE(relatively_near(factor_at(1.05, 1), std::exp(30 * l * l), tolerance::many_roundings));
  EXPECT_TRUE(
      relatively_near(factor_at(1 / 1.05, 1), factor_at(1.05, 1), tolerance::many_roundings));
  EXPECT_TRUE(relatively_near(factor_at(1, 1.1), std::exp(-20 * m * m), tolerance::many_roundings));
  EXPECT_TRUE(relatively_near(factor_at(1, 1 / 1.1), factor_at(1, 1.1), tolerance::many_roundings));
}

TEST_F(HydrogenCalibration, LymanAlphaFactorFollowsTheDensityAsTheConstantsAsk) {
  // ln K carries (d + d_a ln(alpha / alpha_0)) D, D = ln(omega_b h^2 X_M /
  // sqrt(omega_m h^2)) over its reference: the densities in omega h^2 only,
  // their response changed by alpha.
  neutral();
  for (double& v : hydrogen_calibration.lyman_alpha_density.value) v = 0.3;
  for (double& v : hydrogen_calibration.lyman_alpha_alpha_density.value) v = 20;
  const double T_r = 3000;
  // omega_b h^2, Y_p, omega_m h^2 and h.
  auto factor_at = [&](double alpha_ratio, double wb, double Y_p, double wm, double h) {
    return example_setup_with(
               [&](kelvarn::Parameters& p) {
                 p.e = e_ref * std::sqrt(alpha_ratio);
                 p.H0 = 100 * h;
                 p.omega_b = wb / (h * h);
                 p.omega_m = wm / (h * h);
                 p.X_M = 1 - Y_p;
               },
               hydrogen_calibration)
        .calibration_at(T_r)
        .lyman_alpha;
  };
  struct row {
    double alpha_ratio, wb, Y_p, wm, h, expected;
  };
  const double a = std::log(1.05);
  for (const row& r : {
           row{1.05, 0.0224, 0.245, 0.1424, 0.7, 1},  // the reference: D = 0
           row{1, 0.0448, 0.245, 0.1424, 0.6, std::pow(2, 0.3)},
           row{1, 0.0224, 0.245, 0.1424 * 4, 0.8, std::pow(2, -0.3)},
           row{1, 0.0224, 1 - 0.755 / 2, 0.1424, 0.7, std::pow(2, -0.3)},
           row{1.05, 0.0448, 0.245, 0.1424, 0.7, std::exp((0.3 + 20 * a) * std::log(2.0))},
       })
    EXPECT_TRUE(relatively_near(factor_at(r.alpha_ratio, r.wb, r.Y_p, r.wm, r.h), r.expected,
                                tolerance::many_roundings))
        << "alpha ratio " << r.alpha_ratio << ", omega_b h^2 " << r.wb << ", Y_p " << r.Y_p
        << ", omega_m h^2 " << r.wm << ", h " << r.h;
}

TEST_F(HydrogenCalibration, HeatingTermActsOffTheUnheatedTrackOnly) {
  // ln F carries g (T_r / T_m - u): nothing where T_r / T_m is the track
  // u; with the gas hotter (T_r / T_m below u) a lower coefficient for
  // g > 0; the photoionization's (T, T) gets g (1 - u).
  neutral();
  for (double& v : hydrogen_calibration.heating.value) v = 0.05;
  for (double& v : hydrogen_calibration.unheated_track.value) v = 3;
  struct heating_case {
    double T_m, T_r, ln_factor;
  };
  for (const heating_case& c :
       {heating_case{100, 300, 0}, heating_case{300, 300, -0.1},
        heating_case{1000, 100, 0.05 * (0.1 - 3)}, heating_case{50, 200, 0.05}})
    EXPECT_TRUE(relatively_near(setup.calibrated_recomb_HydII(c.T_m, c.T_r),
                                setup.recomb_HydII(c.T_m) * std::exp(c.ln_factor),
                                tolerance::many_roundings))
        << c.T_m << " " << c.T_r;
  // The fitted g ends at 0 on both sides: no term where T_m = T_r (high
  // z), nor below the redshifts it was fitted on.
  const calibration_curve& g = fitted_hydrogen_calibration.heating;
  EXPECT_EQ(g.value[0], 0.0);
  EXPECT_EQ(g.value[g.nodes - 1], 0.0);
}

namespace {

kelvarn::Parameters calibrated_planck() {
  kelvarn::Parameters p = kelvarn::planck2018();
  p.options.hydrogen = kelvarn::hydrogen_model::calibrated;
  p.options.matter_temperature = kelvarn::matter_temperature_model::integrated;
  return p;
}

}  // namespace

TEST(CalibrationDomain, EachQuantityOutsideIsNamedWithItsRange) {
  const calibration_domain& d = fitted_hydrogen_calibration.domain;
  EXPECT_TRUE(outside_calibration(calibrated_planck()).empty());
  struct outside_case {
    const char* file;
    const char* parameter;
    const char* quantity;  // as the message names it
    void (*change)(kelvarn::Parameters&);
  };
  const outside_case cases[] = {
      {"cosm_p.in", "omega_b", "omega_b h^2", [](kelvarn::Parameters& p) { p.omega_b *= 0.5; }},
      {"cosm_p.in", "omega_m", "omega_c h^2", [](kelvarn::Parameters& p) { p.omega_m *= 1.6; }},
      {"cosm_p.in", "H0", "H0",
       [](kelvarn::Parameters& p) {
         // H0 = 100 with omega_b h^2 and omega_c h^2 kept.
         const double r = (p.H0 / 100) * (p.H0 / 100);
         p.omega_b *= r, p.omega_m *= r, p.H0 = 100;
       }},
      {"cosm_p.in", "X_M", "Y_p = 1 - X_M", [](kelvarn::Parameters& p) { p.X_M = 0.6; }},
      {"fund.in", "e", "alpha / alpha_0", [](kelvarn::Parameters& p) { p.e *= std::sqrt(0.9); }},
      {"fund.in", "m_e", "m_e / m_e0", [](kelvarn::Parameters& p) { p.m_e *= 1.2; }},
      {"physics.in", "p_ann", "p_ann", [](kelvarn::Parameters& p) { p.options.p_ann = 1e-26; }},
      {"physics.in", "decay_rate", "decay_rate",
       [](kelvarn::Parameters& p) { p.options.decay_rate = 1e-24; }},
  };
  for (const outside_case& c : cases) {
    kelvarn::Parameters p = calibrated_planck();
    c.change(p);
    const std::vector<kelvarn::Message> messages = outside_calibration(p);
    ASSERT_EQ(messages.size(), 1u) << c.parameter;
    EXPECT_EQ(messages[0].code, kelvarn::Code::outside_calibration);
    EXPECT_EQ(messages[0].file, c.file);
    EXPECT_EQ(messages[0].parameter, c.parameter);
    EXPECT_EQ(messages[0].text.rfind(std::string("outside the calibration: ") + c.quantity, 0), 0u)
        << messages[0].text;
    EXPECT_EQ(messages[0].text.back(), '\n');
    // The three-level atom has no calibration to leave.
    p.options.hydrogen = kelvarn::hydrogen_model::three_level;
    EXPECT_TRUE(outside_calibration(p).empty()) << c.parameter;
  }
  // The range is in the message; the box's edges are inside.
  kelvarn::Parameters p = calibrated_planck();
  p.e = e_ref * std::sqrt(d.alpha_ratio[1] * 1.001);
  EXPECT_NE(outside_calibration(p)[0].text.find("0.95 to 1.05"), std::string::npos)
      << outside_calibration(p)[0].text;
  p.e = e_ref * std::sqrt(d.alpha_ratio[1] * (1 - 1e-12));
  p.options.p_ann = d.p_ann;
  EXPECT_TRUE(outside_calibration(p).empty());
}
