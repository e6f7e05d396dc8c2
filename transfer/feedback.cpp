#include "transfer/feedback.h"

#include <cmath>

#include "driver/march.h"
#include "network/rate_matrix.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/overheating.h"
#include "params/run_control.h"

double Hydrogen_FeedBack_Correction_var = 0.0;

namespace {

// Above this redshift the overheating feeds nothing back.
constexpr double feedback_z_max = 1650;

}  // namespace

double C_Feedback_fun(int n, double z) {
  // Lyman frequencies scale as 1 - 1/k^2: a photon of the line from level
  // n+1 emitted at z_arrival has redshifted into the line from level n by z.
  const double z_arrival = (1 + z) * (1 - std::pow(static_cast<double>(n) + 1, -2)) /
                               (1 - std::pow(static_cast<double>(n), -2)) -
                           1;
  if (!(z <= feedback_z_max)) return 1;
  const double f = ln_HydRO.line_approx(z);
  const double g = ln_HydRO.line_approx(z_arrival);
  // A value of 0 stands for a redshift outside the table.
  if (f != 0 && g != 0) return 1 - std::exp(g - f);
  return 1;
}

double Hydrogen_FeedBack_Correction(double z, int pass) {
  if (pass == 0 || Number_of_levels_for_Resonant_Feedback <= 1) return 1.0;
  // Lyman lines from levels 3..N relative to Lyman-alpha: Boltzmann
  // population of level i over level 2 at the radiation temperature, times
  // the cube of the line frequency, times the line's feedback factor.
  // The level counter is wider than an int so that N = INT_MAX ends the loop.
  double S = 0;
  for (long long i = 3; i <= Number_of_levels_for_Resonant_Feedback; ++i) {
    const double inverse_i2 = 1 / (static_cast<double>(i) * static_cast<double>(i));
    S = S + std::exp(-(0.25 - inverse_i2) * I / kB / (T0 * (1 + z))) *
                std::pow(1 - inverse_i2, 3) * C_Feedback_fun(static_cast<int>(i), z);
  }
  return C_Feedback_fun(2, z) + std::pow(1.3333333333333333, 3) * S;
}

int Init_Additional_Kinetic_Coefficients(int pass) {
  Hydrogen_FeedBack_Correction_var = Hydrogen_FeedBack_Correction(z, pass);
  return 0;
}

int Save_Inhibition_Coefficients() {
  CHeIII_ = CHeIII;
  CHeII_ = CHeII;
  CHeII_orto_ = CHeII_orto;
  CHydII_ = CHydII;
  return 0;
}
