// Implicit update of the abundances over one step of ln(1+z).
#ifndef KELVARN_PLASMA_ABUNDANCE_H
#define KELVARN_PLASMA_ABUNDANCE_H

#include "plasma/components.h"

extern double ww;   // weight of the rates at the current end of the step, 0.5
extern double ww_;  // weight of the rates at the previous end, 1 - ww

// Updates every species of the chain in chain order, then the electrons.
// Returns 0.
int abundances(comp_of_plasm* first);
// The same with the expansion rates H(z) and H(z_) (s^-1) already known.
int abundances(comp_of_plasm* first, double H_z, double H_z_);

// The same split for the march. prepare_abundance_step evaluates what the
// step fixes: the weights with the expansion rates H(z) and H(z_) (s^-1)
// and the terms of the previous end, from matrix_ and the abundances of the
// previous step; matrix_ must be that of the step. abundances_of_step then
// updates the chain starting at `first` (always first_comp) from matrix and
// the current abundances, to the last bit as abundances(first) does.
void prepare_abundance_step(comp_of_plasm* first, double H_z, double H_z_);
int abundances_of_step(comp_of_plasm* first);

#endif
