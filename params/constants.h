// Fundamental constants (the entries of "fund.in"), the atomic units derived
// from them, and the scaling factors that carry the atomic fits, made for the
// reference constants, over to the constants of the run. CGS units, charge in
// esu.
#ifndef KELVARN_PARAMS_CONSTANTS_H
#define KELVARN_PARAMS_CONSTANTS_H

#include <cmath>

// Reference constants for which the atomic fits of the program were made.
constexpr double e_ref = 4.80320427e-10;   // esu
constexpr double h_ref = 1.054571628e-27;  // hbar, erg s
constexpr double c_ref = 29979245800.0;    // cm s^-1
constexpr double me_ref = 9.10938215e-28;  // g
constexpr double k_ref = 1.3806504e-16;    // erg K^-1

// The constants of a run: set once from its parameters
// (init_general_assist_const derives the second group from the first), read
// only afterwards. All 0 before.
struct fundamental_constants {
  // As given ("fund.in"), in the order of the file.
  double G = 0;   // gravitational constant, cm^3 g^-1 s^-2
  double h = 0;   // reduced Planck constant hbar, erg s (every formula uses it as hbar)
  double c = 0;   // speed of light, cm s^-1
  double me = 0;  // electron mass, g
  double mp = 0;  // proton mass, g
  double e = 0;   // elementary charge, esu
  double kB = 0;  // Boltzmann constant, erg K^-1

  // The value of pi used by every formula of the program, 3.14159265359.
  double pi = 0;

  // Derived by init_general_assist_const.
  double me_reduced = 0;       // reduced mass of electron and proton, g
  double I = 0;                // hydrogen ionization energy from the ground state, erg
  double freq1 = 0;            // hydrogen ionization frequency I/(2 pi hbar), Hz
  double a_St_B = 0;           // Stefan-Boltzmann constant, erg cm^-2 s^-1 K^-4
  double sigma_t = 0;          // Thomson cross-section, cm^2
  double mH = 0;               // hydrogen atom mass me + mp, g
  double V_energy = 0;         // scaling of atomic energies, 1
  double V_one_photon = 0;     // scaling of one-photon decay rates, 1
  double V_two_photon = 0;     // scaling of two-photon decay rates, 1
  double V_recombination = 0;  // scaling of recombination coefficients, 1

  // Stefan-Boltzmann constant of the reference constants (not of "fund.in"),
  // erg cm^-2 s^-1 K^-4, the same for every run; the Compton coupling of the
  // matter temperature uses it. pi^2 with pi = 3.14159265359.
  double a_St_B_stand =
      std::pow(k_ref, 4) * 9.869604401090658 / 60 / c_ref / c_ref / std::pow(h_ref, 3);

  // Writes pi = 3.14159265359 and me_reduced ... V_recombination from
  // G ... kB.
  void init_general_assist_const();
};

#endif
