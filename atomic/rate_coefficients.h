// Case-B recombination coefficients (cm^3 s^-1) and the photoionization
// rates from the first excited level (s^-1) that follow from them by
// detailed balance. Temperatures in K.
#ifndef KELVARN_ATOMIC_RATE_COEFFICIENTS_H
#define KELVARN_ATOMIC_RATE_COEFFICIENTS_H

#include "params/physics_options.h"

double g_e(double T);                               // free-electron quantum concentration, cm^-3
double planckian_photon_per_mode(double nu, double T);  // black-body occupation number at nu (Hz)
double recomb_HydII(double T);
// The two hydrogen coefficients times the fudge factor F_H. Both write the
// global F_H: a non-positive one is set to 1.0 for the rest of the run (a
// NaN is left as it is). The check of "fudge_factors.in" refuses such a
// value, so in a run they find F_H positive and leave it alone.
double recomb_HydII_fudged(double T);
double ion_HydI_fudged(double T);
double recomb_HeIII(double T);
double ion_HeII(double T);
double recomb_HeII(double T);       // onto the singlet He I levels
double ion_HeI(double T);           // singlet He I from 2s
double recomb_orto_HeII(double T);  // onto the triplet He I levels
double ion_orto_HeI(double T);      // triplet He I from 2s
double Hydrogen_fudge_fun(double z);  // Lorentzian perturbation of the electron table

// The seven coefficients that the radiation temperature T (K) sets, all but
// the hydrogen recombination at the matter temperature: each as its function
// gives it, with g_e(T) and each recombination coefficient evaluated once.
// Writes F_H as recomb_HydII_fudged does.
struct radiation_rates {
  double recomb_HeIII, ion_HeII;          // cm^3 s^-1; s^-1
  double recomb_HeII, ion_HeI;            // singlet He I
  double recomb_orto_HeII, ion_orto_HeI;  // triplet He I
  double ion_HydI;                        // ion_HydI_fudged(T)
};
radiation_rates radiation_rates_at(double T);

// The functions above that depend on the hydrogen atom take the run's
// (physics_options.hydrogen) at every call; these two take the atom given.
// The march fixes the atom once a pass and calls them, so that a step of
// the three-level atom carries no test of the option.
template <hydrogen_model atom> double recomb_HydII_fudged_for(double T);
template <hydrogen_model atom> radiation_rates radiation_rates_for(double T);

#endif
