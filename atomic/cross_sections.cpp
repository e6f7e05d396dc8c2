#include "atomic/cross_sections.h"

#include <cmath>

#include "atomic/run_setup.h"

namespace {

// Coefficients of the bound-free Gaunt factor g0 + g1 x + g2 x^2, x being the
// threshold frequency of the level over the photon frequency.
struct gaunt_coefficients {
  double g0 = 0, g1 = 0, g2 = 0;
};

// Johnson's fit: tabulated for n = 1 and n = 2, a polynomial in u = 1/n for
// n >= 3; any other n has no fit and gives a Gaunt factor of 0.
gaunt_coefficients johnson_coefficients(double n) {
  if (n == 1.0) return {1.133, -0.4059, 0.07014};
  if (n == 2.0) return {1.0785, -0.2319, 0.02947};
  gaunt_coefficients g;
  if (n >= 3) {
    const double u = 1 / n;
    g.g0 = 0.9935 + 0.2328 * u - 0.1296 * (u * u);
    g.g1 = -u * (0.6282 - 0.5598 * u + 0.5299 * (u * u));
    g.g2 = (u * u) * (0.3887 - 1.181 * u + 1.47 * (u * u));
  }
  return g;
}

// Line-centre opacity quantity of a He I resonance line to the ground state
// (Doppler profile) per unit fraction of neutral helium, for the upper level
// with ionization energy I_upper (erg) and the decay rate times the weight of
// the upper term, g A (s^-1).
}  // namespace

double run_setup::helium_line_centre_kappa(double z, double I_upper, double weighted_rate) const {
  const double D = relative_Dopler_line_width(T_br(z));  // at the radiation temperature
  const double nu = HeI_line_frequency(I_upper);
  return (weighted_rate / std::sqrt(pi)) / (D * nu);
}

// T 2 kB and (kB + kB) T are the same double: doubling is exact.
double run_setup::relative_Dopler_line_width(double T) const {
  return std::sqrt(T * 2 * kB / (mH * He_to_H)) / c;
}

double run_setup::gaunt_ion(double n, double nu) const {
  const double x = freq1 / n / n / nu;
  const gaunt_coefficients g = johnson_coefficients(n);
  return g.g0 + g.g1 * x + g.g2 * (x * x);
}

// Kramers' cross-section times the Gaunt factor; 0 below the threshold
// frequency freq1 / n^2 of level n.
double run_setup::hydrogen_ion_crs_sctn(double n, double nu) const {
  const double above_threshold = Hav(nu - freq1 / n / n);
  const double kramers =
      std::pow(e, 10.0) * me / std::pow(3.0, 1.5) / pi / pi / c / std::pow(h, 6.0);
  return above_threshold / (std::pow(nu, 3.0) * std::pow(n, 5.0)) * kramers * gaunt_ion(n, nu);
}

double run_setup::kappa_H_per_fraction(double nu) const {
  return hydrogen_ion_crs_sctn(1, nu) * 8 * pi * nu * nu / c / c;
}

double run_setup::kappa_H(double, double nu, double x) const {
  return kappa_H_per_fraction(nu) * fraction_guarded(x);
}

// Weight of the singlet 2p level over the ground state: 3.
double run_setup::kappa_He_para_per_fraction(double z) const {
  return helium_line_centre_kappa(z, I2p_HeI, 3 * A_2p1s_paraHeI);
}

// Weight of the whole triplet 2p term over the ground state: 9.
double run_setup::kappa_He_orto_per_fraction(double z) const {
  return helium_line_centre_kappa(z, I2p_orto_HeI, 9 * A_2p1s_ortoHeI);
}

double run_setup::kappa_He_para(double z, double x) const {
  return fraction_guarded(x) * kappa_He_para_per_fraction(z);
}

double run_setup::kappa_He_orto(double z, double x) const {
  return fraction_guarded(x) * kappa_He_orto_per_fraction(z);
}
