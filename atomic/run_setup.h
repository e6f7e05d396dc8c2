// The set-up of a run: its parameters (params/run_parameters.h), the level
// data of hydrogen, He II and He I derived from its constants, and the
// constants of the fits, all made once from its kelvarn::Parameters by the
// constructor; a run holds it const. The atomic physics on them (rate
// coefficients, cross-sections and opacities, escape rates, the calibrated
// hydrogen atom) are its const members: each reads the set-up and its
// arguments and writes nothing but its result.
#ifndef KELVARN_ATOMIC_RUN_SETUP_H
#define KELVARN_ATOMIC_RUN_SETUP_H

#include "atomic/cross_sections.h"
#include "atomic/escape_rates.h"
#include "atomic/hydrogen_calibration.h"
#include "atomic/level_data.h"
#include "atomic/rate_coefficients.h"
#include "params/run_parameters.h"

class run_setup : public run_parameters, public atomic_data {
 public:
  // The set-up of the run of `parameters`, which passed their checks
  // (params/validation.h): the constants, background, control and options,
  // then the level data. The calibrated atom takes its curves from
  // `calibration` (the fitted table unless the calibration's trial program
  // gives its own).
  explicit run_setup(const kelvarn::Parameters& parameters,
                     const hydrogen_calibration_table& calibration = fitted_hydrogen_calibration);

  // The table of the calibrated hydrogen atom.
  const hydrogen_calibration_table& hydrogen_calibration;

  // The constants of the He I recombination fits: T_1 of both (K) and the
  // singlet's and the triplet's (a, b), the powers of ten taken once.
  double helium_T_1;
  helium_fit singlet_fit, triplet_fit;

  // --- Level data (atomic/level_data.cpp)

  // Frequency (Hz) of the He I resonance line to the ground state from the
  // upper level whose ionization energy is I_upper (erg): (I1_HeI - I_upper)
  // / (2 pi hbar), formed as (I1_HeI - I_upper) * 0.5 / pi / h.
  double HeI_line_frequency(double I_upper) const;

  // Write the level data of each atom or ion from the constants (I, V_*,
  // eV_erg, h, c, pi): the constructor's work. Not const: a run, which
  // holds its set-up const, cannot call them.
  void HydI_atomic_data();
  void HeII_atomic_data();
  void HeI_atomic_data();

  // --- Rate coefficients (atomic/rate_coefficients.cpp), temperatures in K

  double g_e(double T) const;  // free-electron quantum concentration, cm^-3
  double planckian_photon_per_mode(double nu,
                                   double T) const;  // black-body occupation number at nu (Hz)
  double recomb_HydII(double T) const;
  // The two hydrogen coefficients times the fudge factor F_H.
  double recomb_HydII_fudged(double T) const;
  double ion_HydI_fudged(double T) const;
  double recomb_HeIII(double T) const;
  double ion_HeII(double T) const;
  double recomb_HeII(double T) const;         // onto the singlet He I levels
  double ion_HeI(double T) const;             // singlet He I from 2s
  double recomb_orto_HeII(double T) const;    // onto the triplet He I levels
  double ion_orto_HeI(double T) const;        // triplet He I from 2s
  double Hydrogen_fudge_fun(double z) const;  // Lorentzian perturbation of the electron table
  radiation_rates radiation_rates_at(double T) const;

  // The functions above that depend on the hydrogen atom take the run's
  // (physics_options.hydrogen) at every call; these two take the atom given.
  // The march fixes the atom once a pass and calls them, so that a step of
  // the three-level atom carries no test of the option.
  template <hydrogen_model atom>
  double recomb_HydII_fudged_for(double T) const;
  template <hydrogen_model atom>
  radiation_rates radiation_rates_for(double T) const;

  // Whether the run uses the calibrated atom ("hydrogen = calibrated").
  bool hydrogen_calibrated() const {
    return physics_options.hydrogen == hydrogen_model::calibrated;
  }

  // --- Cross-sections and opacities (atomic/cross_sections.cpp)

  // Thermal Doppler width of a helium line at temperature T (K), relative to
  // the line frequency: sqrt(T 2 kB / (mH He_to_H)) / c, the thermal speed of
  // a helium atom over c.
  double relative_Dopler_line_width(double T) const;

  double gaunt_ion(double n, double nu) const;
  double hydrogen_ion_crs_sctn(double n, double nu) const;  // cm^2
  double kappa_H(double a, double nu, double x) const;      // a does not enter
  double kappa_He_para(double z, double x) const;
  double kappa_He_orto(double z, double x) const;

  // The same opacities per unit fraction_guarded(x): everything but the
  // fraction, which is the only part that changes while a step iterates.
  // kappa_H(a, nu, x) = kappa_H_per_fraction(nu) * fraction_guarded(x) and
  // kappa_He_*(z, x) = fraction_guarded(x) * kappa_He_*_per_fraction(z).
  double kappa_H_per_fraction(double nu) const;
  double kappa_He_para_per_fraction(double z) const;
  double kappa_He_orto_per_fraction(double z) const;

  // --- Escape rates (atomic/escape_rates.cpp)

  double Gamma_HeI_para_2p(double z) const;  // total width of para 2p, s^-1
  double Gamma_HeI_orto_2p(double z) const;  // total width of ortho 2p J=1, s^-1
  double A_r_hydrogen(double z, double x) const;
  double A_r_heliumII(double z, double x) const;
  double A_r_para_heliumI(double z, double x) const;
  double A_r_ortho_heliumI(double z, double x, double y) const;  // y: neutral hydrogen fraction

  // The Sobolev line of wavelength lambda (cm) and weight g at redshift z;
  // the same from the expansion rate H_z (s^-1) and the nuclei density N_z
  // (cm^-3) of the redshift and the cube of the wavelength (cm^3), for the
  // march, which knows them for the step and the run.
  sobolev_line sobolev_line_at(double z, double lambda, double g) const;
  sobolev_line sobolev_line_of(double H_z, double N_z, double lambda_cubed, double g) const;

  // --- The calibrated hydrogen atom (atomic/hydrogen_calibration.cpp)

  // y = ln(kB T / I) at the temperature T (K).
  double calibration_y(double T) const;
  // How the run's constants carry an atomic recombination coefficient.
  constants_scaling constants_scaling_now() const;
  // The calibrated case-B recombination coefficient of hydrogen at the
  // matter temperature T_m with the radiation at T_r (K), cm^3 s^-1: the
  // constants' scaling, F(y) at T_m and the heating term at T_r / T_m
  // (atomic/hydrogen_calibration.h).
  double calibrated_recomb_HydII(double T_m, double T_r) const;
  // Its parts, which the march keeps from one call to the next: the
  // coefficient without the heating term (at T_m; the one the
  // photoionization balances), and the term's curves at T_r;
  // calibrated_recomb_HydII is their product with heating_factor. Out of
  // line and apart, so that the standard atom's iterations stay as they are.
  [[gnu::cold, gnu::noinline]] double unheated_calibrated_recomb_HydII(double T_m) const;
  [[gnu::cold, gnu::noinline]] recombination_heating recombination_heating_at(double T_r) const;
  // The radiation temperature (K) above which the heating term is nil (g
  // ends at 0; infinity otherwise).
  double recombination_heating_top() const;
  // The factors that the radiation temperature of a step fixes.
  calibration_at_step calibration_at(double T_r) const;
  // D of the Lyman-alpha factor: ln(omega_b h^2 X_M / sqrt(omega_m h^2))
  // less that of calibration_reference_density (atomic/hydrogen_calibration.h).
  double calibration_density() const;

 private:
  double line_wavelength(double I_lower, double I_upper) const;
  double ionization_energy(double eV) const;
  double helium_boltzmann_factor(double I, double T) const;
  double hydrogen_boltzmann_factor(double T) const;
  template <hydrogen_model atom>
  double helium_recombination(double T, const helium_fit& fit) const;
  double helium_fit_value(double T, const helium_fit& fit) const;
  template <hydrogen_model atom>
  double recomb_HeIII_for(double T) const;
  double ion_HeII_from(double T, double g, double recomb_HeIII) const;
  double ion_HeI_from(double T, double g, double recomb_HeII) const;
  double ion_orto_HeI_from(double T, double g, double recomb_orto_HeII) const;
  double ion_HydI_from(double T, double g, double recomb_HydII_fudged) const;
  double helium_line_centre_kappa(double z, double I_upper, double weighted_rate) const;
  double boltzmann_factor(double E_upper, double E_lower, double z) const;
  double emission_width(double E_upper, double E_lower, double A, double z) const;
  double absorption_width(double g_upper, double g_lower, double A, double E_upper, double E_lower,
                          double z) const;
};

#endif
