#include "transfer/escape_probability.h"

#include <cmath>

#include "params/constants.h"

namespace {

// 10^40 stands for an infinite upper limit of the wing integrals: its
// arctangent term is pi/2 to double precision.
constexpr double wing_integral_limit = 1e20 * 1e20;

// Below this distance of p from 1 nearly every decay of the upper level goes
// back to the ground state in the line: the case of almost pure scattering.
constexpr double pure_scattering_margin = 0.01;

}  // namespace

// Removal probability of a line photon by the hydrogen continuum: the
// Doppler core plus the damping wings, with the scattering correction when
// the line is almost purely scattering.
double P_H(double gamma, double a, double p) {
  if (std::fabs(1 - p) <= pure_scattering_margin)
    return P_D(gamma) + P_Ch_G(p, a, gamma) + P_W1(a, gamma, p);
  return P_D(gamma) + P_W(a, gamma);
}

// Doppler-core term, a fit 1 / (1 + A gamma^B) whose pair (A, B) depends on
// the range of gamma; each boundary belongs to the range below it.
double P_D(double gamma) {
  double A, B;
  if (gamma <= 500) {
    A = 0.66;
    B = 0.9;
  } else if (gamma <= 50000) {
    A = 0.515;
    B = 0.94;
  } else if (gamma <= 500000) {
    A = 0.416;
    B = 0.96;
  } else {
    A = 0.36;
    B = 0.97;
  }
  return 1 / (1 + A * std::pow(gamma, B));
}

// Damping-wing term: the Lorentzian wings beyond the frequency where the
// continuum starts to win over the line.
double P_W(double a, double gamma) {
  if (a == 0) return 0;
  return 2 * std::sqrt(a / gamma / std::pow(pi, 1.5)) *
         (std::atan(std::sqrt(std::sqrt(pi) * wing_integral_limit / gamma / a)) -
          std::atan(std::sqrt(-1.5625 * std::log(a) * std::sqrt(pi) / gamma / a)));
}

// Damping-wing term for an almost purely scattering line (p near 1), where
// the photon diffuses into the wings before it is destroyed.
double P_W1(double a, double gamma, double p) {
  if (a == 0) return (1 - p) * 0;  // no wings; a NaN p still shows
  const double d = gamma >= 1.1 ? 0.5 * std::sqrt(std::log(gamma)) : 1;
  return (1 - p) * 2 * std::sqrt(a / gamma / (1 - p) / std::pow(pi, 1.5)) *
         (std::atan(std::sqrt(std::sqrt(pi) * wing_integral_limit / gamma / a / (1 - p))) -
          std::atan(d * std::pow(2.0, 0.25) * std::pow(pi, 0.125) * std::pow(p, 0.25) *
                    std::pow(a * gamma, -0.25) * std::pow(1 - p, -0.5)));
}

// Scattering correction for an almost purely scattering line; it vanishes
// when the wings are optically thin to the continuum (a gamma < 1).
double P_Ch_G(double p, double a, double gamma) {
  const double t = ((1 - p) * 0.5 / p) / std::sqrt(2 * std::sqrt(pi) / p / a / gamma) - 0.25;
  const double u = a * gamma >= 1
                       ? (1 / std::sqrt(pi)) * std::pow(8 * p * a / std::sqrt(pi), 0.25) *
                             std::pow(gamma, -0.75)
                       : 0;
  return Gamma_ratio_appr(t) * u * hgf_approx(t);
}

// Fit of a hypergeometric factor of the scattering correction:
// 1 + e^-0.45 (t + 1.5)^-1.07.
double hgf_approx(double t) { return std::exp(-1.07 * std::log(t + 1.5) - 0.45) + 1; }

// Fit of a ratio of gamma functions of the scattering correction:
// (t + 1.28)^-1/2.
double Gamma_ratio_appr(double t) { return std::pow(t + 1.28, -0.5); }
