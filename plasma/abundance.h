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

extern double ww;   // weight of the rates at the current end of the step, 0.5
extern double ww_;  // weight of the rates at the previous end, 1 - ww

// Updates the x of the five species in chain order (the records of
// species_in_chain_order), each solved with the latest x of the others,
// then El.x from the chain starting at `first`, the head of the chain
// (always first_comp). Reads z and z_ of the march state, D_ln_1_plus_z,
// the x and x_ of the records. The composition of the two functions below.
void abundances(comp_of_plasm* first, const double* rates, const double* rates_);

// The same split for the march. prepare_abundance_step evaluates what the
// step fixes: the weights with the expansion rates H_z = H(z) and
// H_z_ = H(z_) (s^-1), the step D_ln_1_plus_z and the terms of the previous
// end, from `rates_` and the abundances x_ of the previous step; it keeps
// them until the next call. abundances_of_step then updates the species and
// El (the chain starting at `first`) from `rates` and the current
// abundances.
void prepare_abundance_step(double H_z, double H_z_, const double* rates_);
void abundances_of_step(comp_of_plasm* first, const double* rates);

#endif
