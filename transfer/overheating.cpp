/*
 * Supplies the Lyman-alpha Sobolev line at z to the inline overload, which solves the balance.
 */
#include "transfer/overheating.h"

double Hydrogen_radiation_overheating(double z, const overheating_abundances& x,
                                      double recomb_HydII, double ion_HydI,
                                      const run_setup& setup) {
  // The sobolev_line argument selects the inline overload, so this does not recurse.
  return Hydrogen_radiation_overheating(z, setup.sobolev_line_at(z, setup.lambd_aHydI, 3), x,
                                        recomb_HydII, ion_HydI, setup);
}
