#include "atomic/rate_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "atomic/level_data.h"
#include "params/constants.h"
#include "params/run_control.h"
#include "planck_example.h"
#include "support/fixtures.h"

class AtomicRateCoefficients : public PlanckExample {};

TEST_F(AtomicRateCoefficients, RecombinationFitsMatchHandValues) {
  // At 10^4 K both powers of the hydrogen fit are 1.
  EXPECT_DOUBLE_EQ(setup.recomb_HydII(10000), 4.309e-13 / 1.6703);

  // Fits evaluated by hand in extended precision, cm^3 s^-1.
  struct value {
    const char* name;
    std::function<double(double)> recombination;
    double T, expected;
  };
  for (const value& v :
       std::vector<value>{{"H II", [this](double T) { return setup.recomb_HydII(T); }, 3000,
                           6.68541234396998989e-13},
                          {"He II singlet", [this](double T) { return setup.recomb_HeII(T); }, 3000,
                           1.63497502895366773e-13},
                          {"He II singlet", [this](double T) { return setup.recomb_HeII(T); },
                           10000, 6.33087224685115396e-14},
                          {"He II triplet", [this](double T) { return setup.recomb_orto_HeII(T); },
                           3000, 5.29805438950752109e-13},
                          {"He II triplet", [this](double T) { return setup.recomb_orto_HeII(T); },
                           10000, 2.10180886089643271e-13}})
    EXPECT_TRUE(relatively_near(v.recombination(v.T), v.expected, tolerance::hand_value_short))
        << v.name << " at " << v.T << " K";
}

TEST_F(AtomicRateCoefficients, HeliumIIIIsHydrogenScaledToChargeTwo) {
  // alpha_Z(T) = Z alpha_H(T / Z^2), to the last bit.
  for (double T : {30.0, 2725.5, 10000.0, 21798.0, 1e6})
    EXPECT_EQ(setup.recomb_HeIII(T), 2 * setup.recomb_HydII(T / 4)) << T;
}

TEST_F(AtomicRateCoefficients, FreeElectronQuantumConcentration) {
  // (2 pi me kB T / (2 pi hbar)^2)^(3/2) = 2.4147e15 T^1.5 cm^-3, by hand.
  EXPECT_TRUE(
      relatively_near(setup.g_e(10000), 2.41468739817967108e21, tolerance::hand_value_short));
  EXPECT_TRUE(relatively_near(setup.g_e(40000) / setup.g_e(10000), 8, tolerance::many_roundings));
}

TEST_F(AtomicRateCoefficients, PhotoionizationObeysDetailedBalance) {
  // ion / (recomb g_e) = (weight) exp(-I_2s / kT); the weight is 1 for the
  // hydrogen-like ions, 4 for singlet and 4/3 for triplet He I (2s weight 1
  // or 3 against 2 for the ion and 2 for the electron).
  struct pair {
    const char* name;
    std::function<double(double)> ionization;
    std::function<double(double)> recombination;
    const double* I2s;
    double weight;
  };
  for (const pair& p : std::vector<pair>{
           {"H", [this](double T) { return setup.ion_HydI_fudged(T); },
            [this](double T) { return setup.recomb_HydII_fudged(T); }, &setup.I2s_HydI, 1},
           {"He II", [this](double T) { return setup.ion_HeII(T); },
            [this](double T) { return setup.recomb_HeIII(T); }, &setup.I2s_HeII, 1},
           {"He I singlet", [this](double T) { return setup.ion_HeI(T); },
            [this](double T) { return setup.recomb_HeII(T); }, &setup.I2s_HeI, 4},
           {"He I triplet", [this](double T) { return setup.ion_orto_HeI(T); },
            [this](double T) { return setup.recomb_orto_HeII(T); }, &setup.I2s_orto_HeI, 4.0 / 3}})
    for (double T : {2000.0, 6000.0, 20000.0})
      EXPECT_TRUE(relatively_near(p.ionization(T) / (p.recombination(T) * setup.g_e(T)),
                                  p.weight * std::exp(-*p.I2s / (setup.kB * T)),
                                  tolerance::regrouped))
          << p.name << " at " << T << " K";
}

// The Boltzmann exponent of each photoionization rate, to the last bit:
// -I / (kB T) for He II and both He I systems, ((-I) / kB) / T for hydrogen.
// The two groupings round differently at some of the temperatures below; the
// test checks that it meets such a temperature for every channel.
TEST_F(AtomicRateCoefficients, BoltzmannExponentsAreFormedAsWritten) {
  struct channel {
    const char* name;
    std::function<double(double)> ionization;
    std::function<double(double)> weighted_recombination;
    const double* I2s;
    bool hydrogen;
  };
  const auto with_energy_over_kT = [this](double I, double T) {
    return std::exp(-I / (setup.kB * T));
  };
  const auto with_energy_over_kB = [this](double I, double T) {
    return std::exp(((-I) / setup.kB) / T);
  };
  for (const channel& c : std::vector<channel>{
           {"H", [this](double T) { return setup.ion_HydI_fudged(T); },
            [this](double T) { return setup.recomb_HydII_fudged(T); }, &setup.I2s_HydI, true},
           {"He II", [this](double T) { return setup.ion_HeII(T); },
            [this](double T) { return setup.recomb_HeIII(T); }, &setup.I2s_HeII, false},
           {"He I singlet", [this](double T) { return setup.ion_HeI(T); },
            [this](double T) { return setup.recomb_HeII(T) * 4; }, &setup.I2s_HeI, false},
           {"He I triplet", [this](double T) { return setup.ion_orto_HeI(T); },
            [this](double T) { return setup.recomb_orto_HeII(T) * (4.0 / 3.0); },
            &setup.I2s_orto_HeI, false}}) {
    int distinguishing = 0;
    for (int k = 0; k < 200; ++k) {
      const double T = 500 * std::pow(1.02, k);  // 500 K to 26 000 K
      const double written =
          c.hydrogen ? with_energy_over_kB(*c.I2s, T) : with_energy_over_kT(*c.I2s, T);
      const double other =
          c.hydrogen ? with_energy_over_kT(*c.I2s, T) : with_energy_over_kB(*c.I2s, T);
      EXPECT_EQ(c.ionization(T), written * (setup.g_e(T) * c.weighted_recombination(T)))
          << c.name << " at " << T << " K";
      if (written != other) ++distinguishing;
    }
    EXPECT_GT(distinguishing, 0) << c.name;
  }
}

TEST_F(AtomicRateCoefficients, FudgeFactorScalesBothHydrogenRatesAndIsRepaired) {
  // A non-positive factor is taken as 1 when the run starts; a positive one
  // is used as it is.
  struct fudge {
    double given, used;
  };
  const double T = 4000;
  kelvarn::Parameters start_values = example_parameters();
  for (const fudge& f : std::vector<fudge>{{0, 1}, {-2, 1}, {1.5, 1.5}}) {
    start_values.F_H = f.given;
    const run_setup fudged(start_values);
    EXPECT_EQ(fudged.F_H, f.used) << f.given;
    EXPECT_DOUBLE_EQ(fudged.recomb_HydII_fudged(T), f.used * fudged.recomb_HydII(T)) << f.given;
    EXPECT_TRUE(relatively_near(fudged.ion_HydI_fudged(T),
                                f.used * fudged.recomb_HydII(T) * fudged.g_e(T) *
                                    std::exp(-fudged.I2s_HydI / (fudged.kB * T)),
                                tolerance::many_roundings))
        << f.given;
  }

  start_values.F_H = std::numeric_limits<double>::quiet_NaN();
  const run_setup not_a_number(start_values);
  EXPECT_TRUE(std::isnan(not_a_number.recomb_HydII_fudged(T)));
  EXPECT_TRUE(std::isnan(not_a_number.F_H));
}

TEST_F(AtomicRateCoefficients, PerturbationIsALorentzianInRedshift) {
  const run_setup perturbed = example_setup_with([](kelvarn::Parameters& p) {
    p.A_perturbation_H = 0.02;
    p.z_perturbation = 1100;
    p.Delta_z_perturbation = 80;
  });
  EXPECT_DOUBLE_EQ(perturbed.Hydrogen_fudge_fun(1100), 0.02);
  EXPECT_DOUBLE_EQ(perturbed.Hydrogen_fudge_fun(1020), 0.01);
  EXPECT_DOUBLE_EQ(perturbed.Hydrogen_fudge_fun(1180), 0.01);
  EXPECT_DOUBLE_EQ(perturbed.Hydrogen_fudge_fun(1340), 0.02 / 10);

  const run_setup unperturbed = example_setup_with([](kelvarn::Parameters& p) {
    p.A_perturbation_H = 0;
    p.z_perturbation = 1100;
    p.Delta_z_perturbation = 80;
  });
  for (double z : {0.0, 1100.0, 5000.0}) EXPECT_EQ(unperturbed.Hydrogen_fudge_fun(z), 0) << z;
}

TEST_F(AtomicRateCoefficients, PlanckOccupationNumber) {
  const double T = 3000;
  const double nu_kT =
      setup.kB * T / (2 * setup.pi * setup.h);  // frequency of a photon of energy kT
  EXPECT_TRUE(relatively_near(setup.planckian_photon_per_mode(nu_kT, T), 1 / (std::exp(1.0) - 1),
                              tolerance::regrouped));
  // Rayleigh-Jeans limit kT / (h nu) - 1/2 + ...: exp(x) - 1 for x = 1e-6
  // keeps about ten of its digits.
  constexpr double exp_minus_one_of_small = 1e-9;
  EXPECT_TRUE(relatively_near(setup.planckian_photon_per_mode(1e-6 * nu_kT, T), 1e6 - 0.5,
                              exp_minus_one_of_small));
  // Wien limit exp(-h nu / kT)
  EXPECT_TRUE(relatively_near(setup.planckian_photon_per_mode(40 * nu_kT, T), std::exp(-40.0),
                              tolerance::regrouped));
}
