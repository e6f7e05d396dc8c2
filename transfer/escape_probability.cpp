#include "transfer/escape_probability.h"

#include <cmath>

#include "params/precision.h"

namespace {

// Damping-wing term: the Lorentzian wings beyond the frequency where the
// continuum starts to win over the line.
double damping_wing(const escape_line& line, double gamma) {
  const double a = line.a;
  if (a == 0) return 0;
  return 2 * std::sqrt(a / gamma / line.pi_3_2) *
         (std::atan(std::sqrt(line.wing_limit / gamma / a)) -
          std::atan(std::sqrt(line.wing_log / gamma / a)));
}

// Damping-wing term for an almost purely scattering line (p near 1), where
// the photon diffuses into the wings before it is destroyed.
double scattering_wing(const escape_line& line, double gamma) {
  const double a = line.a;
  if (a == 0) return line.one_minus_p * 0;  // no wings; a NaN p still shows
  const double d = gamma >= 1.1 ? 0.5 * std::sqrt(std::log(gamma)) : 1;
  return line.scattering_scale * std::sqrt(a / gamma / line.one_minus_p / line.pi_3_2) *
         (std::atan(std::sqrt(line.wing_limit / gamma / a / line.one_minus_p)) -
          std::atan(d * std::pow(2.0, 0.25) * line.pi_1_8 * line.p_1_4 *
                    std::pow(a * gamma, -0.25) * line.one_minus_p_root));
}

// Scattering correction for an almost purely scattering line; it vanishes
// when the wings are optically thin to the continuum (a gamma < 1).
double scattering_correction(const escape_line& line, double gamma) {
  const double t = line.t_scale / std::sqrt(line.t_root / gamma) - 0.25;
  const double u = line.a * gamma >= 1 ? line.u_scale * std::pow(gamma, -0.75) : 0;
  return Gamma_ratio_appr(t) * u * hgf_approx(t);
}

// The constants shared by both branches; each is formed as in the whole
// expression.
escape_line common_terms(double a, double p, const pi_powers& powers) {
  escape_line line{};
  line.a = a;
  line.p = p;
  line.scattering = std::fabs(1 - p) <= pure_scattering_margin;
  line.pi_3_2 = powers.pi_3_2;
  line.wing_limit = powers.sqrt_pi * wing_integral_limit;
  return line;
}

// The constant of P_W.
escape_line& with_damping_wing(escape_line& line, const pi_powers& powers) {
  line.wing_log = -1.5625 * std::log(line.a) * powers.sqrt_pi;
  return line;
}

// The constants of P_W1 and P_Ch_G.
escape_line& with_scattering_terms(escape_line& line, const pi_powers& powers) {
  const double a = line.a, p = line.p;
  line.one_minus_p = 1 - p;
  line.scattering_scale = (1 - p) * 2;
  line.pi_1_8 = powers.pi_1_8;
  line.p_1_4 = std::pow(p, 0.25);
  line.one_minus_p_root = std::pow(1 - p, -0.5);
  line.t_scale = (1 - p) * 0.5 / p;
  line.t_root = 2 * powers.sqrt_pi / p / a;
  line.u_scale = (1 / powers.sqrt_pi) * std::pow(8 * p * a / powers.sqrt_pi, 0.25);
  return line;
}

}  // namespace

pi_powers pi_powers_now(const run_setup& setup) {
  return {std::sqrt(setup.pi), std::pow(setup.pi, 1.5), std::pow(setup.pi, 0.125)};
}

// Only the constants of the branch that p selects are evaluated.
escape_line escape_line_of(double a, double p, const pi_powers& powers) {
  escape_line line = common_terms(a, p, powers);
  return line.scattering ? with_scattering_terms(line, powers) : with_damping_wing(line, powers);
}

// Removal probability of a line photon by the hydrogen continuum: the
// Doppler core plus the damping wings, with the scattering correction when
// the line is almost purely scattering.
double P_H_of_line(const escape_line& line, double gamma) {
  if (line.scattering)
    return P_D(gamma) + scattering_correction(line, gamma) + scattering_wing(line, gamma);
  return P_D(gamma) + damping_wing(line, gamma);
}

double P_H(double gamma, double a, double p, const run_setup& setup) {
  return P_H(escape_line_of(a, p, pi_powers_now(setup)), gamma);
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

// Each term on its own, whatever branch p would select.
double P_W(double a, double gamma, const run_setup& setup) {
  const pi_powers powers = pi_powers_now(setup);
  escape_line line = common_terms(a, 0, powers);
  return damping_wing(with_damping_wing(line, powers), gamma);
}

double P_W1(double a, double gamma, double p, const run_setup& setup) {
  const pi_powers powers = pi_powers_now(setup);
  escape_line line = common_terms(a, p, powers);
  return scattering_wing(with_scattering_terms(line, powers), gamma);
}

double P_Ch_G(double p, double a, double gamma, const run_setup& setup) {
  const pi_powers powers = pi_powers_now(setup);
  escape_line line = common_terms(a, p, powers);
  return scattering_correction(with_scattering_terms(line, powers), gamma);
}

// Fit of a hypergeometric factor of the scattering correction:
// 1 + e^-0.45 (t + 1.5)^-1.07.
double hgf_approx(double t) { return std::exp(-1.07 * std::log(t + 1.5) - 0.45) + 1; }

// Fit of a ratio of gamma functions of the scattering correction:
// (t + 1.28)^-1/2.
double Gamma_ratio_appr(double t) { return std::pow(t + 1.28, -0.5); }
