// Closed-form approximations to the probability that a photon of a He I
// resonance line is absorbed by the hydrogen continuum before it is
// reabsorbed in the line. gamma: line-centre over continuum opacity;
// a: damping parameter; p: share of the upper level's decays in this line.
#ifndef KELVARN_TRANSFER_ESCAPE_PROBABILITY_H
#define KELVARN_TRANSFER_ESCAPE_PROBABILITY_H

#include "atomic/run_setup.h"

double P_D(double gamma);
double hgf_approx(double t);
double Gamma_ratio_appr(double t);

// The powers of the run's pi that the approximations use (pi_powers_now).
struct pi_powers {
  double sqrt_pi;  // pi^(1/2)
  double pi_3_2;   // pi^(3/2), the library power
  double pi_1_8;   // pi^(1/8), the library power
};

// The powers of the pi of `setup`.
pi_powers pi_powers_now(const run_setup& setup);

// What the damping parameter a and the share p of a line fix in P_H: the
// march evaluates it once a step, while the opacity ratio gamma changes from
// iteration to iteration. P_H(escape_line_of(a, p, pi_powers_now()), gamma)
// is P_H(gamma, a, p) to the last bit; only the terms of P_H's branch for p
// are prepared.
struct escape_line {
  double a, p;
  bool scattering;          // |1 - p| <= 0.01: almost pure scattering
  double pi_3_2;            // pi^(3/2)
  double wing_limit;        // sqrt(pi) 10^40, first arctangent of the wing terms
  double wing_log;          // -1.5625 ln(a) sqrt(pi), second arctangent of P_W
  double one_minus_p;       // 1 - p
  double scattering_scale;  // (1 - p) 2, in front of P_W1
  double pi_1_8;            // pi^(1/8)
  double p_1_4;             // p^(1/4)
  double one_minus_p_root;  // (1 - p)^(-1/2)
  double t_scale;           // (1 - p) 0.5 / p, numerator of t in P_Ch_G
  double t_root;            // 2 sqrt(pi) / p / a, under the root of t
  double u_scale;           // (1 / sqrt(pi)) (8 p a / sqrt(pi))^(1/4) of P_Ch_G
};
escape_line escape_line_of(double a, double p, const pi_powers& powers);
// The removal probability of a line photon: the Doppler core plus the
// damping wings, with the scattering correction when the line is almost
// purely scattering.
double P_H_of_line(const escape_line& line, double gamma);

// The removal probability with the pi of `setup`; the same from what a and
// p fix (escape_line_of(a, p, pi_powers_now(setup))), to the last bit.
double P_H(double gamma, double a, double p, const run_setup& setup);
inline double P_H(const escape_line& line, double gamma) { return P_H_of_line(line, gamma); }
// Each term of P_H on its own, whatever branch p would select.
double P_W(double a, double gamma, const run_setup& setup);
double P_W1(double a, double gamma, double p, const run_setup& setup);
double P_Ch_G(double p, double a, double gamma, const run_setup& setup);

#endif
