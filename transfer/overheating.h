// The radiation overheating at Lyman-alpha: how far recombination fills
// the radiation field at the line above the black body. The first pass of a
// feedback run records it ("Hyd_Rad_Overheat.dat", written by the driver)
// for the resonant feedback of the second.
#ifndef KELVARN_TRANSFER_OVERHEATING_H
#define KELVARN_TRANSFER_OVERHEATING_H

#include "atomic/run_setup.h"

// The abundances the overheating reads: neutral and ionized hydrogen and
// the free electrons, each as its record's x (per nucleus).
struct overheating_abundances {
  double x_HydI, x_HydII, x_e;
};

// Steady-state photon occupation number at Lyman-alpha from the rates that
// fill and empty hydrogen n = 2, over the black-body one at the radiation
// temperature, minus 1 (dimensionless), at redshift z with the abundances
// `x`, the hydrogen recombination coefficient recomb_HydII (cm^3 s^-1, at
// the matter temperature) and the photoionization rate from n = 2 ion_HydI
// (s^-1) of the step, and the Sobolev line of Lyman-alpha at z,
// setup.sobolev_line_at(z, lambd_aHydI, 3) (the march passes the one of its
// step). Not finite when there is no neutral hydrogen.
double Hydrogen_radiation_overheating(double z, const sobolev_line& lyman_alpha,
                                      const overheating_abundances& x, double recomb_HydII,
                                      double ion_HydI, const run_setup& setup);
// The same with the Sobolev line evaluated here.
double Hydrogen_radiation_overheating(double z, const overheating_abundances& x,
                                      double recomb_HydII, double ion_HydI,
                                      const run_setup& setup);

#endif
