// Energy injected into the gas by dark-matter annihilation or decay, its
// deposition, and its split into heat, hydrogen ionization and excitation.
//
// Injected power per volume (erg cm^-3 s^-1), with rho_c c^2 the energy
// density of the cold dark matter, (omega_m - omega_b) rho_crit c^2 (1+z)^3:
//   annihilation  p_ann (rho_c c^2)^2 / GeV     (p_ann in cm^3 s^-1 GeV^-1)
//   decay         Gamma  rho_c c^2              (lifetimes much longer than the age)
// Deposition on the spot gives the injected power back at once. Delayed
// deposition follows the energy carried by photons of about an MeV that give
// it up by Compton scattering at the rate 0.1 n_H sigma_T c while the energy
// still in flight redshifts like radiation:
//   d eps_dep / d ln a = -7 eps_dep + k (eps_inj - eps_dep),  k = 0.1 n_H sigma_T c / H,
// starting from 0 at the start of the pass (the recipe of HYREC-2, Lee &
// Ali-Haimoud 2020).
//
// The deposited power is split (Chen & Kamionkowski 2004) with the ionized
// share x of hydrogen: heat (1 + 2x)/3, ionization of hydrogen (1 - x)/3,
// excitation of hydrogen to n = 2 (1 - x)/3. An excitation becomes an
// ionization when the excited atom is photoionized before it reaches the
// ground state, with the probability 1 - C of the three-level atom.
// Helium is neither ionized nor excited.
#ifndef KELVARN_PLASMA_ENERGY_INJECTION_H
#define KELVARN_PLASMA_ENERGY_INJECTION_H

// Deposited power per volume (erg cm^-3 s^-1) at the current step's z and
// at the previous step's z_; both 0 without injection.
extern double deposited_power;
extern double deposited_power_;

// Injected power per volume at redshift zz, erg cm^-3 s^-1, for the run's
// physics options.
double injected_power(double zz);

// Starts the deposition of a pass at z0: nothing deposited yet for delayed
// deposition, the injected power on the spot.
void prepare_injection_pass(double z0);
// Advances the deposition to the step from z_ (expansion rate H_z_, s^-1)
// to z (H_z): sets deposited_power_ to the value of the step before and
// deposited_power at z.
void prepare_injection_step(double zz, double H_zz, double zz_, double H_zz_);

// Share of the deposited energy that heats the gas, for the ionized share
// x_ion of hydrogen (taken at most 1).
double heat_share(double x_ion);

// Rate (s^-1) at which a neutral hydrogen atom is ionized by the deposited
// power `deposited` (erg cm^-3 s^-1) at hydrogen density n_H (cm^-3),
// directly and through n = 2, which it leaves for the ground state with the
// probability C.
double injected_ionization_rate(double deposited, double n_H, double C);

// Sets the deposited powers back to 0, as at program start.
void reset_energy_injection();

#endif
