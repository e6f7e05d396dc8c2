// The background beyond flat LambdaCDM with whole massless neutrinos: a real
// N_eff, massive neutrinos from the Fermi-Dirac integral, w0/wa dark energy,
// and an expansion history of one's own.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kelvarn/kelvarn.hpp"
#include "params/expansion.h"
#include "params/neutrino_density.h"
#include "params/run_parameters.h"
#include "params/validation.h"
#include "support/tolerances.h"

namespace {

// The cubic spline of the Fermi-Dirac table against the quadrature: its
// interpolation error, which the table's 512 intervals in ln y keep below
// 1e-8 (the error the background may carry is 1e-6).
constexpr double density_table_error = 1e-8;
// The expansions below and above the table against the quadrature: the next
// terms (y^4 ln y at y = 1e-3, 1/y^3 at 1e5) and the quadrature's rounding.
constexpr double density_expansion_error = 1e-11;
// A spline through H(z) sampled every 5e-4 in ln(1+z), against H(z) itself:
// the interpolation error of a cubic, h^4 times H's fourth derivative in
// ln(1+z), some 1e-13; the roundings of exp and log add 1e-15.
constexpr double expansion_spline_error = 1e-11;
// H of a massive species against a massless one where y = m / kT ~ 2e-4:
// the density differs by (5 / (7 pi^2)) y^2 ~ 3e-9 of the neutrinos' share.
constexpr double early_mass_effect = 1e-8;
// The energy density of nonrelativistic neutrinos over m n: 1 + (45 zeta(5)
// / (4 zeta(3))) (k T / m c^2)^2 + ..., 3e-6 for 0.3 eV today.
constexpr double residual_kinetic_energy = 1e-5;
// x_e of a run given its own H(z) as a table against the built-in run: the
// spline's 1e-11 in H, carried through the rate equations.
constexpr double same_expansion_x_e = 1e-9;

std::unique_ptr<const run_parameters> background_of(const kelvarn::Parameters& p) {
  return std::make_unique<const run_parameters>(p);
}

// A quick standard run to z = 200 (the example's own march).
kelvarn::Parameters example() { return kelvarn::planck2018_standard(); }

}  // namespace

TEST(NeutrinoDensity, TableFollowsTheFermiDiracIntegralAndItsLimits) {
  const neutrino_density_table F;
  // Across the table and both expansions, off its nodes.
  for (double ln_y = -9; ln_y < 14; ln_y += 0.0137) {
    const double y = std::exp(ln_y);
    const bool tabulated = y > 1e-3 && y < 1e5;
    EXPECT_NEAR(F(y) / neutrino_density_ratio_by_quadrature(y), 1,
                tabulated ? density_table_error : density_expansion_error)
        << "y = " << y;
  }
  // Massless, and the number density times the mass far past the transition:
  // (3/2) zeta(3) y / (7 pi^4 / 120).
  EXPECT_EQ(F(0), 1);
  EXPECT_NEAR(F(1e7) / (1e7 * 1.5 * 1.2020569031595943 / (7 * std::pow(M_PI, 4) / 120)), 1,
              density_expansion_error);
}

TEST(ExtendedBackground, NEffEqualToTheWholeCountGivesTheSameBits) {
  const kelvarn::Parameters whole = example();
  kelvarn::Parameters real = whole;
  real.N_eff = 3;
  const auto a = background_of(whole), b = background_of(real);
  EXPECT_EQ(a->omega_nu_rel, b->omega_nu_rel);
  EXPECT_EQ(a->omega_k, b->omega_k);
  EXPECT_FALSE(b->extended_expansion);
  for (double z : {0.0, 1.0, 1100.0, 8000.0}) EXPECT_EQ(a->H(z), b->H(z)) << z;
  // And N_eff = 3.044 adds 0.044 / 3 of the neutrinos' radiation.
  real.N_eff = 3.044;
  EXPECT_NEAR(background_of(real)->omega_nu_rel / a->omega_nu_rel, 3.044 / 3,
              tolerance::few_roundings);
}

TEST(ExtendedBackground, MassiveNeutrinosAreRadiationEarlyAndMatterLate) {
  kelvarn::Parameters p = example();
  p.N_eff = 3.044;
  p.m_nu_1 = 0.3;
  const auto massive = background_of(p);
  kelvarn::Parameters massless = p;
  massless.m_nu_1 = 0;
  const auto light = background_of(massless);
  // Early (y = m / kT_nu ~ 1e-4 at z = 1e7): the massive species is one of
  // the 3.044 massless ones, to order y^2.
  const double early = 1e7;
  EXPECT_NEAR(massive->H(early) / light->H(early), 1, early_mass_effect);
  // Today: rho = m n, n = (3 zeta(3) / (2 pi^2)) (k T_nu / hbar c)^3, so
  // Omega_nu h^2 = 0.3 eV / 94.1 eV (instantaneous decoupling); the curvature
  // is what is left.
  const double kT_nu = p.kB * 0.71376585554358193 * p.T0;
  const double n_nu = 3 * 1.2020569031595943 / (2 * M_PI * M_PI) * std::pow(kT_nu / (p.h * p.c), 3);
  const double omega_nu = 0.3 * massive->eV_erg / (p.c * p.c) * n_nu / massive->ro_crit;
  // The massive species took the place of one massless one in the sum that
  // closes with the curvature.
  const double omega_massive = light->omega_k - massive->omega_k + massive->omega_nu_species;
  EXPECT_NEAR(omega_massive / omega_nu, 1, residual_kinetic_energy);
}

TEST(ExtendedBackground, DarkEnergyDilutesAsItsEquationOfStateSays) {
  // d ln rho_DE / d ln(1+z) = 3 (1 + w(z)), w(z) = w0 + wa z / (1+z).
  kelvarn::Parameters p = example();
  p.w0 = -0.8;
  p.wa = -0.6;
  const auto de = background_of(p);
  p.omega_lambda = 1e-300;  // the rest of the sum, dark energy all but gone
  p.w0 = -1;
  p.wa = 0;
  const auto rest = background_of(p);
  const double rest_offset = de->omega_k - rest->omega_k;  // the curvature moves with omega_lambda
  auto rho_de = [&](double z) {
    const double a = 1 + z;
    const double H2 = std::pow(de->H(z) / de->H0_per_s, 2);
    return H2 - std::pow(rest->H(z) / rest->H0_per_s, 2) - rest_offset * a * a;
  };
  for (double z : {0.5, 2.0, 5.0}) {
    const double step = 1e-4;
    const double slope = (std::log(rho_de(std::expm1(std::log1p(z) + step))) -
                          std::log(rho_de(std::expm1(std::log1p(z) - step)))) /
                         (2 * step);
    // A central difference of step 1e-4: its error h^2 f''' / 6, and the
    // cancellation of H^2 terms of order one.
    EXPECT_NEAR(slope, 3 * (1 + (-0.8 + -0.6 * z / (1 + z))), 1e-6) << "z = " << z;
  }
}

TEST(GivenExpansion, ATableOfTheBuiltInHReproducesTheBuiltInRun) {
  kelvarn::Parameters p = example();
  p.N_eff = 3.044;
  p.m_nu_1 = 0.06;
  const auto own = background_of(p);
  kelvarn::Parameters given = p;
  for (double x = 0; x < std::log1p(p.z_begin) + 0.01; x += 5e-4) {
    given.expansion.z.push_back(std::expm1(x));
    given.expansion.H.push_back(own->H(std::expm1(x)) / own->km_Mp);
  }
  const auto from_table = background_of(given);
  for (double z = 150; z < 8000; z *= 1.0137)
    EXPECT_NEAR(from_table->H(z) / own->H(z), 1, expansion_spline_error) << z;

  const kelvarn::History built_in = kelvarn::run(p), tabulated = kelvarn::run(given);
  ASSERT_EQ(built_in.status, kelvarn::Code::ok);
  ASSERT_EQ(tabulated.status, kelvarn::Code::ok);
  ASSERT_EQ(built_in.z, tabulated.z);
  for (std::size_t i = 0; i < built_in.el.size(); ++i)
    ASSERT_NEAR(tabulated.el[i] / built_in.el[i], 1, same_expansion_x_e) << built_in.z[i];

  // A callable of the built-in H(z) (in km s^-1 Mpc^-1 and back: a rounding
  // or two) gives the built-in run.
  kelvarn::Parameters called = p;
  called.expansion.H_of_z = [&](double z) { return own->H(z) / own->km_Mp; };
  const kelvarn::History by_call = kelvarn::run(called);
  ASSERT_EQ(by_call.status, kelvarn::Code::ok);
  for (std::size_t i = 0; i < built_in.el.size(); ++i)
    ASSERT_NEAR(by_call.el[i] / built_in.el[i], 1, same_expansion_x_e) << built_in.z[i];
}

TEST(GivenExpansion, AHistoryThatCannotBeTheRunsIsRefusedNamed) {
  const kelvarn::Parameters p = example();
  const auto own = background_of(p);
  auto table = [&](double z_low, double z_high, double unit) {
    kelvarn::Expansion e;
    for (double x = std::log1p(z_low); x < std::log1p(z_high) + 0.01; x += 0.01) {
      e.z.push_back(std::expm1(x));
      e.H.push_back(own->H(std::expm1(x)) / own->km_Mp * unit);
    }
    return e;
  };
  struct refusal {
    const char* name;
    kelvarn::Expansion expansion;
    const char* said;
  };
  std::vector<refusal> cases = {
      {"short of z_begin", table(0, 7900, 1), "extend it over the whole run"},
      {"starting above z_end", table(300, 8000, 1), "extend it over the whole run"},
      {"in s^-1", table(0, 8000, own->km_Mp), "give H in km s^-1 Mpc^-1"},
      {"of another cosmology", table(0, 8000, 1.5), "more than 20 % apart"},
      {"three points", {{0, 100, 9000}, {67, 1e5, 1e8}, {}}, "at least 4 points"},
      {"more H than z", {{0, 10, 100, 9000}, {67, 1e3, 1e4, 1e8, 1}, {}}, "one H per z"},
  };
  cases.push_back({"not ascending", table(0, 8000, 1), "strictly ascending"});
  std::swap(cases.back().expansion.z[3], cases.back().expansion.z[4]);
  cases.push_back({"H negative", table(0, 8000, 1), "positive and finite"});
  cases.back().expansion.H[5] = -1;
  cases.push_back({"H NaN", table(0, 8000, 1), "positive and finite"});
  cases.back().expansion.H[7] = std::nan("");
  cases.push_back({"a callable going to zero", {}, "positive and finite"});
  cases.back().expansion.H_of_z = [](double z) { return z > 1000 ? 0.0 : 67.0; };
  cases.push_back({"table and callable", table(0, 8000, 1), "not both"});
  cases.back().expansion.H_of_z = [](double) { return 67.0; };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    kelvarn::Parameters given = p;
    given.expansion = c.expansion;
    const std::vector<kelvarn::Message> messages = kelvarn::check(given);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, kelvarn::Code::parameter_refused);
    EXPECT_EQ(messages[0].parameter, "expansion");
    EXPECT_NE(messages[0].text.find(c.said), std::string::npos) << messages[0].text;
    EXPECT_EQ(kelvarn::run(given).status, kelvarn::Code::parameter_refused);
  }
}

TEST(ExtendedBackground, NeutrinoAndDarkEnergyEntriesAreChecked) {
  struct refusal {
    const char* parameter;
    void (*set)(kelvarn::Parameters&);
  };
  const refusal cases[] = {
      {"N_eff", [](kelvarn::Parameters& p) { p.N_eff = -0.5; }},
      {"m_nu_2", [](kelvarn::Parameters& p) { p.m_nu_2 = -0.06; }},
      {"T_ncdm", [](kelvarn::Parameters& p) { p.T_ncdm = std::nan(""); }},
      {"w0", [](kelvarn::Parameters& p) { p.w0 = INFINITY; }},
      {"wa", [](kelvarn::Parameters& p) { p.wa = std::nan(""); }},
      // Three massive species, each one species, in an N_eff of 2.5.
      {"N_eff",
       [](kelvarn::Parameters& p) {
         p.N_eff = 2.5;
         p.m_nu_1 = p.m_nu_2 = p.m_nu_3 = 0.1;
       }},
  };
  for (const refusal& c : cases) {
    kelvarn::Parameters p = example();
    c.set(p);
    const std::vector<kelvarn::Message> messages = kelvarn::check(p);
    ASSERT_EQ(messages.size(), 1u) << c.parameter;
    EXPECT_EQ(messages[0].file, "cosm_p.in");
    EXPECT_EQ(messages[0].parameter, c.parameter);
    EXPECT_NE(messages[0].text.find(std::string(c.parameter) + " = "), std::string::npos)
        << messages[0].text;
  }
}
