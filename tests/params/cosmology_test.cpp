// The cosmological background derived from "cosm_p.in".
#include "params/cosmology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "param_files.h"
#include "params/constants.h"
#include "params/run_parameters.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

class cosmology_fixture : public parameter_files_fixture {
 protected:
  // The background derived from the parameters read last (load_cosmology).
  std::unique_ptr<const run_parameters> run;

  void set_reference_constants() {
    FILE* stream = text_stream(
        "G = 6.67428e-8\nh = 1.054571628e-27\nc = 2.99792458e10\nm_e = 9.10938215e-28\n"
        "m_p = 1.672621637e-24\ne = 4.80320427e-10\nkB = 1.3806504e-16\n");
    ASSERT_NE(stream, nullptr);
    read_fund_values(stream);
    fclose(stream);
    ASSERT_EQ(check_fund_const(), 0);
  }

  std::string cosmology_file(double H0_value, double omega_m_value, double omega_lambda_value,
                             int nu, double omega_b_value, double X_M_value, double T0_value) {
    char text[512];
    snprintf(text, sizeof text,
             "H0 = %.17g\nomega_m = %.17g\nomega_lambda = %.17g\nnu_number = %d\n"
             "omega_b = %.17g\nX_M = %.17g\nT0 = %.17g\n",
             H0_value, omega_m_value, omega_lambda_value, nu, omega_b_value, X_M_value, T0_value);
    return text;
  }

  // Writes cosm_p.in into the working directory and runs its reader.
  void load_cosmology(const std::string& text) {
    write_file(".", "cosm_p.in", text);
    std::string out;
    int result = 1;
    out = stdout_of([&] { result = init_cosmological_const(); });
    ASSERT_EQ(result, 0) << out;
    ASSERT_EQ(out, "");
    run.reset(new run_parameters(parameters));
  }
};

class Cosmology : public cosmology_fixture {};
// The functions of a background, on one of the test's own.
class Background : public ::testing::Test, public cosmology_data {};

TEST_F(Cosmology, HubbleConstantIsConvertedToInverseSeconds) {
  set_reference_constants();
  in_scratch_dir dir("h0");
  load_cosmology(cosmology_file(100, 0.3, 0.7, 3, 0.05, 0.75, 2.7255));
  EXPECT_DOUBLE_EQ(run->H0_per_s, 3.2407765e-18);
}

TEST_F(Cosmology, PureHydrogenHasOneElectronPerNucleus) {
  set_reference_constants();
  in_scratch_dir dir("hydrogen");
  load_cosmology(cosmology_file(67.36, 0.3153, 0.6847, 3, 0.0493, 1, 2.7255));
  EXPECT_EQ(run->Y_N, 0);
  EXPECT_EQ(run->X_N, 1);
  EXPECT_EQ(run->delta_el, 1);
  EXPECT_GT(run->N0_b, 0);
  EXPECT_EQ(run->N0_H, run->N0_b);
  EXPECT_EQ(run->N0_nuclear, run->N0_b);
  EXPECT_EQ(run->N0_e, run->N0_b);
}

TEST_F(Cosmology, ElementSharesDensitiesAndRadiation) {
  set_reference_constants();
  in_scratch_dir dir("shares");
  const double h100 = 0.6736;
  load_cosmology(cosmology_file(100 * h100, 0.3153, 0.6847, 3, 0.0493, 0.75, 2.7255));
  // X_M = 0.75: 0.25 / (3.9715 * 0.75) = 0.0839313... helium nuclei per
  // hydrogen nucleus.
  // Absolute: shares of 1.
  EXPECT_NEAR(run->Y_N, 0.0774323434898757, tolerance::few_roundings);
  EXPECT_NEAR(run->X_N, 0.9225676565101243, tolerance::few_roundings);
  EXPECT_TRUE(
      relatively_near(run->delta_el * (run->X_N + 2 * run->Y_N), 1, tolerance::few_roundings));
  EXPECT_TRUE(
      relatively_near(run->N0_e * run->delta_el, run->N0_nuclear, tolerance::few_roundings));
  EXPECT_TRUE(relatively_near(run->N0_H, run->X_N * run->N0_nuclear, tolerance::few_roundings));
  // Critical density 1.87847e-29 h^2 g cm^-3, to the six digits given.
  constexpr double six_digits = 1e-4;
  EXPECT_TRUE(relatively_near(run->ro_crit, 1.87847e-29 * h100 * h100, six_digits));
  EXPECT_TRUE(
      relatively_near(run->N0_b * run->mH, 0.0493 * run->ro_crit, tolerance::few_roundings));
  // Photons of 2.7255 K: omega_gamma h^2 = 2.473e-5, to the four digits
  // given; three neutrino species add 3 (7/8) (4/11)^(4/3) = 0.68132 of that.
  constexpr double four_digits = 1e-3;
  EXPECT_TRUE(relatively_near(run->omega_gamma * h100 * h100, 2.473e-5, four_digits));
  EXPECT_TRUE(relatively_near(run->omega_nu_rel / run->omega_gamma, 0.681321952980717,
                              tolerance::many_roundings));
  // Absolute: a difference of density parameters of order 1.
  EXPECT_NEAR(run->omega_k, -(run->omega_gamma + run->omega_nu_rel), tolerance::few_roundings);
}

TEST_F(Cosmology, FlatModelHasNoCurvatureAndExpandsAtH0Today) {
  set_reference_constants();
  in_scratch_dir dir("flat");
  load_cosmology(cosmology_file(67.36, 0.3153, 0.6847, 3, 0.0493, 0.7547, 2.7255));
  const double radiation = run->omega_gamma + run->omega_nu_rel;
  load_cosmology(cosmology_file(67.36, 0.3153, 1 - 0.3153 - radiation, 3, 0.0493, 0.7547, 2.7255));
  EXPECT_NEAR(run->omega_k, 0, tolerance::few_roundings);  // absolute, as above
  EXPECT_TRUE(relatively_near(run->H(0), run->H0_per_s, tolerance::few_roundings));
  // Deep in the radiation era H grows as (1+z)^2: at 1 + z = 1e12 matter
  // adds a relative (omega_m / radiation) / (1 + z) / 2 ~ 2e-9 to it.
  const double a = 1e12;
  constexpr double matter_left = 1e-6;
  EXPECT_TRUE(
      relatively_near(run->H(a - 1) / (a * a), run->H0_per_s * std::sqrt(radiation), matter_left));
}

TEST_F(Background, SmallFunctions) {
  T0 = 2.7255;
  N0_nuclear = 0.25;
  N0_e = 0.375;
  EXPECT_EQ(T_br(0), T0);
  EXPECT_DOUBLE_EQ(T_br(1099), 1100 * 2.7255);
  EXPECT_EQ(N_nuclear(1), 2.0);
  EXPECT_EQ(N_e_tot(3), 24.0);
  EXPECT_EQ(redshift(0), 0);
  // exp of a rounded logarithm: the logarithm's last unit (about 1e-15 of 7)
  // times 1101.
  constexpr double log_round_trip = 1e-9;  // absolute
  EXPECT_NEAR(redshift(std::log(1101.0)), 1100, log_round_trip);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct step_case {
    double x, value;
  };
  for (const step_case& test :
       {step_case{0, 1}, step_case{-0.0, 1}, step_case{1e-300, 1}, step_case{-1e-300, 0},
        step_case{-5, 0}, step_case{inf, 1}, step_case{-inf, 0}, step_case{nan, 0}}) {
    SCOPED_TRACE(test.x);
    EXPECT_EQ(Hav(test.x), test.value);
  }
}
