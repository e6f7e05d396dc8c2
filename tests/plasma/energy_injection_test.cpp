// Dark-matter energy injection: the injected power, its delayed
// deposition, and its split into heat and ionization.
#include "plasma/energy_injection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "params/constants.h"
#include "params/cosmology.h"
#include "params/physics_options.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

// The critical energy density of the program's constants (G of fund.in)
// against the 10537.4 h^2 eV cm^-3 of the peer's formula: 2e-4 apart.
constexpr double critical_density_constants = 5e-4;

// HYREC-2's injected power (eV cm^-3 s^-1) with omega_c = Omega_c h^2.
double peer_power(double p_ann, double decay, double omega_c, double zz) {
  const double rho = 10537.4 * omega_c * std::pow(1 + zz, 3);
  return p_ann * 1e-9 * rho * rho + decay * rho;
}

class EnergyInjection : public run_fixture {};

}  // namespace

TEST_F(EnergyInjection, InjectedPowerIsThatOfThePeersFormula) {
  const double h_100 = setup.H0_per_s / (100 * setup.km_Mp);
  const double omega_c = (setup.omega_m - setup.omega_b) * h_100 * h_100;
  // Annihilation, decay, both: the powers add.
  const struct { double p_ann, decay; } cases[] = {{3.2e-28, 0}, {0, 1e-27}, {3.2e-28, 1e-27}};
  for (const auto& c : cases) {
    const run_setup injecting = example_setup_with([&](kelvarn::Parameters& p) {
      p.options.p_ann = c.p_ann;
      p.options.decay_rate = c.decay;
    });
    for (double zz : {1000.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << c.p_ann << " " << c.decay << " z " << zz);
      EXPECT_TRUE(relatively_near(injected_power(zz, injecting) / setup.eV_erg,
                                  peer_power(c.p_ann, c.decay, omega_c, zz),
                                  critical_density_constants));
    }
  }
  // The values quoted with the peer's runs at z = 1000, to their two digits.
  const run_setup annihilating =
      example_setup_with([](kelvarn::Parameters& p) { p.options.p_ann = 3.2e-28; });
  EXPECT_NEAR(injected_power(1000, annihilating) / setup.eV_erg, 5.2e-13, 0.05e-13);
  const run_setup decaying =
      example_setup_with([](kelvarn::Parameters& p) { p.options.decay_rate = 1e-27; });
  EXPECT_NEAR(injected_power(1000, decaying) / setup.eV_erg, 1.3e-15, 0.05e-15);
}

// Delayed deposition follows d eps/d ln(1+z) = (7 + k) eps - k eps_inj,
// k = 0.1 n_H sigma_T c / H, from 0: marched from z = 2000 to 10 with the
// expansion rate H0_per_s (1+z)^1.5 against an exact (fine Runge-Kutta)
// integration, and on the spot it is the injection.
TEST_F(EnergyInjection, DelayedDepositionRelaxesTowardTheInjection) {
  const run_setup decaying =
      example_setup_with([](kelvarn::Parameters& p) { p.options.decay_rate = 1e-27; });
  const auto hubble = [this](double zz) { return setup.H0_per_s * std::pow(1 + zz, 1.5); };
  const auto slope = [&](double y, double eps) {
    const double zz = std::exp(y) - 1;
    const double k = 0.1 * setup.N0_H * std::pow(1 + zz, 3) * setup.sigma_t * setup.c / hubble(zz);
    return (7 + k) * eps - k * injected_power(zz, decaying);
  };
  const double y_begin = std::log(2001.0), y_end = std::log(11.0);
  // Runge-Kutta at steps of 1e-5: its error far below the march's.
  double reference = 0;
  const int n = static_cast<int>(std::lround((y_begin - y_end) / 1e-5));
  for (int k = 0; k < n; ++k) {
    const double y = y_begin - k * 1e-5, step = -(y_begin - y_end) / n;
    const double k1 = slope(y, reference), k2 = slope(y + step / 2, reference + step / 2 * k1);
    const double k3 = slope(y + step / 2, reference + step / 2 * k2);
    const double k4 = slope(y + step, reference + step * k3);
    reference = reference + step / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
  }
  for (deposition_model model : {deposition_model::delayed, deposition_model::on_the_spot}) {
    const run_setup depositing = example_setup_with([&](kelvarn::Parameters& p) {
      p.options.decay_rate = 1e-27;
      p.options.deposition = model;
    });
    energy_deposition deposition;
    deposition.prepare_injection_pass(2000, depositing);
    const int steps = static_cast<int>(std::lround((y_begin - y_end) / 1e-3));
    double previous = 2000;
    for (int k = 1; k <= steps; ++k) {
      const double zz = std::exp(y_begin - k * (y_begin - y_end) / steps) - 1;
      deposition.prepare_injection_step(zz, hubble(zz), previous, hubble(previous), depositing);
      previous = zz;
    }
    if (model == deposition_model::delayed) {
      // The trapezoidal step's error at 1e-3, of order h^2 (7 + k)^2 / 12
      // a unit of ln(1+z) with 7 + k up to 40: 9e-6 measured (backward Euler
      // would leave some 1e-3).
      constexpr double march_error = 3e-5;
      EXPECT_TRUE(relatively_near(deposition.deposited_power, reference, march_error));
      // at z = 10 the energy in flight lags the injection markedly
      EXPECT_LT(deposition.deposited_power, 0.9 * injected_power(10, depositing));
    } else {
      EXPECT_EQ(deposition.deposited_power, injected_power(previous, depositing));
    }
  }
}

TEST_F(EnergyInjection, SharesOfHeatAndIonization) {
  EXPECT_DOUBLE_EQ(heat_share(0), 1.0 / 3);
  EXPECT_DOUBLE_EQ(heat_share(0.5), 2.0 / 3);
  EXPECT_EQ(heat_share(1.2), 1.0);  // an ionized share above 1 (rounding) heats as 1
  // A third of the power ionizes, at I an ionization; a third excites, at
  // 0.75 I an excitation, which ionizes with the probability 1 - C.
  const double deposited = 3e-12, n_H = 2.0;
  EXPECT_TRUE(relatively_near(injected_ionization_rate(deposited, n_H, 1, setup),
                              deposited / (3 * n_H * setup.I), tolerance::few_roundings));
  EXPECT_TRUE(relatively_near(injected_ionization_rate(deposited, n_H, 0.25, setup),
                              deposited / (3 * n_H * setup.I) * 2, tolerance::few_roundings));
}

// The calibrated atom's split: per neutral atom, (1 - x_e)/3 of the power
// over 13.6 eV ionizes, as much over 10.2 eV excites (ionizing with the
// probability 1 - C), with x_e = n_e / n_H, counted in the standard atom's
// energies whatever the constants.
TEST_F(EnergyInjection, FullAtomSplitsInFreeElectronsAndStandardEnergies) {
  const double deposited = 3e-12, n_HI = 0.5;
  const double I_standard = setup.I;  // the example's constants are the reference ones
  struct split_case {
    double x_e, C, expected;  // expected: the rate times 3 n_HI I_standard / deposited
  };
  for (const split_case& c :
       {split_case{0.0, 1.0, 1.0}, split_case{0.4, 1.0, 0.6}, split_case{0.4, 0.25, 0.6 * 2},
        split_case{1.0, 0.5, 0.0}, split_case{1.08, 0.5, 0.0}}) {  // helium's electrons: none left
    const double rate = full_atom_injected_ionization_rate(deposited, n_HI, c.x_e, c.C, setup);
    if (c.expected == 0)
      EXPECT_EQ(rate, 0.0) << c.x_e;
    else
      EXPECT_TRUE(relatively_near(rate, c.expected * deposited / (3 * n_HI * I_standard),
                                  tolerance::few_roundings))
          << c.x_e << " " << c.C;
  }
  // alpha 5 % larger: the run's I is 10 % larger, the rate the same.
  const run_setup stronger =
      example_setup_with([](kelvarn::Parameters& p) { p.e = e_ref * std::sqrt(1.05); });
  EXPECT_TRUE(relatively_near(stronger.I, I_standard * 1.05 * 1.05, tolerance::many_roundings));
  EXPECT_TRUE(relatively_near(full_atom_injected_ionization_rate(deposited, n_HI, 0.4, 1, stronger),
                              0.6 * deposited / (3 * n_HI * I_standard),
                              tolerance::many_roundings));
}

// The delayed deposition's scattering rate 0.1 n_H sigma_T c is a recipe
// for the losses of MeV photons, held at the reference constants' sigma_T:
// a run with alpha 10 % larger (whose own Thomson cross-section is a fifth
// larger) deposits as one with the reference constants does. (m_e is kept:
// it would also change the hydrogen atom's mass, and with it n_H.)
TEST_F(EnergyInjection, DelayedDepositionKeepsTheReferenceThomsonRate) {
  const auto decaying = [](double alpha_ratio, double me_ratio) {
    return example_setup_with([&](kelvarn::Parameters& p) {
      p.options.decay_rate = 1e-26;
      p.options.deposition = kelvarn::deposition_model::delayed;
      p.e = e_ref * std::sqrt(alpha_ratio);
      p.m_e = me_ref * me_ratio;
    });
  };
  const auto deposited_at_10 = [](const run_setup& s) {
    energy_deposition deposition;
    deposition.prepare_injection_pass(2000, s);
    double previous = 2000;
    for (int k = 1; k <= 5000; ++k) {
      const double zz = 2001 * std::exp(-k * std::log(2001.0 / 11) / 5000) - 1;
      deposition.prepare_injection_step(zz, s.H0_per_s * std::pow(1 + zz, 1.5), previous,
                                        s.H0_per_s * std::pow(1 + previous, 1.5), s);
      previous = zz;
    }
    return deposition.deposited_power;
  };
  const run_setup reference = decaying(1, 1), changed = decaying(1.1, 1);
  EXPECT_GT(changed.sigma_t / reference.sigma_t, 1.2);
  EXPECT_TRUE(relatively_near(deposited_at_10(changed), deposited_at_10(reference),
                              tolerance::few_roundings));
}
