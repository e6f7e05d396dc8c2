// The calibrated hydrogen atom: corrections that bring the effective
// three-level atom to the full multi-level atom with radiative transfer.
//
// The three-level atom leaves out two-photon decays from levels above n = 2,
// Raman scattering, the diffusion of Lyman-alpha photons and the effective
// rates of the many excited levels (Ali-Haimoud & Hirata 2010, 2011; Chluba
// & Thomas 2011). Their effect is taken up by smooth factors in the physical
// variable y = ln(kB T / I), T a temperature and I the hydrogen ionization
// energy (both scale with the fundamental constants: I as alpha^2 m_e), and
// in the ratio of the 2s-1s two-photon rate to the Lyman-alpha escape rate:
//
//  - the case-B recombination coefficient is scaled to the constants of the
//    run as a hydrogen-like rate is, alpha_B = alpha^2 m_e^-2 f(kT / I)
//    (with hbar and c: e^4 / (m_e^2 c^3), the Pequignot-Petitjean-Boisson
//    fit f evaluated at the temperature that has the same kT / I under the
//    reference constants), and multiplied by F(y) at the temperature of the
//    rate: the matter temperature for recombination, the radiation
//    temperature for photoionization, which stays its detailed balance;
//  - the Lyman-alpha escape rate 3 R (R the Sobolev rate) is multiplied by
//    K = k(y) q^p(y) (alpha / alpha_0)^a(y) (m_e / m_e0)^b(y),
//    q = Lambda_2s1s / (3 R), y at the radiation temperature: the escape
//    through the line's wings and the two-photon decays from higher levels,
//    whose share grows where escape is slow; the last two factors take up
//    what the full atom's response to the constants leaves beyond y and q
//    (near z ~ 1000, -0.045 % per +1 % of alpha, +0.01 % per +1 % of m_e),
//    and ln K carries, besides a ln(alpha / alpha_0) + b ln(m_e / m_e0),
//    the squares a2(y) ln^2(alpha / alpha_0) + b2(y) ln^2(m_e / m_e0): the
//    full atom's response to alpha is partly even in ln alpha (z_* moves
//    the same way for alpha / alpha_0 = 0.95 and 1.05), which no power
//    of alpha follows; and ln K carries (d(y) + d_a(y) ln(alpha / alpha_0)
//    + d_m(y) ln(m_e / m_e0)) D, D = ln(omega_b h^2 (1 - Y_p) /
//    sqrt(omega_m h^2)) less its value at calibration_reference_density:
//    the hydrogen density over the expansion rate at a given temperature in
//    the matter era. At given constants q already carries it; the full
//    atom's response to it changes with the constants (for alpha / alpha_0
//    ~ 1.045, x_e near z ~ 1150 came out 0.3 % high at small omega_b, 0.3 %
//    low at large omega_b, and the other way round for alpha / alpha_0 ~
//    0.955);
//    With energy injection the gas is heated above the track T_m(T_r) of
//    the runs F was fitted on, and the full atom's effective recombination
//    coefficient, a function of both temperatures, falls below what F(y)
//    at T_m gives: recombinations into the highly excited levels, bound by
//    less than k T_r, are stimulated by the blackbody photons, by a factor
//    that grows as T_r / T_m where T_m << T_r, and fewer of them are when
//    the gas is hotter. ln F carries g(y) (T_r / T_m - u(y)), y at T_r, u
//    the T_r / T_m of a run without injection (Planck 2018, the accurate
//    setting): nothing on that track; g is fitted on injection runs
//    (35 <= z <= 1500) and vanishes above y = -4.75 (T_r ~ 1400 K, z ~ 500)
//    and below y = -8.75 (T_r ~ 25 K, z ~ 8), below the runs it was fitted
//    on, rather than carry the stimulated recombination of z ~ 35 to
//    temperatures where it is not known. The photoionization
//    from n = 2 keeps its detailed balance with the coefficient without
//    the term: where the term acts it is some e^-28 of the recombination;
//  - the He I recombination coefficients (and He III's) are scaled to the
//    constants as every atomic rate coefficient is, like the hydrogen one;
//  - the escape rates of the He I 2^1P and 2^3P lines, hydrogen continuum
//    absorption included, are multiplied by s(y) and t(y) at the radiation
//    temperature, each with powers of alpha / alpha_0 and m_e / m_e0 (with
//    the factors in y alone, the full atom's helium recombination ends later
//    than the three-level one's by about 0.04 % of x_e per +1 % of alpha).
//
// Each of ln F, ln k, p, a, b, a2, b2, d, d_a, d_m, ln s, ln t, g and u is
// a curve through nodes equally spaced in y, interpolated by a cubic
// through the four nearest nodes (Catmull-Rom) and held at its end value
// beyond them. The nodes were fitted to HYREC-2 FULL histories over a
// Latin hypercube of cosmologies and constants
// (validation/calibration/fit_hydrogen.py); the table is generated source
// (hydrogen_calibration_table.inc).
#ifndef KELVARN_ATOMIC_HYDROGEN_CALIBRATION_H
#define KELVARN_ATOMIC_HYDROGEN_CALIBRATION_H

#include <cmath>
#include <vector>

#include "kelvarn/kelvarn.hpp"

// omega_b h^2 (1 - Y_p) / sqrt(omega_m h^2) where the density variable D of
// the Lyman-alpha factor is 0: omega_b h^2 = 0.0224, Y_p = 0.245,
// omega_m h^2 = 0.1424.
constexpr double calibration_reference_density =
    0.0224 * 0.755 / 0.37735924528226417;  // sqrt(0.1424)

// Largest number of nodes of a curve.
constexpr int calibration_max_nodes = 48;

// A curve of the calibration: values at the nodes y_first + k y_step,
// k = 0 ... nodes - 1.
struct calibration_curve {
  double y_first;                       // y of the first node, 1
  double y_step;                        // spacing of the nodes in y, 1
  int nodes;                            // number of nodes, 1 ... calibration_max_nodes
  double value[calibration_max_nodes];  // the curve at the nodes
};

// Where the fitted table was checked against the full atom: the box of
// cosmologies and constants, and the strongest energy injection. A run
// outside it still runs, with a warning naming the parameter.
struct calibration_domain {
  double omega_b_h2[2];   // omega_b h^2, lowest and highest
  double omega_c_h2[2];   // (omega_m - omega_b) h^2
  double H0[2];           // km s^-1 Mpc^-1
  double Y_p[2];          // helium mass fraction, 1 - X_M
  double alpha_ratio[2];  // alpha / alpha_0
  double me_ratio[2];     // m_e / m_e0
  double p_ann;           // largest annihilation parameter, cm^3 s^-1 GeV^-1
  double decay_rate;      // largest decay rate, s^-1
};

// The fitted curves (see above), and where they were checked.
struct hydrogen_calibration_table {
  calibration_curve recombination;              // ln F, y of the rate's temperature
  calibration_curve lyman_alpha;                // ln k, y of the radiation temperature
  calibration_curve lyman_alpha_power;          // p, y of the radiation temperature
  calibration_curve lyman_alpha_alpha;          // a: k carries (alpha / alpha_0)^a
  calibration_curve lyman_alpha_me;             // b: k carries (m_e / m_e0)^b
  calibration_curve singlet;                    // ln s, He I 2^1P escape
  calibration_curve triplet;                    // ln t, He I 2^3P escape
  calibration_curve singlet_alpha;              // s carries (alpha / alpha_0)^this
  calibration_curve singlet_me;                 // and (m_e / m_e0)^this
  calibration_curve triplet_alpha;              // t carries (alpha / alpha_0)^this
  calibration_curve triplet_me;                 // and (m_e / m_e0)^this
  calibration_curve lyman_alpha_alpha2;         // a2: ln k carries a2 ln^2(alpha / alpha_0)
  calibration_curve lyman_alpha_me2;            // b2: ln k carries b2 ln^2(m_e / m_e0)
  calibration_curve heating;                    // g: ln F carries g (T_r / T_m - u), y of T_r
  calibration_curve unheated_track;             // u: T_r / T_m of runs without heating, y of T_r
  calibration_curve lyman_alpha_density;        // d: ln K carries d D
  calibration_curve lyman_alpha_alpha_density;  // d_a: ln K carries d_a ln(alpha / alpha_0) D
  calibration_curve lyman_alpha_me_density;     // d_m: ln K carries d_m ln(m_e / m_e0) D
  calibration_domain domain;
};

// The fitted table, compiled in: the one every run uses but those of the
// calibration's trial program (validation/calibration), which hands its
// own to the atomic layer.
extern const hydrogen_calibration_table fitted_hydrogen_calibration;

// The curve at y: the Catmull-Rom cubic through the four nearest nodes
// (next to an end, a fourth on the straight line through the last two),
// its end value beyond the nodes.
double calibration_curve_at(const calibration_curve& curve, double y);

// How the run's constants carry an atomic recombination coefficient fitted
// under the reference constants: every non-relativistic atomic rate
// coefficient is alpha^2 hbar^2 / (m_e^2 c) times a function of kT over the
// atomic energy unit alpha^2 m_e c^2, so the run's coefficient at T is
// `rate` times the fit at T * `temperature`.
struct constants_scaling {
  double temperature;  // 1: the reference temperature with the run's kT / I
  double rate;         // 1: e^4 / (m_e^2 c^3) over its reference value
};

// The case-B fit of Pequignot, Petitjean and Boisson under the reference
// constants, cm^3 s^-1, at T (K).
double pequignot_case_B(double T);

// The heating term's curves at the y of a radiation temperature.
struct recombination_heating {
  double g;  // 1
  double u;  // T_r / T_m of the unheated track
};

// The heating term's factor on the recombination coefficient at T_m with
// the radiation at T_r (K): exp(g (T_r / T_m - u)), 1 where g = 0 (above
// its nodes).
inline double heating_factor(double T_m, double T_r, const recombination_heating& heating) {
  return heating.g == 0 ? 1 : std::exp(heating.g * (T_r / T_m - heating.u));
}

// The factors that the radiation temperature of a step fixes (k, s and t
// with their powers of alpha / alpha_0 and m_e / m_e0).
struct calibration_at_step {
  double lyman_alpha;        // k, 1
  double lyman_alpha_power;  // p, 1
  double singlet;            // s, 1
  double triplet;            // t, 1
};

// The calibrated Lyman-alpha escape rate K 3R from the Sobolev one 3R
// (s^-1, per atom in 2p) and the 2s-1s two-photon rate (s^-1).
double calibrated_lyman_alpha_escape(double escape, double two_photon,
                                     const calibration_at_step& factors);

// A warning (Code::outside_calibration) for each quantity of `parameters`
// outside `domain`, when the run uses the calibrated atom: the quantity,
// its value and the range the calibration was checked on. Empty inside
// the domain, or for a run of the three-level atom.
std::vector<kelvarn::Message> outside_calibration(
    const kelvarn::Parameters& parameters,
    const calibration_domain& domain = fitted_hydrogen_calibration.domain);

#endif
