#include "network/rate_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "atomic/escape_rates.h"
#include "atomic/level_data.h"
#include "network/reaction_rates.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/physics_options.h"
#include "plasma/components.h"
#include "support/fixtures.h"
#include "support/tolerances.h"
#include "transfer/feedback.h"
#include "transfer/helium_line_escape.h"

namespace {

// Flat positions 5*source + destination of the six transitions, with the
// species numbered H I 0, H II 1, He I 2, He II 3, He III 4.
constexpr int HeIII_to_HeII = 23, HeII_to_HeIII = 19, HeII_to_HeI = 17, HeI_to_HeII = 13,
              HydII_to_HydI = 5, HydI_to_HydII = 1;
constexpr int transitions[] = {HeIII_to_HeII, HeII_to_HeIII, HeII_to_HeI,
                               HeI_to_HeII,   HydII_to_HydI, HydI_to_HydII};

bool is_transition(int position) {
  for (int t : transitions)
    if (t == position) return true;
  return false;
}

double cube(double x) { return x * x * x; }

// The elements against the test's own grouping of their factors.
void expect_relatively_near(double actual, double expected, const char* what) {
  EXPECT_TRUE(relatively_near(actual, expected, tolerance::regrouped)) << what;
}

// A step in the middle of helium and at the start of hydrogen
// recombination, with matter at the radiation temperature.
class RateMatrix : public run_fixture {
 public:
  explicit RateMatrix(const kelvarn::Parameters& parameters = example_parameters())
      : run_fixture(parameters) {}

 protected:
  void SetUp() override { set_step(1800, 0.02, 3e-3, 0.9, 0.92); }

  // Sets z, z_ one step above, the fractions of H I, He I (the rest of the
  // helium as He II), the electron fractions at both ends, and the rates.
  void set_step(double redshift, double x_HydI, double x_HeI, double x_e, double x_e_) {
    z = redshift;
    z_ = (1 + z) * 1.001 - 1;
    T_matter_var = setup.T0 * (1 + z);
    T_matter_var_ = setup.T0 * (1 + z_);
    HydI.x = x_HydI;
    HydII.x = setup.X_N - x_HydI;
    HeI.x = x_HeI;
    HeII.x = setup.Y_N - x_HeI;
    HeIII.x = 0;
    El.x = x_e;
    El.x_ = x_e_;
    Hydrogen_FeedBack_Correction_var = 1;
    Init_reaction_rates();
  }
};

// The example with the hydrogen atom of the test's parameter.
kelvarn::Parameters example_with_atom(hydrogen_model atom) {
  kelvarn::Parameters p = example_parameters();
  p.options.hydrogen = atom;
  return p;
}

class RateMatrixOfEachAtom : public RateMatrix,
                             public ::testing::WithParamInterface<hydrogen_model> {
 public:
  RateMatrixOfEachAtom() : RateMatrix(example_with_atom(GetParam())) {}
};

}  // namespace

// Only the six transitions between neighbouring ionization states are
// written, at row = source, column = destination.
TEST_F(RateMatrix, OnlyTheSixTransitionsAreWritten) {
  for (double redshift : {6000.0, 1800.0, 900.0}) {
    set_step(redshift, 0.02, 3e-3, 0.9, 0.92);
    compute_matrix(0);
    for (int position = 0; position < n_species * n_species; ++position) {
      if (is_transition(position)) {
        EXPECT_GT(matrix[position], 0) << "z = " << redshift << " position " << position;
        EXPECT_GT(matrix_[position], 0) << "z = " << redshift << " position " << position;
      } else {
        EXPECT_EQ(matrix[position], 0.0) << "z = " << redshift << " position " << position;
        EXPECT_EQ(matrix_[position], 0.0) << "z = " << redshift << " position " << position;
      }
    }
  }
}

// Without photoionization every atom reaching the first excited level goes
// on to the ground state, and recombination runs at n_e times its
// coefficient, with the electron fraction of its own end of the step.
TEST_F(RateMatrix, WithoutPhotoionizationNothingIsInhibited) {
  ion_HeII_var = ion_HeI_var = ion_orto_HeI_var = ion_HydI_var = 0;
  ion_HeII_var_ = ion_HeI_var_ = ion_orto_HeI_var_ = ion_HydI_var_ = 0;
  compute_matrix(0);

  EXPECT_EQ(CHeIII, 1.0);
  EXPECT_EQ(CHeII, 1.0);
  EXPECT_EQ(CHeII_orto, 1.0);
  EXPECT_EQ(CHydII, 1.0);

  const struct {
    const char* end;
    const double* rates;
    double n_e, recomb_HeIII, recomb_HeI, recomb_HydII;
  } ends[] = {
      {"z", matrix, 0.9 * setup.N0_e * cube(1 + z), recomb_HeIII_var,
       recomb_orto_HeII_var + recomb_HeII_var, recomb_HydII_var},
      {"z_", matrix_, 0.92 * setup.N0_e * cube(1 + z_), recomb_HeIII_var_,
       recomb_orto_HeII_var_ + recomb_HeII_var_, recomb_HydII_var_},
  };
  for (const auto& end : ends) {
    expect_relatively_near(end.rates[HeIII_to_HeII], end.n_e * end.recomb_HeIII, end.end);
    expect_relatively_near(end.rates[HeII_to_HeI], end.n_e * end.recomb_HeI, end.end);
    expect_relatively_near(end.rates[HydII_to_HydI], end.n_e * end.recomb_HydII, end.end);
    EXPECT_EQ(end.rates[HeII_to_HeIII], 0.0) << end.end;
    EXPECT_EQ(end.rates[HeI_to_HeII], 0.0) << end.end;
    EXPECT_EQ(end.rates[HydI_to_HydII], 0.0) << end.end;
  }
}

// Each coefficient is K / (K + photoionization), K being the rate from the
// excited level to the ground state: with photoionization set equal to K it
// is one half. K adds the resonance escape (times 3 for the 2p population
// and, for He I, the Boltzmann factor of the 2p-2s gap) to the two-photon
// decay; the feedback correction multiplies the Lyman-alpha escape only.
TEST_F(RateMatrix, EachCoefficientIsHalfWhenPhotoionizationMatchesDeexcitation) {
  Hydrogen_FeedBack_Correction_var = 1.7;
  const double kT = setup.kB * setup.T0 * (1 + z);
  const double x_HydI = HydI.x, x_HeI = HeI.x, x_HeII = HeII.x;
  const double K_HeIII = 3 * setup.A_r_heliumII(z, x_HeII) + setup.A_2s1sHeII;
  const double K_singlet =
      std::exp(-setup.E_2p2sHeI / kT) * 3 *
          (setup.A_r_para_heliumI(z, x_HeI) + A_H_para_heliumI(z, x_HeI, x_HydI, setup)) +
      setup.A_2s1sHeI;
  const double K_triplet =
      std::exp(-setup.E_2p2sHeI_orto / kT) * 3 *
      (setup.A_r_ortho_heliumI(z, x_HeI, x_HydI) + A_H_ortho_heliumI(z, x_HeI, x_HydI, setup));
  const double K_HydII = 3 * 1.7 * setup.A_r_hydrogen(z, x_HydI) + setup.A_2s1sHydI;
  ion_HeII_var = K_HeIII;
  ion_HeI_var = K_singlet;
  ion_orto_HeI_var = K_triplet;
  ion_HydI_var = K_HydII;
  compute_matrix(0);

  for (double C : {CHeIII, CHeII, CHeII_orto, CHydII})
    EXPECT_TRUE(relatively_near(C, 0.5, tolerance::many_roundings));

  // Photoionization from 2s, counted per ground-state atom: He II from n = 2
  // lies 3 I above the ground state, H I from n = 2 0.75 I; the 2^3S level
  // has three times the weight of the ground state.
  expect_relatively_near(matrix[HeII_to_HeIII], std::exp(-3 * setup.I / kT) * 0.5 * K_HeIII,
                         "He II");
  expect_relatively_near(
      matrix[HeI_to_HeII],
      std::exp(-(setup.I1_HeI - setup.I2s_HeI) / kT) * 0.5 * K_singlet +
          3 * std::exp(-(setup.I1_HeI - setup.I2s_orto_HeI) / kT) * 0.5 * K_triplet,
      "He I");
  expect_relatively_near(matrix[HydI_to_HydII], std::exp(-0.75 * setup.I / kT) * 0.5 * K_HydII,
                         "H I");
}

// The previous-step matrix uses only the saved coefficients, the previous
// electron fraction and the rates at z_: poisoning every current input
// leaves it intact.
TEST_F(RateMatrix, PreviousStepMatrixUsesOnlySavedValues) {
  CHeIII_ = 0.5;
  CHeII_ = 0.25;
  CHeII_orto_ = 0.125;
  CHydII_ = 0.75;
  recomb_HeIII_var_ = 3e-12;
  ion_HeII_var_ = 2e3;
  recomb_HeII_var_ = 5e-13;
  ion_HeI_var_ = 7e4;
  recomb_orto_HeII_var_ = 1.5e-12;
  ion_orto_HeI_var_ = 4e4;
  recomb_HydII_var_ = 2.5e-13;
  ion_HydI_var_ = 6e5;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  El.x = nan;
  recomb_HeIII_var = ion_HeII_var = recomb_HeII_var = ion_HeI_var = nan;
  recomb_orto_HeII_var = ion_orto_HeI_var = recomb_HydII_var = ion_HydI_var = nan;
  compute_matrix(0);

  const double n_e = 0.92 * setup.N0_e * cube(1 + z_);
  const double kT = setup.kB * setup.T0 * (1 + z_);
  expect_relatively_near(matrix_[HeIII_to_HeII], 0.5 * n_e * 3e-12, "He III -> He II");
  expect_relatively_near(matrix_[HeII_to_HeIII], std::exp(-3 * setup.I / kT) * 0.5 * 2e3,
                         "He II -> He III");
  expect_relatively_near(matrix_[HeII_to_HeI], n_e * (0.125 * 1.5e-12 + 0.25 * 5e-13),
                         "He II -> He I");
  expect_relatively_near(matrix_[HeI_to_HeII],
                         std::exp(-(setup.I1_HeI - setup.I2s_HeI) / kT) * 0.25 * 7e4 +
                             3 * std::exp(-(setup.I1_HeI - setup.I2s_orto_HeI) / kT) * 0.125 * 4e4,
                         "He I -> He II");
  expect_relatively_near(matrix_[HydII_to_HydI], 0.75 * n_e * 2.5e-13, "H II -> H I");
  expect_relatively_near(matrix_[HydI_to_HydII], std::exp(-0.75 * setup.I / kT) * 0.75 * 6e5,
                         "H I -> H II");
}

// From the fully ionized start down to the present, every coefficient is a
// share in [0, 1] and every element finite. Below z ~ 5.5 the triplet
// escape term and its photoionization rate both underflow to 0, and the
// triplet coefficient takes its limit 1.
TEST_F(RateMatrix, CoefficientsAreSharesThroughoutTheHistory) {
  const struct {
    double z, x_HydI, x_HeI, x_e;
  } states[] = {
      {7000, 0, 0, 1},
      {5000, 0, 1e-6, 0.93},
      {2000, 1e-3, 0.07, 0.86},
      {1100, 0.4, setup.Y_N, 0.5},
      {200, 0.75, setup.Y_N, 2e-4},
      {20, 0.76, setup.Y_N, 2e-4},
      {3, setup.X_N - 1e-4, setup.Y_N, 1e-4},
  };
  for (const auto& s : states) {
    set_step(s.z, s.x_HydI, s.x_HeI, s.x_e, s.x_e);
    compute_matrix(0);
    for (double C : {CHeIII, CHeII, CHeII_orto, CHydII}) {
      EXPECT_GE(C, 0) << "z = " << s.z;
      EXPECT_LE(C, 1) << "z = " << s.z;
    }
    for (int position = 0; position < n_species * n_species; ++position) {
      EXPECT_TRUE(std::isfinite(matrix[position])) << "z = " << s.z << " position " << position;
      EXPECT_TRUE(std::isfinite(matrix_[position])) << "z = " << s.z << " position " << position;
    }
  }
  ASSERT_EQ(ion_orto_HeI_var, 0.0) << "the triplet photoionization should underflow at z = 3";
  EXPECT_EQ(CHeII_orto, 1.0);

  // The limit applies only when both vanish: escape 0 against any
  // photoionization leaves nothing to reach the ground state.
  ion_orto_HeI_var = 1e-300;
  compute_matrix(0);
  EXPECT_EQ(CHeII_orto, 0.0);
}

// The pass index does not enter the matrices.
TEST_F(RateMatrix, PassIndexDoesNotMatter) {
  compute_matrix(0);
  double first[n_species * n_species], first_[n_species * n_species];
  std::memcpy(first, matrix, sizeof matrix);
  std::memcpy(first_, matrix_, sizeof matrix_);
  const double coefficients[] = {CHeIII, CHeII, CHeII_orto, CHydII};
  compute_matrix(1);
  EXPECT_EQ(std::memcmp(first, matrix, sizeof matrix), 0);
  EXPECT_EQ(std::memcmp(first_, matrix_, sizeof matrix_), 0);
  const double again[] = {CHeIII, CHeII, CHeII_orto, CHydII};
  EXPECT_EQ(std::memcmp(coefficients, again, sizeof again), 0);
}

// The march prepares a step once and rebuilds only the current matrix while
// the abundances iterate; each iteration must give exactly what a full
// evaluation at those abundances gives, also where the He I fraction stays
// as it was: within a step, while the H I fraction changes, and from the
// last iteration of one step to the first of the next. The march calls the
// functions of its pass's hydrogen atom, the full evaluation those of the
// run's option: both atoms.
TEST_P(RateMatrixOfEachAtom, IterationsOfAPreparedStepMatchFullEvaluation) {
  struct iteration {
    double z, x_HydI, x_HeI, x_e;
  };
  // Without neutral hydrogen the He I lines' own escape decides their
  // coefficients.
  const iteration iterations[] = {{1800, 0.02, 3e-3, 0.9},  {1800, 0.05, 1e-2, 0.88},
                                  {1800, 0.03, 1e-2, 0.88}, {1800, 0.5, 0.07, 0.4},
                                  {1800, 0, 0, 1},          {1800, 0, 3e-3, 0.9},
                                  {1700, 0, 3e-3, 0.9},     {1700, 1e-6, 3e-3, 0.85}};
  struct result {
    double matrix[n_species * n_species], matrix_[n_species * n_species], coefficients[4];
  };
  const auto set_abundances = [this](const iteration& it) {
    HydI.x = it.x_HydI;
    HydII.x = setup.X_N - it.x_HydI;
    HeI.x = it.x_HeI;
    HeII.x = setup.Y_N - it.x_HeI;
    El.x = it.x_e;
    T_matter_var = 0.97 * setup.T0 * (1 + z);
  };
  const auto current = [this] {
    result r;
    std::memcpy(r.matrix, matrix, sizeof matrix);
    std::memcpy(r.matrix_, matrix_, sizeof matrix_);
    const double coefficients[] = {CHeIII, CHeII, CHeII_orto, CHydII};
    std::memcpy(r.coefficients, coefficients, sizeof coefficients);
    return r;
  };
  struct atom_functions {
    hydrogen_model atom;
    void (network_layer::*prepare_step)(double H_z);
    void (network_layer::*iteration_rates)();
    void (network_layer::*current_matrix)();
  };
  const atom_functions atoms[] = {
      {hydrogen_model::three_level,
       &network_layer::prepare_matrix_step_for<hydrogen_model::three_level>,
       &network_layer::iteration_reaction_rates_for<hydrogen_model::three_level>,
       &network_layer::compute_current_matrix_for<hydrogen_model::three_level>},
      {hydrogen_model::calibrated,
       &network_layer::prepare_matrix_step_for<hydrogen_model::calibrated>,
       &network_layer::iteration_reaction_rates_for<hydrogen_model::calibrated>,
       &network_layer::compute_current_matrix_for<hydrogen_model::calibrated>}};
  for (const atom_functions& a : atoms) {
    if (a.atom != GetParam()) continue;
    // The march: a step prepared once for its iterations.
    std::vector<result> iterated;
    reset_rate_matrices();
    reset_reaction_rates();
    prepare_matrix_run();
    for (const iteration& it : iterations) {
      if (iterated.empty() || it.z != z) {
        set_step(it.z, it.x_HydI, it.x_HeI, it.x_e, 0.92);
        (this->*a.prepare_step)(setup.H(z));
      }
      set_abundances(it);
      (this->*a.iteration_rates)();
      (this->*a.current_matrix)();
      iterated.push_back(current());
    }
    // The full evaluations at the same states, each from the state of
    // program start: nothing kept from the march or from each other.
    for (size_t k = 0; k < iterated.size(); ++k) {
      SCOPED_TRACE(k);
      set_step(iterations[k].z, iterations[k].x_HydI, iterations[k].x_HeI, iterations[k].x_e, 0.92);
      set_abundances(iterations[k]);
      reset_rate_matrices();
      Init_reaction_rates();
      compute_matrix(0);
      const result full = current();
      EXPECT_EQ(std::memcmp(iterated[k].matrix, full.matrix, sizeof full.matrix), 0);
      EXPECT_EQ(std::memcmp(iterated[k].matrix_, full.matrix_, sizeof full.matrix_), 0);
      EXPECT_EQ(std::memcmp(iterated[k].coefficients, full.coefficients, sizeof full.coefficients),
                0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Atoms, RateMatrixOfEachAtom,
                         ::testing::Values(hydrogen_model::three_level, hydrogen_model::calibrated),
                         [](const ::testing::TestParamInfo<hydrogen_model>& info) {
                           return info.param == hydrogen_model::calibrated ? "calibrated"
                                                                           : "three_level";
                         });

TEST_F(RateMatrix, SavingTheInhibitionCoefficientsCopiesAllFour) {
  CHeIII = 0.1;
  CHeII = 0.2;
  CHeII_orto = 0.3;
  CHydII = 0.4;
  Save_Inhibition_Coefficients();
  EXPECT_EQ(CHeIII_, 0.1);
  EXPECT_EQ(CHeII_, 0.2);
  EXPECT_EQ(CHeII_orto_, 0.3);
  EXPECT_EQ(CHydII_, 0.4);
}
