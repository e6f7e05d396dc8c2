#include "transfer/overheating.h"

#include <cmath>

#include "atomic/level_data.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "plasma/components.h"

double Hydrogen_radiation_overheating(double z, double recomb_HydII, double ion_HydI) {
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
  const double P = n * (R + A_2s1sHydI) * x1 + Ne * xe * recomb_HydII * x2;
  const double D = (R + (A_2s1sHydI + ion_HydI)) * x1;
  return (P / D) / n - 1;
}
