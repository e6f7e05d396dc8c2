// The cosmological background: expansion rate, number densities and radiation
// temperature, from the cosmological parameters ("cosm_p.in") and the
// constants.
#ifndef KELVARN_PARAMS_COSMOLOGY_H
#define KELVARN_PARAMS_COSMOLOGY_H

// The background of a run: set once from its parameters and constants
// (run_parameters::derive_cosmological_const), const afterwards in the run's set-up. All 0
// before.
struct cosmology_data {
  // As given ("cosm_p.in"), but the Hubble constant, which is here in s^-1
  // under a name of its own (the parameter H0 is in km s^-1 Mpc^-1).
  double H0_per_s = 0;      // Hubble constant, s^-1 (the parameter H0 times km_Mp)
  double omega_m = 0;       // density parameter of all matter
  double omega_lambda = 0;  // density parameter of the cosmological constant
  int nu_number = 0;        // number of relativistic neutrino species
  double omega_b = 0;       // density parameter of baryons
  double X_M = 0;           // hydrogen mass fraction
  double T0 = 0;            // radiation temperature today, K

  // Derived.
  double km_Mp = 0;         // km per Mpc as conversion factor, 3.2407765e-20
  double He_to_H = 0;       // helium atom mass in hydrogen atom masses, 3.9715
  double X_N = 0;           // share of hydrogen among all nuclei
  double Y_N = 0;           // share of helium among all nuclei
  double delta_el = 0;      // nuclei per electron, 1/(X_N + 2 Y_N)
  double ro_crit = 0;       // critical density today, g cm^-3
  double N0_b = 0;          // baryons today in hydrogen atom masses, cm^-3
  double N0_H = 0;          // hydrogen nuclei today, cm^-3
  double N0_e = 0;          // electrons today (free and bound), cm^-3
  double N0_nuclear = 0;    // nuclei today, cm^-3
  double eV_erg = 0;        // erg per eV, 1.6021765e-12
  double omega_gamma = 0;   // density parameter of the background radiation
  double omega_nu_rel = 0;  // density parameter of the relativistic neutrinos
  double omega_k = 0;       // curvature density parameter

  double H(double z) const;          // expansion rate at redshift z, s^-1
  static double redshift(double x);  // the redshift whose ln(1+z) is x
  double N_nuclear(double z) const;  // nuclei per cm^3 at z
  double N_e_tot(double z) const;    // electrons (free and bound) per cm^3 at z
  double T_br(double z) const;       // background radiation temperature at z, K
  static double Hav(double x);       // step function: 1 for x >= 0, else 0 (also for NaN)
};

#endif
