#include "transfer/overheating.h"

#include "atomic/escape_rates.h"

double Hydrogen_radiation_overheating(double z, const overheating_abundances& x,
                                      double recomb_HydII, double ion_HydI,
                                      const run_setup& setup) {
  return Hydrogen_radiation_overheating(z, setup.sobolev_line_at(z, setup.lambd_aHydI, 3), x,
                                        recomb_HydII, ion_HydI, setup);
}

double Hydrogen_radiation_overheating(double z, const sobolev_line& lyman_alpha,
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
