// Fundamental constants (read from "fund.in"), the atomic units derived from
// them, and the scaling factors that carry the atomic fits, made for the
// reference constants, over to the constants of the run. CGS units, charge in
// esu.
#ifndef KELVARN_PARAMS_CONSTANTS_H
#define KELVARN_PARAMS_CONSTANTS_H

#include <cstdio>

// Read from "fund.in", in the order of the file.
extern double G;   // gravitational constant, cm^3 g^-1 s^-2
extern double h;   // reduced Planck constant hbar, erg s (every formula uses it as hbar)
extern double c;   // speed of light, cm s^-1
extern double me;  // electron mass, g
extern double mp;  // proton mass, g
extern double e;   // elementary charge, esu
extern double kB;  // Boltzmann constant, erg K^-1

// The value of pi used by every formula of the program, 3.14159265359.
extern double pi;

// Derived by init_general_assist_const.
extern double me_reduced;  // reduced mass of electron and proton, g
extern double I;           // hydrogen ionization energy from the ground state, erg
extern double freq1;       // hydrogen ionization frequency I/(2 pi hbar), Hz
extern double a_St_B;      // Stefan-Boltzmann constant, erg cm^-2 s^-1 K^-4
extern double sigma_t;     // Thomson cross-section, cm^2
extern double mH;          // hydrogen atom mass me + mp, g
extern double V_energy;         // scaling of atomic energies, 1
extern double V_one_photon;     // scaling of one-photon decay rates, 1
extern double V_two_photon;     // scaling of two-photon decay rates, 1
extern double V_recombination;  // scaling of recombination coefficients, 1

// Reference constants for which the atomic fits of the program were made.
constexpr double e_ref = 4.80320427e-10;   // esu
constexpr double h_ref = 1.054571628e-27;  // hbar, erg s
constexpr double c_ref = 29979245800.0;    // cm s^-1
constexpr double me_ref = 9.10938215e-28;  // g
constexpr double k_ref = 1.3806504e-16;    // erg K^-1

// Stefan-Boltzmann constant of the reference constants (not of "fund.in"),
// erg cm^-2 s^-1 K^-4; the Compton coupling of the matter temperature uses it.
extern const double a_St_B_stand;

// Reads "fund.in" and checks it (the two functions below). 0 on success, 1
// after a message.
int init_fund_const();
// The value part of init_fund_const, on an already opened stream: writes
// G, h, c, me, mp, e and kB in the order of the file.
void read_fund_values(FILE* file);
// The check part. Writes pi = 3.14159265359 whatever it finds (the one
// place that sets it), then prints the message and returns 1 when one of
// G ... kB is not a positive finite number; 0 otherwise.
int check_fund_const();

// Writes me_reduced ... V_recombination from G ... kB and pi.
void init_general_assist_const();

// Sets G ... kB, pi and every derived constant back to 0, their values at
// program start.
void reset_constants();

#endif
