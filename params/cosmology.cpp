#include "params/cosmology.h"

#include <cmath>

#include "params/expansion.h"
#include "params/run_parameters.h"

void run_parameters::derive_cosmological_const(double H0_km_s_Mpc) {
  km_Mp = 3.2407765e-20;
  He_to_H = 3.9715;
  H0_per_s = H0_km_s_Mpc * km_Mp;
  const double Y_M = 1 - X_M;         // helium mass fraction
  const double h_He = Y_M / He_to_H;  // helium nuclei per hydrogen atom mass of baryons
  Y_N = h_He / (X_M + h_He);
  X_N = X_M / (X_M + h_He);
  delta_el = 1 / ((Y_N + Y_N) + X_N);
  ro_crit = H0_per_s * 3 * H0_per_s * 0.125 / pi / G;  // 3 H0^2 / (8 pi G)
  N0_b = omega_b * ro_crit / mH;
  N0_H = X_M * N0_b;
  N0_e = N0_b * ((Y_M + Y_M) / He_to_H + X_M);
  N0_nuclear = N0_b * (X_M + h_He);
  eV_erg = 1.6021765e-12;
  // Mass density 4 sigma T^4 / c^3 of black-body radiation over the critical density.
  omega_gamma = 4 * a_St_B * T0 * T0 * T0 * T0 / c / c / c / ro_crit;
  // (7/8) N_nu (4/11)^(4/3) of the photon density; N_nu as a double, since
  // 7 N_nu overflows an int for N_nu above 306783378.
  omega_nu_rel = (7 * static_cast<double>(nu_number) * 0.125) *
                 std::pow(0.36363636363636365, 1.3333333333333333) * omega_gamma;
  omega_k = 1 - omega_lambda - omega_m - omega_gamma - omega_nu_rel;
}

double cosmology_data::standard_H(double z) const {
  const double a = 1 + z;
  return H0_per_s *
         std::sqrt(((std::pow(a, 2) * omega_k + omega_lambda) + std::pow(a, 3) * omega_m) +
                   std::pow(a, 4) * (omega_gamma + omega_nu_rel));
}

double cosmology_data::redshift(double x) { return std::exp(x) - 1; }

double cosmology_data::N_nuclear(double z) const {
  const double a = 1 + z;
  return ((N0_nuclear * a) * a) * a;
}

double cosmology_data::N_e_tot(double z) const {
  const double a = 1 + z;
  return ((N0_e * a) * a) * a;
}

double cosmology_data::T_br(double z) const { return (1 + z) * T0; }

double cosmology_data::Hav(double x) { return x >= 0 ? 1 : 0; }

namespace {
// (4/11)^(1/3): the neutrinos' temperature over the photons' after e+e-
// annihilation, with instantaneous decoupling.
constexpr double standard_T_nu_ratio = 0.71376585554358193;
}  // namespace

void cosmology_data::derive_background_extensions(const kelvarn::Parameters& p) {
  const double masses[3] = {p.m_nu_1, p.m_nu_2, p.m_nu_3};
  massive_neutrinos = 0;
  for (double m : masses)
    if (m > 0) ++massive_neutrinos;
  w0 = p.w0;
  wa = p.wa;
  extended_expansion = massive_neutrinos > 0 || w0 != -1 || wa != 0 || has_expansion(p);
  given_H = given_expansion_rate(p, km_Mp);
  if (p.N_eff == 0 && massive_neutrinos == 0) return;  // nu_number's massless species, as read
  // Each massive species counts as (T_ncdm / (4/11)^(1/3))^4 species in the
  // radiation era; the massless ones make up the rest of N_eff.
  const double T_ratio = p.T_ncdm > 0 ? p.T_ncdm : standard_T_nu_ratio;
  const double weight = p.T_ncdm > 0 ? std::pow(T_ratio / standard_T_nu_ratio, 4) : 1;
  const double N_eff = p.N_eff > 0 ? p.N_eff : static_cast<double>(nu_number);
  const double massless = N_eff - massive_neutrinos * weight;
  omega_nu_rel =
      (7 * massless * 0.125) * std::pow(0.36363636363636365, 1.3333333333333333) * omega_gamma;
  omega_nu_species =
      (7 * weight * 0.125) * std::pow(0.36363636363636365, 1.3333333333333333) * omega_gamma;
  // m c^2 / (k_B T_nu0), m in eV.
  const double kT_nu_eV = p.kB * T_ratio * T0 / eV_erg;
  if (massive_neutrinos > 0 && !nu_density)
    nu_density = std::make_shared<const neutrino_density_table>();
  double omega_massive = 0;
  int k = 0;
  for (double m : masses) {
    if (!(m > 0)) continue;
    y_nu[k] = m / kT_nu_eV;
    omega_massive += omega_nu_species * (*nu_density)(y_nu[k]);
    ++k;
  }
  omega_k = 1 - omega_lambda - omega_m - omega_gamma - omega_nu_rel - omega_massive;
}

double cosmology_data::H_beyond_standard(double z) const {
  return given_H ? given_H(z) : extended_H(z);
}

double cosmology_data::extended_H(double z) const {
  const double a = 1 + z;
  // Dark energy with w(a) = w0 + wa (1 - a): rho / rho0 = a^(-3 (1 + w0 + wa)) exp(-3 wa (1 - a)),
  // here with a the scale factor 1 / (1 + z).
  double dark_energy = omega_lambda;
  if (w0 != -1 || wa != 0)
    dark_energy *= std::pow(a, 3 * (1 + w0 + wa)) * std::exp(-3 * wa * z / a);
  double neutrinos = 0;
  for (int k = 0; k < massive_neutrinos; ++k)
    neutrinos += omega_nu_species * (*nu_density)(y_nu[k] / a);
  return H0_per_s *
         std::sqrt((((std::pow(a, 2) * omega_k + dark_energy) + std::pow(a, 3) * omega_m) +
                    std::pow(a, 4) * (omega_gamma + omega_nu_rel)) +
                   std::pow(a, 4) * neutrinos);
}
