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

// Share of the deposited energy that heats the gas, for the ionized share
// x_ion of hydrogen (taken at most 1).
double heat_share(double x_ion);

#endif
