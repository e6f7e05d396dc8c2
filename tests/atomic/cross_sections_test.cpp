#include "atomic/cross_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "atomic/level_data.h"
#include "params/constants.h"
#include "planck_example.h"
#include "support/fixtures.h"

class AtomicCrossSections : public PlanckExample {};

TEST_F(AtomicCrossSections, GauntFactorOfJohnsonsFit) {
  // g0 + g1 x + g2 x^2 with x = (threshold of level n) / nu, by hand.
  struct value {
    double n, nu_over_freq1, expected;
  };
  for (const value& v : std::vector<value>{{1, 1, 1.133 - 0.4059 + 0.07014},
                                           {1, 2, 1.133 - 0.4059 / 2 + 0.07014 / 4},
                                           {2, 0.25, 1.0785 - 0.2319 + 0.02947},
                                           {3, 1.0 / 9, 0.90747037037037037},  // u = 1/3, x = 1
                                           {4, 1, 1.035498858642578125},       // u = 1/4, x = 1/16
                                           {2.5, 1, 0},  // no fit between n = 2 and n = 3
                                           {0.5, 1, 0},
                                           {2.5, 1e-3, 0}})
    EXPECT_NEAR(setup.gaunt_ion(v.n, v.nu_over_freq1 * setup.freq1), v.expected,
                tolerance::many_roundings)
        << "n = " << v.n << ", nu = " << v.nu_over_freq1 << " freq1";
}

TEST_F(AtomicCrossSections, PhotoionizationSetsInAtTheThreshold) {
  // Ground state at threshold: Kramers' 7.920e-18 cm^2 times the Gaunt factor
  // 0.79724, by hand from the constants of the example.
  const double sigma_1 = setup.hydrogen_ion_crs_sctn(1, setup.freq1);
  EXPECT_TRUE(relatively_near(sigma_1, 6.3141371907281150e-18, tolerance::hand_value));
  // Twice the threshold frequency: nu^-3 and a Gaunt factor of 0.947585.
  EXPECT_TRUE(relatively_near(setup.hydrogen_ion_crs_sctn(1, 2 * setup.freq1),
                              9.3810861376061488e-19, tolerance::hand_value));

  // Nothing below the threshold of the level; the threshold itself counts.
  EXPECT_EQ(setup.hydrogen_ion_crs_sctn(1, std::nextafter(setup.freq1, 0.0)), 0);
  EXPECT_EQ(setup.hydrogen_ion_crs_sctn(2, std::nextafter(setup.freq1 / 4, 0.0)), 0);
  EXPECT_GT(setup.hydrogen_ion_crs_sctn(2, setup.freq1 / 4), 0);

  // Kramers: the threshold cross-section grows as n (n^-5 nu_n^-3 = n).
  EXPECT_TRUE(relatively_near(setup.hydrogen_ion_crs_sctn(2, setup.freq1 / 4) / sigma_1,
                              2 * (1.0785 - 0.2319 + 0.02947) / (1.133 - 0.4059 + 0.07014),
                              tolerance::regrouped));
}

TEST_F(AtomicCrossSections, HydrogenContinuumOpacity) {
  const double nu = setup.c / setup.lambd_aHeI;  // the singlet He I line, above the threshold
  // sigma(nu) 8 pi nu^2 / c^2 x, by hand for x = 0.5.
  const double kappa = setup.kappa_H(0, nu, 0.5);
  EXPECT_TRUE(relatively_near(kappa, 6.9183052879674588e-7, tolerance::hand_value));
  for (double a : {-7.0, 1.0, 1e300}) EXPECT_EQ(setup.kappa_H(a, nu, 0.5), kappa) << a;
  EXPECT_EQ(setup.kappa_H(0, 0.5 * setup.freq1, 0.5), 0);  // below the threshold
}

TEST_F(AtomicCrossSections, HeliumLineCentreOpacity) {
  // 3 A / sqrt(pi) / (D nu) for the singlet and 9 A / sqrt(pi) / (D nu) for
  // the triplet line, D the thermal Doppler width of helium at T0 (1 + z),
  // by hand at z = 1500 and a helium fraction of 1.
  struct line {
    const char* name;
    double (run_setup::*kappa)(double, double) const;
    double expected;
  };
  for (const line& l :
       std::vector<line>{{"singlet", &run_setup::kappa_He_para, 0.043158207965620154},
                         {"triplet", &run_setup::kappa_He_orto, 4.3117593534733215e-9}}) {
    EXPECT_TRUE(relatively_near((setup.*l.kappa)(1500, 1), l.expected, tolerance::hand_value))
        << l.name;
    EXPECT_TRUE(
        relatively_near((setup.*l.kappa)(1500, 0.25), l.expected / 4, tolerance::many_roundings))
        << l.name;
    // The Doppler width grows as sqrt(1 + z).
    EXPECT_TRUE(
        relatively_near((setup.*l.kappa)(4 * 1501 - 1, 1), l.expected / 2, tolerance::hand_value))
        << l.name;
  }
}

TEST_F(AtomicCrossSections, EmptyFractionsKeepOpacityRatiosFinite) {
  const double nu = setup.c / setup.lambd_aHeI;
  const double z = 2000;
  EXPECT_GT(setup.kappa_H(0, nu, 0), 0);
  EXPECT_GT(setup.kappa_He_para(z, 0), 0);
  EXPECT_GT(setup.kappa_He_orto(z, 0), 0);
  // Both fractions 0: the ratio is that of equal fractions.
  EXPECT_TRUE(relatively_near(setup.kappa_He_para(z, 0) / setup.kappa_H(0, nu, 0),
                              setup.kappa_He_para(z, 1) / setup.kappa_H(0, nu, 1),
                              tolerance::many_roundings));
}

TEST_F(AtomicCrossSections, DopplerWidthOfHelium) {
  // sqrt(2 kB T / m_He) / c at 3000 K, by hand.
  EXPECT_TRUE(relatively_near(setup.relative_Dopler_line_width(3000), 1.1776125224574134e-5,
                              tolerance::hand_value_short));
  EXPECT_TRUE(relatively_near(setup.relative_Dopler_line_width(12000),
                              2 * setup.relative_Dopler_line_width(3000),
                              tolerance::few_roundings));
}
