#include "atomic/rate_coefficients.h"

#include <cmath>

#include "atomic/level_data.h"
#include "params/constants.h"
#include "params/run_control.h"

namespace {

// A non-positive hydrogen fudge factor is repaired to 1 for the rest of the
// run (a NaN is left as it is).
void repair_hydrogen_fudge_factor() {
  if (F_H <= 0) F_H = 1.0;
}

// Photoionization rate (s^-1) per atom in the first excited level that
// balances the recombination coefficient `weighted_recombination` (cm^3 s^-1,
// already multiplied by the statistical-weight factor of the level) in
// thermal equilibrium at T: the Saha factor g_e(T) times the Boltzmann factor
// `boltzmann` = exp(-I_excited / kT) of the level.
double detailed_balance_ionization(double boltzmann, double T, double weighted_recombination) {
  return boltzmann * (g_e(T) * weighted_recombination);
}

// Boltzmann factor exp(-I / kT) of the helium levels, ionization energy I in
// erg, the exponent formed as -I / (kB T).
double helium_boltzmann_factor(double I, double T) { return std::exp(-I / (kB * T)); }

// Case-B recombination coefficient onto He I (cm^3 s^-1), the four-parameter
// fit a / [s (1 + s)^(1-b) (1 + r)^(1+b)] with s = sqrt(T / 3 K) and
// r = sqrt(T / 10^5.114 K); a is given as log10 of its value in m^3 s^-1.
double helium_recombination(double T, double log10_a, double b) {
  const double s = std::sqrt(T / 3);
  const double r = std::sqrt(T / std::pow(10.0, 5.114));
  const double alpha =
      (std::pow(10.0, log10_a) * 1000000) / (std::pow(1 + r, 1 + b) * (std::pow(1 + s, 1 - b) * s));
  return alpha * V_recombination;
}

}  // namespace

double g_e(double T) { return std::pow(kB * me * T * 0.5 / pi, 1.5) / h / h / h; }

double planckian_photon_per_mode(double nu, double T) {
  return 1 / (std::exp((pi + pi) * h * nu / kB / T) - 1);
}

// Case-B fit of Pequignot, Petitjean and Boisson in t = T / 10^4 K.
double recomb_HydII(double T) {
  const double t = T / 10000;
  const double alpha = (4.309e-13 * std::pow(t, -0.6166)) / (1 + 0.6703 * std::pow(t, 0.53));
  return alpha * V_recombination;
}

double recomb_HydII_fudged(double T) {
  repair_hydrogen_fudge_factor();
  return recomb_HydII(T) * F_H;
}

double ion_HydI_fudged(double T) {
  repair_hydrogen_fudge_factor();
  // Hydrogen's exponent is formed as ((-I) / kB) / T.
  const double boltzmann = std::exp(((-I2s_HydI) / kB) / T);
  return detailed_balance_ionization(boltzmann, T, recomb_HydII_fudged(T));
}

// Hydrogen-like with Z = 2: alpha_HeII(T) = Z alpha_H(T / Z^2).
double recomb_HeIII(double T) { return 2 * recomb_HydII(0.25 * T); }

double ion_HeII(double T) {
  return detailed_balance_ionization(helium_boltzmann_factor(I2s_HeII, T), T, recomb_HeIII(T));
}

double recomb_HeII(double T) { return helium_recombination(T, -16.744, 0.711); }

// Singlet 2s (g = 1) against the He II ground state (g = 2) and the electron
// spin (g = 2): weight factor 4.
double ion_HeI(double T) {
  return detailed_balance_ionization(helium_boltzmann_factor(I2s_HeI, T), T, recomb_HeII(T) * 4);
}

double recomb_orto_HeII(double T) { return helium_recombination(T, -16.306, 0.761); }

// Triplet 2s (g = 3) against the same 4 states: weight factor 4/3.
double ion_orto_HeI(double T) {
  return detailed_balance_ionization(helium_boltzmann_factor(I2s_orto_HeI, T), T,
                                     recomb_orto_HeII(T) * (4.0 / 3.0));
}

double Hydrogen_fudge_fun(double z) {
  const double distance = (z - z_perturbation) / Delta_z_perturbation;
  return A_perturbation_H / (distance * distance + 1);
}
