// The cosmological background: expansion rate, number densities and radiation
// temperature, from the parameters of "cosm_p.in".
#ifndef KELVARN_PARAMS_COSMOLOGY_H
#define KELVARN_PARAMS_COSMOLOGY_H

#include <cstdio>

// Read from "cosm_p.in", in the order of the file.
extern double H0;            // Hubble constant: km s^-1 Mpc^-1 as read, s^-1 after init
extern double omega_m;       // density parameter of all matter
extern double omega_lambda;  // density parameter of the cosmological constant
extern int nu_number;        // number of relativistic neutrino species
extern double omega_b;       // density parameter of baryons
extern double X_M;           // hydrogen mass fraction
extern double T0;            // radiation temperature today, K

// Derived by init_cosmological_const.
extern double km_Mp;         // km per Mpc as conversion factor, 3.2407765e-20
extern double He_to_H;       // helium atom mass in hydrogen atom masses, 3.9715
extern double X_N;           // share of hydrogen among all nuclei
extern double Y_N;           // share of helium among all nuclei
extern double delta_el;      // nuclei per electron, 1/(X_N + 2 Y_N)
extern double ro_crit;       // critical density today, g cm^-3
extern double N0_b;          // baryons today in hydrogen atom masses, cm^-3
extern double N0_H;          // hydrogen nuclei today, cm^-3
extern double N0_e;          // electrons today (free and bound), cm^-3
extern double N0_nuclear;    // nuclei today, cm^-3
extern double eV_erg;        // erg per eV, 1.6021765e-12
extern double omega_gamma;   // density parameter of the background radiation
extern double omega_nu_rel;  // density parameter of the relativistic neutrinos
extern double omega_k;       // curvature density parameter

// Reads "cosm_p.in", checks it and derives the background. Call once: it
// converts H0 in place. 0 on success, 1 after a message.
int init_cosmological_const();
void read_cosmological_values(FILE* file);
int check_cosmological_const();
// The derivation part: H0 in s^-1, element fractions, number densities and
// density parameters, from the checked values and the constants of fund.in.
void derive_cosmological_const();

double H(double z);          // expansion rate at redshift z, s^-1
double redshift(double x);   // the redshift whose ln(1+z) is x
double N_nuclear(double z);  // nuclei per cm^3 at z
double N_e_tot(double z);    // electrons (free and bound) per cm^3 at z
double T_br(double z);       // background radiation temperature at z, K
double Hav(double x);        // step function: 1 for x >= 0, else 0 (also for NaN)

// Sets the parameters of "cosm_p.in" and everything derived from them back
// to 0, their values at program start.
void reset_cosmology();

#endif
