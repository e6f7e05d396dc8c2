// Case-B recombination coefficients (cm^3 s^-1) and the photoionization
// rates from the first excited level (s^-1) that follow from them by
// detailed balance. Temperatures in K. The functions are members of the
// set-up of a run (atomic/run_setup.h).
#ifndef KELVARN_ATOMIC_RATE_COEFFICIENTS_H
#define KELVARN_ATOMIC_RATE_COEFFICIENTS_H

// The seven coefficients that the radiation temperature T (K) sets, all but
// the hydrogen recombination at the matter temperature: each as its function
// gives it, with g_e(T) and each recombination coefficient evaluated once.
struct radiation_rates {
  double recomb_HeIII, ion_HeII;          // cm^3 s^-1; s^-1
  double recomb_HeII, ion_HeI;            // singlet He I
  double recomb_orto_HeII, ion_orto_HeI;  // triplet He I
  double ion_HydI;                        // ion_HydI_fudged(T)
};

// Case-B recombination onto He I, the four-parameter fit
// a / [s (1 + s)^(1-b) (1 + r)^(1+b)] with s = sqrt(T / 3 K) and
// r = sqrt(T / T_1): a in m^3 s^-1.
struct helium_fit {
  double a;  // m^3 s^-1
  double b;
};

#endif
