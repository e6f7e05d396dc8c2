// The 5x5 rate matrices at both ends of a step and the inhibition
// coefficients. Element (i, j), at flat position 5*i + j, is the rate (s^-1)
// at which one particle of species i turns into species j.
#ifndef KELVARN_NETWORK_RATE_MATRIX_H
#define KELVARN_NETWORK_RATE_MATRIX_H

#include "atomic/escape_rates.h"
#include "atomic/hydrogen_calibration.h"
#include "transfer/helium_line_escape.h"

// Inhibition coefficients of one end of a step.
struct inhibition_set {
  double HeIII, HeII, HeII_orto, HydII;
};

// Rate coefficients of one end of a step: recombination in cm^3 s^-1,
// photoionization from the first excited level in s^-1.
struct rate_set {
  double recomb_HeIII, ion_HeII, recomb_HeII, ion_HeI, recomb_orto_HeII, ion_orto_HeI, recomb_HydII,
      ion_HydI;
};

// exp((I2s - I1)/kT) for each channel: turns a photoionization rate from the
// 2s level into one per ground-state atom.
struct ground_state_factors {
  double HeII, HeI, HeI_orto, HydI;
};

// What the run fixes for the matrices: the cubes of the line wavelengths
// (cm^3), the hydrogen continuum opacity at the triplet line per unit H I
// fraction, and the two He I lines as their removal by hydrogen needs them.
struct matrix_run {
  double lambda_cubed_HeII, lambda_cubed_para, lambda_cubed_ortho, lambda_cubed_hydrogen;
  double ortho_continuum_opacity;
  helium_line_of_run para, ortho;
};

// What the redshift of the current step fixes.
struct step_at_z {
  double N_e_tot;               // all electrons, cm^-3
  ground_state_factors ground;  // at the radiation temperature
  double boltzmann_2p2s;        // exp(-E_2p2s/kT), singlet He I
  double boltzmann_2p2s_orto;   // exp(-E_2p2s/kT), triplet He I
  sobolev_line HeII_line, para_line, ortho_line, hydrogen_line;
  double ortho_continuum_opacity;  // hydrogen continuum at the triplet line, per unit H I fraction
  helium_line_at_z para_removal;
  helium_line_at_z ortho_removal;  // its line opacity is that of the triplet escape rate too
};

// The escape terms of the He I lines that the step and the He I fraction
// alone fix, at the fraction they were last evaluated for: an iteration
// that leaves the He I fraction as it was (a fifth of them in the example)
// takes them over. prepare_matrix_step forgets them.
struct helium_escape_at_fraction {
  double x_HeI;              // the fraction, NaN for none
  double para_escape;        // escape rate of the singlet line, s^-1
  double ortho_rate;         // Sobolev rate R of the triplet line, s^-1
  double ortho_thick_share;  // its share 1 - e^-tau, tau = A / R
};

// The functions of the rate matrices are members of the network layer
// (network/network_layer.h).

#endif
