// Implicit update of the abundances over one step of ln(1+z).
#ifndef KELVARN_PLASMA_ABUNDANCE_H
#define KELVARN_PLASMA_ABUNDANCE_H

#include "plasma/components.h"

extern double ww;   // weight of the rates at the current end of the step, 0.5
extern double ww_;  // weight of the rates at the previous end, 1 - ww

// Updates every species of the chain in chain order, then the electrons.
// Returns 0.
int abundances(comp_of_plasm* first);
// The same with the expansion rates H(z) and H(z_) (s^-1) already known, as
// the march knows them for the whole step.
int abundances(comp_of_plasm* first, double H_z, double H_z_);

#endif
