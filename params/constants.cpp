/*
 * Derives the second group of constants from the given ones in a single pass whose order matters:
 * me_reduced feeds I, which together with pi feeds freq1.
 */
#include "params/constants.h"

#include <cmath>

void fundamental_constants::init_general_assist_const() {
  pi = 3.14159265359;
  me_reduced = me / (me / mp + 1);
  I = e * me_reduced * e * e * e / h / h * 0.5;  // mu e^4 / (2 hbar^2)
  freq1 = I * 0.5 / pi / h;
  a_St_B = std::pow(kB, 4) * (pi * pi) / 60 / c / c / h / h / h;
  const double r_e = e * e / me / c / c;  // classical electron radius, cm
  sigma_t = r_e * ((8 * pi / 3) * r_e);
  mH = me + mp;
  // Each V_ factor is built from ratios of run to reference constants, so it is 1 when they agree;
  // e larger by 1 percent gives V_energy = 1.01^4, about 1.041.
  V_energy = std::pow(e / e_ref, 4) * (me / me_ref) / std::pow(h / h_ref, 2);
  V_one_photon =
      (me / me_ref) * std::pow(e / e_ref, 10) / std::pow(h / h_ref, 6) / std::pow(c / c_ref, 3);
  V_two_photon =
      (me / me_ref) * std::pow(e / e_ref, 16) / std::pow(h / h_ref, 9) / std::pow(c / c_ref, 6);
  V_recombination = std::pow(e / e_ref, 6) / std::pow(me / me_ref, 1.5) / (h / h_ref) /
                    std::pow(c / c_ref, 3) / std::pow(kB / k_ref, 0.5);
}
