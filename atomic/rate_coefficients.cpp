#include "atomic/rate_coefficients.h"

#include <cmath>

#include "atomic/run_setup.h"

namespace {

// Photoionization rate (s^-1) per atom in the first excited level that
// balances the recombination coefficient `weighted_recombination` (cm^3 s^-1,
// already multiplied by the statistical-weight factor of the level) in
// thermal equilibrium: the Saha factor, the quantum concentration g (g_e at
// the temperature, cm^-3) times the Boltzmann factor `boltzmann` =
// exp(-I_excited / kT) of the level.
double detailed_balance_ionization(double boltzmann, double g, double weighted_recombination) {
  return boltzmann * (g * weighted_recombination);
}

}  // namespace

// Boltzmann factor exp(-I / kT) of the helium levels, ionization energy I in
// erg, the exponent formed as -I / (kB T).
double run_setup::helium_boltzmann_factor(double I, double T) const {
  return std::exp(-I / (kB * T));
}

// That of hydrogen n = 2, the exponent formed as ((-I) / kB) / T.
double run_setup::hydrogen_boltzmann_factor(double T) const {
  return std::exp(((-I2s_HydI) / kB) / T);
}

namespace {

// Statistical-weight factors of He I 2s against the He II ground state
// (g = 2) and the electron spin (g = 2): singlet 2s (g = 1) 4, triplet 2s
// (g = 3) 4/3. Hydrogen and He II have the factor 1.
constexpr double singlet_weight = 4;
constexpr double triplet_weight = 4.0 / 3.0;

}  // namespace

// Case-B recombination onto He I, the four-parameter fit (helium_fit).
double run_setup::helium_fit_value(double T, const helium_fit& fit) const {
  const double s = std::sqrt(T / 3);
  const double r = std::sqrt(T / helium_T_1);
  return (fit.a * 1000000) / (std::pow(1 + r, 1 + fit.b) * (std::pow(1 + s, 1 - fit.b) * s));
}

// cm^3 s^-1. The calibrated atom scales the fit to the constants as every
// atomic rate coefficient scales (atomic/hydrogen_calibration.h).
template <hydrogen_model atom>
double run_setup::helium_recombination(double T, const helium_fit& fit) const {
  if constexpr (atom == hydrogen_model::calibrated) {
    const constants_scaling scaling = constants_scaling_now();
    return helium_fit_value(T * scaling.temperature, fit) * scaling.rate;
  } else {
    return helium_fit_value(T, fit) * V_recombination;
  }
}

// Hydrogen-like with Z = 2: alpha_HeII(T) = Z alpha_H(T / Z^2).
template <hydrogen_model atom>
double run_setup::recomb_HeIII_for(double T) const {
  if constexpr (atom == hydrogen_model::calibrated) {
    const constants_scaling scaling = constants_scaling_now();
    return 2 * pequignot_case_B(0.25 * T * scaling.temperature) * scaling.rate;
  } else {
    return 2 * recomb_HydII(0.25 * T);
  }
}

// The photoionization rate of each channel at temperature T from g = g_e(T)
// and the channel's recombination coefficient at T.
double run_setup::ion_HeII_from(double T, double g, double recomb_HeIII) const {
  return detailed_balance_ionization(helium_boltzmann_factor(I2s_HeII, T), g, recomb_HeIII);
}

double run_setup::ion_HeI_from(double T, double g, double recomb_HeII) const {
  return detailed_balance_ionization(helium_boltzmann_factor(I2s_HeI, T), g,
                                     recomb_HeII * singlet_weight);
}

double run_setup::ion_orto_HeI_from(double T, double g, double recomb_orto_HeII) const {
  return detailed_balance_ionization(helium_boltzmann_factor(I2s_orto_HeI, T), g,
                                     recomb_orto_HeII * triplet_weight);
}

double run_setup::ion_HydI_from(double T, double g, double recomb_HydII_fudged) const {
  return detailed_balance_ionization(hydrogen_boltzmann_factor(T), g, recomb_HydII_fudged);
}

double run_setup::g_e(double T) const { return std::pow(kB * me * T * 0.5 / pi, 1.5) / h / h / h; }

double run_setup::planckian_photon_per_mode(double nu, double T) const {
  return 1 / (std::exp((pi + pi) * h * nu / kB / T) - 1);
}

// Case-B fit of Pequignot, Petitjean and Boisson in t = T / 10^4 K.
double run_setup::recomb_HydII(double T) const {
  const double t = T / 10000;
  const double alpha = (4.309e-13 * std::pow(t, -0.6166)) / (1 + 0.6703 * std::pow(t, 0.53));
  return alpha * V_recombination;
}

template <hydrogen_model atom>
double run_setup::recomb_HydII_fudged_for(double T) const {
  // The calibrated coefficient here is the one the photoionization from
  // n = 2 at T_r = T balances: its heating term, nil at T_m = T_r above
  // T_r ~ 1400 K, acts only where that photoionization is some e^-28 of the
  // recombination, and is left out.
  if constexpr (atom == hydrogen_model::calibrated)
    return unheated_calibrated_recomb_HydII(T) * F_H;
  else
    return recomb_HydII(T) * F_H;
}

// Kept out of line: a step asks for these rates at both of its ends, and
// compiled into the step at both calls they took 0.2 % more of a run's
// instructions than one function called twice.
template <hydrogen_model atom>
[[gnu::noinline]] radiation_rates run_setup::radiation_rates_for(double T) const {
  const double g = g_e(T);
  radiation_rates rates;
  rates.recomb_HeIII = recomb_HeIII_for<atom>(T);
  rates.ion_HeII = ion_HeII_from(T, g, rates.recomb_HeIII);
  rates.recomb_HeII = helium_recombination<atom>(T, singlet_fit);
  rates.ion_HeI = ion_HeI_from(T, g, rates.recomb_HeII);
  rates.recomb_orto_HeII = helium_recombination<atom>(T, triplet_fit);
  rates.ion_orto_HeI = ion_orto_HeI_from(T, g, rates.recomb_orto_HeII);
  rates.ion_HydI = ion_HydI_from(T, g, recomb_HydII_fudged_for<atom>(T));
  return rates;
}

template double run_setup::recomb_HydII_fudged_for<hydrogen_model::three_level>(double T) const;
template double run_setup::recomb_HydII_fudged_for<hydrogen_model::calibrated>(double T) const;
template radiation_rates run_setup::radiation_rates_for<hydrogen_model::three_level>(
    double T) const;
template radiation_rates run_setup::radiation_rates_for<hydrogen_model::calibrated>(double T) const;

// The functions of the run's atom, chosen at every call.
double run_setup::recomb_HydII_fudged(double T) const {
  return hydrogen_calibrated() ? recomb_HydII_fudged_for<hydrogen_model::calibrated>(T)
                               : recomb_HydII_fudged_for<hydrogen_model::three_level>(T);
}

double run_setup::ion_HydI_fudged(double T) const {
  return ion_HydI_from(T, g_e(T), recomb_HydII_fudged(T));
}

double run_setup::recomb_HeIII(double T) const {
  return hydrogen_calibrated() ? recomb_HeIII_for<hydrogen_model::calibrated>(T)
                               : recomb_HeIII_for<hydrogen_model::three_level>(T);
}

double run_setup::ion_HeII(double T) const { return ion_HeII_from(T, g_e(T), recomb_HeIII(T)); }

double run_setup::recomb_HeII(double T) const {
  return hydrogen_calibrated() ? helium_recombination<hydrogen_model::calibrated>(T, singlet_fit)
                               : helium_recombination<hydrogen_model::three_level>(T, singlet_fit);
}

double run_setup::ion_HeI(double T) const { return ion_HeI_from(T, g_e(T), recomb_HeII(T)); }

double run_setup::recomb_orto_HeII(double T) const {
  return hydrogen_calibrated() ? helium_recombination<hydrogen_model::calibrated>(T, triplet_fit)
                               : helium_recombination<hydrogen_model::three_level>(T, triplet_fit);
}

double run_setup::ion_orto_HeI(double T) const {
  return ion_orto_HeI_from(T, g_e(T), recomb_orto_HeII(T));
}

radiation_rates run_setup::radiation_rates_at(double T) const {
  return hydrogen_calibrated() ? radiation_rates_for<hydrogen_model::calibrated>(T)
                               : radiation_rates_for<hydrogen_model::three_level>(T);
}

double run_setup::Hydrogen_fudge_fun(double z) const {
  const double distance = (z - z_perturbation) / Delta_z_perturbation;
  return A_perturbation_H / (distance * distance + 1);
}
