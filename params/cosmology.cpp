#include "params/cosmology.h"

#include <cmath>

#include "params/constants.h"
#include "params/reader.h"

double H0 = 0, omega_m = 0, omega_lambda = 0;
int nu_number = 0;
double omega_b = 0, X_M = 0, T0 = 0;
double km_Mp = 0, He_to_H = 0, X_N = 0, Y_N = 0, delta_el = 0, ro_crit = 0;
double N0_b = 0, N0_H = 0, N0_e = 0, N0_nuclear = 0, eV_erg = 0;
double omega_gamma = 0, omega_nu_rel = 0, omega_k = 0;

void read_cosmological_values(FILE* file) {
  read_real_entry(file, &H0);
  read_real_entry(file, &omega_m);
  read_real_entry(file, &omega_lambda);
  read_integer_entry(file, &nu_number);
  read_real_entry(file, &omega_b);
  read_real_entry(file, &X_M);
  read_real_entry(file, &T0);
}

int check_cosmological_const() {
  const bool valid = positive_finite(H0) && positive_finite(omega_m) &&
                     positive_finite(omega_lambda) && nu_number > 0 && positive_finite(omega_b) &&
                     positive_finite(X_M) && positive_finite(T0);
  if (valid) return 0;
  printf("Value nu_number have to be positive and integer.\n");
  printf("Value m_nu have to be positive or equal zero and double.\n");
  printf("Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double.");
  return 1;
}

void derive_cosmological_const() {
  km_Mp = 3.2407765e-20;
  He_to_H = 3.9715;
  H0 = H0 * km_Mp;
  const double Y_M = 1 - X_M;            // helium mass fraction
  const double h_He = Y_M / He_to_H;     // helium nuclei per hydrogen atom mass of baryons
  Y_N = h_He / (X_M + h_He);
  X_N = X_M / (X_M + h_He);
  delta_el = 1 / ((Y_N + Y_N) + X_N);
  ro_crit = H0 * 3 * H0 * 0.125 / pi / G;  // 3 H0^2 / (8 pi G)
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

int init_cosmological_const() {
  if (read_parameter_file("cosm_p.in", read_cosmological_values)) return 1;
  if (check_cosmological_const()) return 1;
  derive_cosmological_const();
  return 0;
}

void reset_cosmology() {
  H0 = omega_m = omega_lambda = 0;
  nu_number = 0;
  omega_b = X_M = T0 = 0;
  km_Mp = He_to_H = X_N = Y_N = delta_el = ro_crit = 0;
  N0_b = N0_H = N0_e = N0_nuclear = eV_erg = 0;
  omega_gamma = omega_nu_rel = omega_k = 0;
}

double H(double z) {
  const double a = 1 + z;
  return H0 * std::sqrt(((std::pow(a, 2) * omega_k + omega_lambda) + std::pow(a, 3) * omega_m) +
                        std::pow(a, 4) * (omega_gamma + omega_nu_rel));
}

double redshift(double x) { return std::exp(x) - 1; }

double N_nuclear(double z) {
  const double a = 1 + z;
  return ((N0_nuclear * a) * a) * a;
}

double N_e_tot(double z) {
  const double a = 1 + z;
  return ((N0_e * a) * a) * a;
}

double T_br(double z) { return (1 + z) * T0; }

double Hav(double x) { return x >= 0 ? 1 : 0; }
