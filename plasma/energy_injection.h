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
//
// With the calibrated atom the split follows the full atom's treatment
// (HYREC-2; Galli et al. 2013): its variable is x_e = n_e / n_H, free
// electrons per hydrogen nucleus, taken at most 1. The shares come from the
// energy losses of the fast secondary electrons (Shull & van Steenberg
// 1985, whose fits Chen & Kamionkowski 2004 write in x_e): what heats is
// lost in Coulomb collisions with the free electrons, whose density counts
// those of ionized helium too, so the ionized share of hydrogen alone
// would put too little into heat while helium is ionized. The ionizations
// per volume are then (1 - x_e)/3 of the power over 13.6 eV, the
// excitations (1 - x_e)/3 of it over 10.2 eV, in the standard atom's
// energies whatever the run's constants (the shares are fits to the
// electrons' cascades in the standard atom: a number of ionizations per
// energy deposited). The full atom puts the excitations a quarter into 2s
// and three quarters into 2p: the shares of the levels' statistical
// weights, so into an n = 2 shell whose 2s and 2p populations the
// three-level atom holds in that ratio they are its single excitation,
// which ionizes with the probability 1 - C. The full atom ties 2s and 2p
// through its higher levels; with each level left to itself instead (2p
// atoms waiting for the slow Lyman-alpha escape, 2s ones for the two-photon
// decay) x_e came out 1.4 % above HYREC-2's at z = 800 for p_ann = 3e-27,
// against 0.1 % with the shared level.
#ifndef KELVARN_PLASMA_ENERGY_INJECTION_H
#define KELVARN_PLASMA_ENERGY_INJECTION_H

#include "atomic/run_setup.h"

// Share of the deposited energy that heats the gas, for the ionized share
// x_ion of hydrogen (taken at most 1).
double heat_share(double x_ion);

// Injected power per volume at redshift zz, erg cm^-3 s^-1, for the physics
// options of `setup`.
double injected_power(double zz, const run_setup& setup);

// Rate (s^-1) at which a neutral hydrogen atom is ionized by the deposited
// power `deposited` (erg cm^-3 s^-1) at hydrogen density n_H (cm^-3),
// directly and through n = 2, which it leaves for the ground state with the
// probability C.
double injected_ionization_rate(double deposited, double n_H, double C, const run_setup& setup);
// The same for the calibrated atom: the shares split with x_e = n_e / n_H
// (see above), at n_HI neutral hydrogen atoms per cm^3.
double full_atom_injected_ionization_rate(double deposited, double n_HI, double x_e, double C,
                                          const run_setup& setup);

// k / H of the delayed deposition at redshift zz, where the expansion rate is
// H_zz (s^-1): d eps_dep / d ln(1+z) = (delayed_dilution + k) eps_dep - k eps_inj.
constexpr double delayed_dilution = 7;  // redshifting (4) and dilution of n_H (3)
double delayed_coupling(double zz, double H_zz, const run_setup& setup);

// The deposition of a run's injected energy: the march owns it, and its
// functions are given the set-up.
struct energy_deposition {
  // Deposited power per volume (erg cm^-3 s^-1) at the current step's z and
  // at the previous step's z_; both 0 without injection.
  double deposited_power = 0;
  double deposited_power_ = 0;

  // Starts the deposition of a pass at z0: nothing deposited yet for delayed
  // deposition, the injected power on the spot.
  void prepare_injection_pass(double z0, const run_setup& setup);
  // Advances the deposition to the step from zz_ (expansion rate H_zz_,
  // s^-1) to zz (H_zz): sets deposited_power_ to the value of the step
  // before and deposited_power at zz.
  void prepare_injection_step(double zz, double H_zz, double zz_, double H_zz_,
                              const run_setup& setup);
};

#endif
