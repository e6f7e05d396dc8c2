// Implicit update of the abundances over one step of ln(1+z).
//
// The rates come as two 5x5 rate matrices, `rates` at the current redshift
// z and `rates_` at the previous step's z_: element (i, j), at flat
// position 5*i + j (n_species * i + j), is the rate (s^-1) at which one
// particle of species i (its record's index) turns into species j. Only the
// six transitions between neighbouring ionization states of one element
// (H I - H II, He I - He II - He III) enter; every other element is 0 in the
// network's matrices and is not read.
#ifndef KELVARN_PLASMA_ABUNDANCE_H
#define KELVARN_PLASMA_ABUNDANCE_H

#include "plasma/components.h"

// What a step fixes for the update of each species
// (plasma_layer::prepare_abundance_step).
struct abundance_step {
  double current_weight;  // ww / H(z), s
  double a;               // -1 / step_ln_1_plus_z
  // (ww_ / H(z_)) (P[j] M_[j][i] - P[i] M_[i][j]) for the neighbours j of
  // species i (at most two)
  double previous_terms[n_species][2];
};

#endif
