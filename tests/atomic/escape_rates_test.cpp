#include "atomic/escape_rates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "atomic/level_data.h"
#include "planck_example.h"
#include "support/fixtures.h"

class AtomicEscapeRates : public PlanckExample {};

TEST_F(AtomicEscapeRates, OpticallyThickLymanAlpha) {
  // 8 pi H / (3 lambda^3 x N_nuclear), by hand at z = 1100 with half the
  // nuclei neutral hydrogen.
  const double hydrogen = setup.A_r_hydrogen(1100, 0.5);
  EXPECT_TRUE(relatively_near(hydrogen, 1.7537721937655117, tolerance::hand_value));
  EXPECT_TRUE(
      relatively_near(setup.A_r_hydrogen(1100, 0.25), 2 * hydrogen, tolerance::few_roundings));
  // The He II line is 4 times shorter: 64 times the rate.
  EXPECT_TRUE(
      relatively_near(setup.A_r_heliumII(1100, 0.5), 64 * hydrogen, tolerance::many_roundings));
}

TEST_F(AtomicEscapeRates, EmptyLowerLevel) {
  // Hydrogen-like lines: the rate of an empty lower level is 1e128 times that
  // of a full one, large but finite.
  struct line {
    const char* name;
    double (run_setup::*rate)(double, double) const;
  };
  for (const line& l :
       std::vector<line>{{"H", &run_setup::A_r_hydrogen}, {"He II", &run_setup::A_r_heliumII}}) {
    EXPECT_TRUE(std::isfinite((setup.*l.rate)(1500, 0))) << l.name;
    EXPECT_TRUE(relatively_near((setup.*l.rate)(1500, 0), 1e128 * (setup.*l.rate)(1500, 1),
                                tolerance::many_roundings))
        << l.name;
  }
  // He I lines are optically thin then and 1 - exp(-A/R) rounds to 0.
  EXPECT_EQ(setup.A_r_para_heliumI(1500, 0), 0);
  EXPECT_EQ(setup.A_r_ortho_heliumI(1500, 0, 0), 0);
  EXPECT_EQ(setup.A_r_ortho_heliumI(1500, 0, 0.5), 0);
}

TEST_F(AtomicEscapeRates, SingletHeliumLineFromThickToThin) {
  const double z = 2000;
  // Thick-line rate R for a helium fraction of 1, by hand.
  const double R1 = 3.5276711123496477;
  const double A = 1.799e9;
  // Optical depth A / R = 5e8: the rate is R.
  EXPECT_TRUE(relatively_near(setup.A_r_para_heliumI(z, 1), R1, tolerance::hand_value));
  // Optical depth 1: A (1 - 1/e).
  EXPECT_TRUE(relatively_near(setup.A_r_para_heliumI(z, R1 / A), A * (1 - std::exp(-1.0)),
                              tolerance::hand_value));
  // Optical depth 5e-12: every photon escapes, the rate is A. 1 - exp(-tau)
  // keeps only the digits of tau beyond the 16 of exp(-tau) ~ 1: about 4.
  constexpr double one_minus_exp_of_tiny = 1e-4;
  EXPECT_TRUE(relatively_near(setup.A_r_para_heliumI(z, 1e-20), A, one_minus_exp_of_tiny));
}

TEST_F(AtomicEscapeRates, TripletHeliumLineLosesPhotonsToHydrogenContinuum) {
  // R_t (1 - exp(-A/R_t)) (1 + k_H/k_He)^-2, by hand; with no neutral
  // hydrogen nothing is absorbed.
  struct value {
    double z, x_HeI, x_HydI, expected;
  };
  for (const value& v : std::vector<value>{{2000, 0.08, 0, 13.959328489004822},
                                           {2000, 0.08, 1e-3, 0.43346996286877166},
                                           {1800, 1e-3, 0.5, 1.8387691700830797e-9}})
    EXPECT_TRUE(relatively_near(setup.A_r_ortho_heliumI(v.z, v.x_HeI, v.x_HydI), v.expected,
                                tolerance::hand_value_cancelling))
        << "z = " << v.z << ", x_HeI = " << v.x_HeI << ", x_HydI = " << v.x_HydI;
}

TEST_F(AtomicEscapeRates, HeliumLevelWidths) {
  // Today the radiation (2.7 K) neither stimulates nor excites: the widths are
  // the spontaneous decay rates. The intercombination line is not counted.
  EXPECT_DOUBLE_EQ(setup.Gamma_HeI_para_2p(0), 1.799e9 + 1.976e6);
  EXPECT_DOUBLE_EQ(setup.Gamma_HeI_orto_2p(0), 1.022e7);
  // At z = 3000 (8179 K) stimulated emission and absorption to n = 3...5
  // add to them; by hand.
  EXPECT_TRUE(relatively_near(setup.Gamma_HeI_para_2p(3000), 1811301514.8038029,
                              tolerance::hand_value_short));
  EXPECT_TRUE(relatively_near(setup.Gamma_HeI_orto_2p(3000), 18897026.974765875,
                              tolerance::hand_value_short));
}
