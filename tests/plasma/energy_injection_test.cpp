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
  load_example();
  const double h_100 = H0_per_s / (100 * km_Mp);
  const double omega_c = (omega_m - omega_b) * h_100 * h_100;
  // Annihilation, decay, both: the powers add.
  const struct {
    double p_ann, decay;
  } cases[] = {{3.2e-28, 0}, {0, 1e-27}, {3.2e-28, 1e-27}};
  for (const auto& c : cases) {
    physics_options.p_ann = c.p_ann;
    physics_options.decay_rate = c.decay;
    for (double zz : {1000.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << c.p_ann << " " << c.decay << " z " << zz);
      EXPECT_TRUE(relatively_near(injected_power(zz) / eV_erg,
                                  peer_power(c.p_ann, c.decay, omega_c, zz),
                                  critical_density_constants));
    }
  }
  // The values quoted with the peer's runs at z = 1000, to their two digits.
  physics_options = default_physics_options;
  physics_options.p_ann = 3.2e-28;
  EXPECT_NEAR(injected_power(1000) / eV_erg, 5.2e-13, 0.05e-13);
  physics_options.p_ann = 0;
  physics_options.decay_rate = 1e-27;
  EXPECT_NEAR(injected_power(1000) / eV_erg, 1.3e-15, 0.05e-15);
}

// Delayed deposition follows d eps/d ln(1+z) = (7 + k) eps - k eps_inj,
// k = 0.1 n_H sigma_T c / H, from 0: marched from z = 2000 to 10 with the
// expansion rate H0_per_s (1+z)^1.5 against an exact (fine Runge-Kutta)
// integration, and on the spot it is the injection.
TEST_F(EnergyInjection, DelayedDepositionRelaxesTowardTheInjection) {
  load_example();
  physics_options.decay_rate = 1e-27;
  const auto hubble = [this](double zz) { return H0_per_s * std::pow(1 + zz, 1.5); };
  const auto slope = [&](double y, double eps) {
    const double zz = std::exp(y) - 1;
    const double k = 0.1 * N0_H * std::pow(1 + zz, 3) * sigma_t * c / hubble(zz);
    return (7 + k) * eps - k * injected_power(zz);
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
    physics_options.deposition = model;
    prepare_injection_pass(2000);
    const int steps = static_cast<int>(std::lround((y_begin - y_end) / 1e-3));
    double previous = 2000;
    for (int k = 1; k <= steps; ++k) {
      const double zz = std::exp(y_begin - k * (y_begin - y_end) / steps) - 1;
      prepare_injection_step(zz, hubble(zz), previous, hubble(previous));
      previous = zz;
    }
    if (model == deposition_model::delayed) {
      // The trapezoidal step's error at 1e-3, of order h^2 (7 + k)^2 / 12
      // a unit of ln(1+z) with 7 + k up to 40: 9e-6 measured (backward Euler
      // would leave some 1e-3).
      constexpr double march_error = 3e-5;
      EXPECT_TRUE(relatively_near(deposited_power, reference, march_error));
      // at z = 10 the energy in flight lags the injection markedly
      EXPECT_LT(deposited_power, 0.9 * injected_power(10));
    } else {
      EXPECT_EQ(deposited_power, injected_power(previous));
    }
  }
}

TEST_F(EnergyInjection, SharesOfHeatAndIonization) {
  load_example();
  EXPECT_DOUBLE_EQ(heat_share(0), 1.0 / 3);
  EXPECT_DOUBLE_EQ(heat_share(0.5), 2.0 / 3);
  EXPECT_EQ(heat_share(1.2), 1.0);  // an ionized share above 1 (rounding) heats as 1
  // A third of the power ionizes, at I an ionization; a third excites, at
  // 0.75 I an excitation, which ionizes with the probability 1 - C.
  const double deposited = 3e-12, n_H = 2.0;
  EXPECT_TRUE(relatively_near(injected_ionization_rate(deposited, n_H, 1),
                              deposited / (3 * n_H * I), tolerance::few_roundings));
  EXPECT_TRUE(relatively_near(injected_ionization_rate(deposited, n_H, 0.25),
                              deposited / (3 * n_H * I) * 2, tolerance::few_roundings));
}

// The calibrated atom's split: per neutral atom, (1 - x_e)/3 of the power
// over 13.6 eV ionizes, as much over 10.2 eV excites (ionizing with the
// probability 1 - C), with x_e = n_e / n_H, counted in the standard atom's
// energies whatever the constants.
TEST_F(EnergyInjection, FullAtomSplitsInFreeElectronsAndStandardEnergies) {
  load_example();
  const double deposited = 3e-12, n_HI = 0.5;
  const double I_standard = I;  // the example's constants are the reference ones
  struct split_case {
    double x_e, C, expected;  // expected: the rate times 3 n_HI I_standard / deposited
  };
  for (const split_case& c : {split_case{0.0, 1.0, 1.0}, split_case{0.4, 1.0, 0.6},
                              split_case{0.4, 0.25, 0.6 * 2}, split_case{1.0, 0.5, 0.0},
                              split_case{1.08, 0.5, 0.0}}) {  // helium's electrons: none left
    const double rate = full_atom_injected_ionization_rate(deposited, n_HI, c.x_e, c.C);
    if (c.expected == 0)
      EXPECT_EQ(rate, 0.0) << c.x_e;
    else
      EXPECT_TRUE(relatively_near(rate, c.expected * deposited / (3 * n_HI * I_standard),
                                  tolerance::few_roundings))
          << c.x_e << " " << c.C;
  }
  // alpha 5 % larger: the run's I is 10 % larger, the rate the same.
  e = e_ref * std::sqrt(1.05);
  init_general_assist_const();
  EXPECT_TRUE(relatively_near(I, I_standard * 1.05 * 1.05, tolerance::many_roundings));
  EXPECT_TRUE(relatively_near(full_atom_injected_ionization_rate(deposited, n_HI, 0.4, 1),
                              0.6 * deposited / (3 * n_HI * I_standard), tolerance::many_roundings));
}

// The delayed deposition's scattering rate 0.1 n_H sigma_T c is a recipe
// for the losses of MeV photons, held at the reference constants' sigma_T:
// a run with other alpha and m_e (whose own Thomson cross-section is a
// fifth larger here) deposits as one with the reference constants does.
TEST_F(EnergyInjection, DelayedDepositionKeepsTheReferenceThomsonRate) {
  load_example();
  physics_options.decay_rate = 1e-26;
  physics_options.deposition = deposition_model::delayed;
  const auto deposited_at_10 = [this] {
    prepare_injection_pass(2000);
    double previous = 2000;
    for (int k = 1; k <= 5000; ++k) {
      const double zz = 2001 * std::exp(-k * std::log(2001.0 / 11) / 5000) - 1;
      prepare_injection_step(zz, H0_per_s * std::pow(1 + zz, 1.5), previous,
                             H0_per_s * std::pow(1 + previous, 1.5));
      previous = zz;
    }
    return deposited_power;
  };
  const double reference = deposited_at_10();
  const double reference_sigma_t = sigma_t;
  e = e_ref * std::sqrt(1.03);
  me = me_ref * 0.9;
  init_general_assist_const();
  EXPECT_GT(sigma_t / reference_sigma_t, 1.2);
  EXPECT_TRUE(relatively_near(deposited_at_10(), reference, tolerance::few_roundings));
}
