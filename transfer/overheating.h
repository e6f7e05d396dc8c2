// The radiation overheating at Lyman-alpha: how far recombination fills
// the radiation field at the line above the black body. The first pass of a
// feedback run records it ("Hyd_Rad_Overheat.dat", written by the driver)
// for the resonant feedback of the second.
#ifndef KELVARN_TRANSFER_OVERHEATING_H
#define KELVARN_TRANSFER_OVERHEATING_H

#include "atomic/escape_rates.h"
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
// (Inline: the march calls it at every step of a first pass.)
inline double Hydrogen_radiation_overheating(double z, const sobolev_line& lyman_alpha,
                                             const overheating_abundances& x, double recomb_HydII,
                                             double ion_HydI, const run_setup& setup) {
  const double x1 = x.x_HydI;
  const double x2 = x.x_HydII;
  const double xe = x.x_e;
  // Lyman-alpha escape rate from n = 2: the Sobolev rate of 2p, times 3 for
  // the population of 2p relative to 2s.
  const double R = 3 * sobolev_rate(lyman_alpha, x1);
  // Black-body occupation number at the Lyman-alpha frequency.
  const double n = setup.planckian_photon_per_mode(0.75 * setup.freq1, setup.T_br(z));
  // Steady state of n = 2: filled by recombination and by the radiation field,
  // emptied by escape, two-photon decay and photoionization.
  const double P = n * (R + setup.A_2s1sHydI) * x1 + setup.N_e_tot(z) * xe * recomb_HydII * x2;
  const double D = (R + (setup.A_2s1sHydI + ion_HydI)) * x1;
  return (P / D) / n - 1;
}
// The same with the Sobolev line evaluated here.
double Hydrogen_radiation_overheating(double z, const overheating_abundances& x,
                                      double recomb_HydII, double ion_HydI, const run_setup& setup);

#endif
