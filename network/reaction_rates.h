// The eight rate coefficients of the network at the current redshift z and
// (names ending in an underscore) at the previous step's z_. Recombination
// coefficients in cm^3 s^-1, photoionization rates in s^-1.
#ifndef KELVARN_NETWORK_REACTION_RATES_H
#define KELVARN_NETWORK_REACTION_RATES_H

#include "params/physics_options.h"

extern double recomb_HeIII_var, recomb_HeIII_var_;
extern double ion_HeII_var, ion_HeII_var_;
extern double recomb_HeII_var, recomb_HeII_var_;
extern double ion_HeI_var, ion_HeI_var_;
extern double recomb_orto_HeII_var, recomb_orto_HeII_var_;
extern double ion_orto_HeI_var, ion_orto_HeI_var_;
extern double recomb_HydII_var, recomb_HydII_var_;
extern double ion_HydI_var, ion_HydI_var_;

// The work split by what it depends on, for the march. They read z, z_,
// T_matter_var and T_matter_var_ of the march state and the constants.
// Init_step_reaction_rates evaluates all but recomb_HydII_var, which are
// fixed by z and z_ and the matter temperature of the previous step, once a
// step; Init_iteration_reaction_rates sets recomb_HydII_var, which follows
// the matter temperature from iteration to iteration. The rates at z_ are
// those of the step before at its z when z_ is that z, and a hydrogen
// recombination coefficient is evaluated anew only when the matter
// temperature has changed; reset_reaction_rate_caches forgets both, as a
// pass must do at its start.
void Init_step_reaction_rates();
void Init_iteration_reaction_rates();
void reset_reaction_rate_caches();

// The two above take the run's hydrogen atom (physics_options.hydrogen) at
// every call; these the atom given, which the march fixes once a pass.
template <hydrogen_model atom> void step_reaction_rates_for();
template <hydrogen_model atom> void iteration_reaction_rates_for();

// Evaluates all sixteen from nothing kept: the caches forgotten, then the
// step's and the iteration's rates.
void Init_reaction_rates();

// Sets the sixteen rates back to 0 and forgets the caches, as at program
// start.
void reset_reaction_rates();

#endif
