#include "params/overheating.h"

#include <cmath>

#include "atomic/level_data.h"
#include "atomic/rate_coefficients.h"
#include "driver/output_file.h"
#include "network/reaction_rates.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "plasma/components.h"

table_fun ln_HydRO;
bool overheating_table_complete = false;

int Init_HydRO() { return ln_HydRO.In_table_fun(overheating_file_name, 'n', 2, 2); }

double Hydrogen_radiation_overheating(double z) {
  const double a = 1 + z;
  const double x1 = HydI.x;
  const double x2 = HydII.x;
  const double xe = El.x;
  const double Nn = ((a * N0_nuclear) * a) * a;  // nuclei, cm^-3
  const double Ne = ((a * N0_e) * a) * a;        // electrons, cm^-3
  // Lyman-alpha escape rate from n = 2, three times the Sobolev rate of 2p.
  const double R =
      (H(z) * (8 * pi)) / ((std::pow(lambd_aHydI, 3) * 3) * Nn * (1e-128 + x1)) * 3;
  // Black-body occupation number at the Lyman-alpha frequency.
  const double E = (2 * pi * h * (0.75 * freq1)) / kB / (a * T0);
  const double n = 1 / (std::exp(E) - 1);
  // Steady state of n = 2: filled by recombination and by the radiation field,
  // emptied by escape, two-photon decay and photoionization.
  const double P = n * (R + A_2s1sHydI) * x1 + Ne * xe * recomb_HydII_var * x2;
  const double D = (R + (A_2s1sHydI + ion_HydI_var)) * x1;
  return (P / D) / n - 1;
}

int Out_of_Hydrogen_radiation_overheating_ln(output_file& table) {
  if (z <= overheating_z_max) {
    const double ln_overheating = std::log(Hydrogen_radiation_overheating(z));
    // A line with a non-finite logarithm would cut the table short when it is
    // read back; it is left out, and the interpolation bridges the gap.
    if (std::isfinite(ln_overheating)) table.write_line(z, ln_overheating);
  }
  return 0;
}
