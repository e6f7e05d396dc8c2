// The implicit abundance update over one step of ln(1+z).
#include "plasma/abundance.h"

#include <gtest/gtest.h>

#include <vector>

#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/run_control.h"
#include "plasma/components.h"
#include "support/fixtures.h"

// A matter-only background without radiation whose H0 is 1 s^-1 (to a
// rounding), and a step of 0.5 in ln(1+z).
kelvarn::Parameters matter_only() {
  kelvarn::Parameters p = example_parameters();
  p.H0 = 1 / 3.2407765e-20;  // km s^-1 Mpc^-1 for 1 s^-1
  p.omega_m = 1;
  p.omega_lambda = 0;
  p.T0 = 0;
  p.D_ln_1_plus_z = 0.5;
  return p;
}

class abundance_fixture : public run_fixture {
 public:
  abundance_fixture() : run_fixture(matter_only()) {}

  const std::vector<comp_of_plasm*> chain = {&HydI, &HydII, &HeI, &HeII, &HeIII};

  // The rate matrices at z and z_, row = source, column = destination.
  double matrix[n_species * n_species], matrix_[n_species * n_species];

  // With the matter-only background H(z) = (1+z)^1.5: the step from z_ = 8
  // to z = 3 has H(z_) = 27 and H(z) = 8, and a step of 0.5 in ln(1+z).
  void set_step() {
    ASSERT_EQ(setup.omega_k, 0);
    ASSERT_EQ(setup.omega_gamma + setup.omega_nu_rel, 0);
    z_ = 8;
    z = 3;
    for (int k = 0; k < n_species * n_species; ++k) matrix[k] = matrix_[k] = 0;
  }

  void set_abundances(const std::vector<double>& current, const std::vector<double>& previous) {
    for (size_t k = 0; k < chain.size(); ++k) {
      chain[k]->x = current[k];
      chain[k]->x_ = previous[k];
    }
  }
};

class Abundance : public abundance_fixture {};

TEST_F(Abundance, WithoutRatesTheAbundancesKeepTheirPreviousValues) {
  set_step();
  const std::vector<double> previous = {0.3, 0.62, 0.01, 0.03, 0.04};
  set_abundances({0.35, 0.57, 0.02, 0.035, 0.025}, previous);
  abundances(first_comp, matrix, matrix_);
  for (size_t k = 0; k < chain.size(); ++k) EXPECT_DOUBLE_EQ(chain[k]->x, previous[k]) << k;
  EXPECT_DOUBLE_EQ(El.x, (0.62 + 0.03 + 2 * 0.04) * setup.delta_el);
}

TEST_F(Abundance, SweepSolvesEachSpeciesWithTheLatestValuesOfTheOthers) {
  set_step();
  // Row = source, column = destination.
  matrix[n_species * 1 + 0] = 0.4;   // HydII -> HydI
  matrix[n_species * 0 + 1] = 0.2;   // HydI -> HydII
  matrix[n_species * 4 + 3] = 0.3;   // HeIII -> HeII
  matrix[n_species * 3 + 2] = 0.25;  // HeII -> HeI
  matrix[n_species * 2 + 3] = 0.05;  // HeI -> HeII
  matrix_[n_species * 1 + 0] = 0.6;
  matrix_[n_species * 0 + 1] = 0.1;
  matrix_[n_species * 4 + 3] = 0.5;
  matrix_[n_species * 3 + 4] = 0.02;
  matrix_[n_species * 3 + 2] = 0.15;
  set_abundances({0.35, 0.57, 0.02, 0.035, 0.025}, {0.3, 0.62, 0.01, 0.03, 0.04});
  abundances(first_comp, matrix, matrix_);
  // Exact solutions of the step equations, each species in chain order taking
  // the already updated values of the species before it.
  EXPECT_DOUBLE_EQ(HydI.x, 7447.0 / 24150);
  EXPECT_DOUBLE_EQ(HydII.x, 2390891.0 / 3912300);
  EXPECT_DOUBLE_EQ(HeI.x, 3961.0 / 384600);
  EXPECT_DOUBLE_EQ(HeII.x, 336596839.0 / 11163015000);
  EXPECT_DOUBLE_EQ(HeIII.x, 43006.0 / 1090125);
  EXPECT_DOUBLE_EQ(El.x, (HydII.x + HeII.x + 2 * HeIII.x) * setup.delta_el);
  // The previous-step values are not touched.
  EXPECT_EQ(HydI.x_, 0.3);
  EXPECT_EQ(HeIII.x_, 0.04);
}

TEST_F(Abundance, FullyIonizedMatterHasAnElectronFractionOfOne) {
  set_step();
  set_abundances({0, setup.X_N, 0, 0, setup.Y_N}, {0, setup.X_N, 0, 0, setup.Y_N});
  abundances(first_comp, matrix, matrix_);
  EXPECT_DOUBLE_EQ(El.x, 1);
  set_abundances({0, setup.X_N, 0, setup.Y_N, 0}, {0, setup.X_N, 0, setup.Y_N, 0});
  abundances(first_comp, matrix, matrix_);
  EXPECT_DOUBLE_EQ(El.x, (setup.X_N + setup.Y_N) / (setup.X_N + 2 * setup.Y_N));
}
