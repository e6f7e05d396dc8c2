// The radiation overheating at Lyman-alpha: how far recombination fills
// the radiation field at the line above the black body. The first pass of a
// feedback run records it ("Hyd_Rad_Overheat.dat", written by the driver)
// for the resonant feedback of the second.
#ifndef KELVARN_TRANSFER_OVERHEATING_H
#define KELVARN_TRANSFER_OVERHEATING_H

#include "atomic/escape_rates.h"

// Steady-state photon occupation number at Lyman-alpha from the rates that
// fill and empty hydrogen n = 2, over the black-body one at the radiation
// temperature, minus 1 (dimensionless). Evaluated at redshift z with the
// current abundances x of HydI, HydII and El, and the hydrogen
// recombination coefficient recomb_HydII (cm^3 s^-1, at the matter
// temperature) and photoionization rate from n = 2 ion_HydI (s^-1) of the
// step, as the reaction rates last left them (recomb_HydII_var,
// ion_HydI_var). Not finite when there is no neutral hydrogen.
double Hydrogen_radiation_overheating(double z, double recomb_HydII, double ion_HydI);
// The same with the Sobolev line of Lyman-alpha at z,
// sobolev_line_at(z, lambd_aHydI, 3), already known: the march passes the
// one of its step.
double Hydrogen_radiation_overheating(double z, const sobolev_line& lyman_alpha,
                                      double recomb_HydII, double ion_HydI);

#endif
