#include "params/cosmology.h"

#include <cmath>

#include "params/run_parameters.h"

void run_parameters::derive_cosmological_const(double H0_km_s_Mpc) {
  km_Mp = 3.2407765e-20;
  He_to_H = 3.9715;
  H0_per_s = H0_km_s_Mpc * km_Mp;
  const double Y_M = 1 - X_M;            // helium mass fraction
  const double h_He = Y_M / He_to_H;     // helium nuclei per hydrogen atom mass of baryons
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

double cosmology_data::H(double z) const {
  const double a = 1 + z;
  return H0_per_s * std::sqrt(((std::pow(a, 2) * omega_k + omega_lambda) + std::pow(a, 3) * omega_m) +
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
