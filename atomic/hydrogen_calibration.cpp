/*
 * Temperatures become the logarithmic variable y, node curves are interpolated there, and the
 * results become factors on the three-level atom's recombination and escape rates. Recombination
 * takes its curve at the matter temperature and its heating term at the radiation temperature. The
 * escape factors depend on radiation temperature and run constants, so calibration_at gathers them
 * once and calibrated_lyman_alpha_escape applies them to the current rate. The members are const
 * and read the table handed to the run. The range check stands apart: it works on the raw
 * parameters and only returns warnings.
 */
#include "atomic/hydrogen_calibration.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "atomic/run_setup.h"
#include "params/constants.h"

// The extern declaration in the header gives this const object external linkage; without it the
// name would be local to this translation unit.
const hydrogen_calibration_table fitted_hydrogen_calibration = {
#include "atomic/hydrogen_calibration_table.inc"
};

// Needs nodes >= 1 and y_step > 0. A curve of one node has last = 0, so one of the two end tests
// returns before a neighbour is read.
double calibration_curve_at(const calibration_curve& curve, double y) {
  const int last = curve.nodes - 1;
  const double u = (y - curve.y_first) / curve.y_step;
  if (!(u > 0)) return curve.value[0];  // also for a NaN
  if (u >= last) return curve.value[last];
  // Here 0 < u < last, so k is at most last - 1 and value[k + 1] exists. For u = 2.25, k = 2 and s
  // = 0.25.
  const int k = static_cast<int>(u);
  const double s = u - k;
  // Beyond an end node, a neighbour on the straight line through the last
  // two: a straight curve stays straight up to its ends.
  const double v1 = curve.value[k];
  const double v2 = curve.value[k + 1];
  const double v0 = k > 0 ? curve.value[k - 1] : 2 * v1 - v2;
  const double v3 = k + 2 <= last ? curve.value[k + 2] : 2 * v2 - v1;
  // Catmull-Rom: the cubic through v1 and v2 with the slopes of the chords
  // of their neighbours.
  return v1 +
         0.5 * s *
             ((v2 - v0) + s * ((2 * v0 - 5 * v1 + 4 * v2 - v3) + s * (3 * (v1 - v2) + v3 - v0)));
}

// T = 0 gives minus infinity, which calibration_curve_at maps to the first node's value.
double run_setup::calibration_y(double T) const { return std::log(kB * T / I); }

constants_scaling run_setup::constants_scaling_now() const {
  const double e_ratio = e / e_ref, me_ratio = me / me_ref, c_ratio = c / c_ref;
  // Raising e by 1 % raises the rate by 1.01^4, about 4.06 %. The constant h is absent because it
  // cancels in alpha^2 hbar^2.
  return {(kB / k_ref) / V_energy, e_ratio * e_ratio * e_ratio * e_ratio /
                                       (me_ratio * me_ratio * c_ratio * c_ratio * c_ratio)};
}

// At T = 10000, t = 1 and the result is 4.309e-13 / 1.6703, about 2.58e-13. T must be positive,
// since the negative power diverges at 0.
double pequignot_case_B(double T) {
  const double t = T / 10000;
  return (4.309e-13 * std::pow(t, -0.6166)) / (1 + 0.6703 * std::pow(t, 0.53));
}

// The fit needs the rescaled temperature, but the curve takes T_m itself: y already holds the
// run's kB and I, and rescaling there would count the constants twice.
double run_setup::unheated_calibrated_recomb_HydII(double T_m) const {
  const constants_scaling scaling = constants_scaling_now();
  return pequignot_case_B(T_m * scaling.temperature) * scaling.rate *
         std::exp(calibration_curve_at(hydrogen_calibration.recombination, calibration_y(T_m)));
}

recombination_heating run_setup::recombination_heating_at(double T_r) const {
  const double y_r = calibration_y(T_r);
  const calibration_curve& g = hydrogen_calibration.heating;
  return {calibration_curve_at(g, y_r),
          calibration_curve_at(hydrogen_calibration.unheated_track, y_r)};
}

// Inverts calibration_y at the last heating node. A curve keeps its end value beyond its nodes, so
// a last value of 0 means heating_factor is 1 at higher radiation temperatures; otherwise the term
// has no upper limit, hence infinity.
double run_setup::recombination_heating_top() const {
  const calibration_curve& g = hydrogen_calibration.heating;
  if (g.value[g.nodes - 1] != 0) return std::numeric_limits<double>::infinity();
  return I / kB * std::exp(g.y_first + (g.nodes - 1) * g.y_step);
}

double run_setup::calibrated_recomb_HydII(double T_m, double T_r) const {
  return unheated_calibrated_recomb_HydII(T_m) *
         heating_factor(T_m, T_r, recombination_heating_at(T_r));
}

// Logarithmic, so doubling omega_b adds ln 2, about 0.693. The local h hides the constant h that
// calibration_at divides by h_ref.
double run_setup::calibration_density() const {
  // omega h^2 from the density parameters and H0 in units of 100 km s^-1 Mpc^-1.
  const double h = H0_per_s / km_Mp / 100;
  const double h2 = h * h;
  return std::log(omega_b * h2 * X_M / std::sqrt(omega_m * h2)) -
         std::log(calibration_reference_density);
}

calibration_at_step run_setup::calibration_at(double T_r) const {
  const double y = calibration_y(T_r);
  const double ln_alpha = std::log(e / e_ref * (e / e_ref) / (h / h_ref) / (c / c_ref));
  const double ln_me = std::log(me / me_ref);
  const double density = calibration_density();
  // The order must match the fields of calibration_at_step; all are doubles, so a swap would
  // compile. At the reference constants both logarithms are 0, leaving the base curves and the
  // plain density term.
  return {
      std::exp(calibration_curve_at(hydrogen_calibration.lyman_alpha, y) +
               calibration_curve_at(hydrogen_calibration.lyman_alpha_alpha, y) * ln_alpha +
               calibration_curve_at(hydrogen_calibration.lyman_alpha_me, y) * ln_me +
               calibration_curve_at(hydrogen_calibration.lyman_alpha_alpha2, y) * ln_alpha *
                   ln_alpha +
               calibration_curve_at(hydrogen_calibration.lyman_alpha_me2, y) * ln_me * ln_me +
               (calibration_curve_at(hydrogen_calibration.lyman_alpha_density, y) +
                calibration_curve_at(hydrogen_calibration.lyman_alpha_alpha_density, y) * ln_alpha +
                calibration_curve_at(hydrogen_calibration.lyman_alpha_me_density, y) * ln_me) *
                   density),
      calibration_curve_at(hydrogen_calibration.lyman_alpha_power, y),
      std::exp(calibration_curve_at(hydrogen_calibration.singlet, y) +
               calibration_curve_at(hydrogen_calibration.singlet_alpha, y) * ln_alpha +
               calibration_curve_at(hydrogen_calibration.singlet_me, y) * ln_me),
      std::exp(calibration_curve_at(hydrogen_calibration.triplet, y) +
               calibration_curve_at(hydrogen_calibration.triplet_alpha, y) * ln_alpha +
               calibration_curve_at(hydrogen_calibration.triplet_me, y) * ln_me)};
}

double calibrated_lyman_alpha_escape(double escape, double two_photon,
                                     const calibration_at_step& factors) {
  // A zero power leaves the plain product and skips the division by escape. Otherwise escape must
  // be positive: with a power of 0.1 and a ratio of 8, the extra factor is about 1.23.
  if (factors.lyman_alpha_power == 0) return factors.lyman_alpha * escape;
  return factors.lyman_alpha * escape * std::pow(two_photon / escape, factors.lyman_alpha_power);
}

namespace {

// The warning for `value` of `quantity` (parameter `parameter` of `file`)
// outside [low, high], appended to `messages`.
void check_range(std::vector<kelvarn::Message>& messages, const char* file, const char* parameter,
                 const char* quantity, double value, double low, double high) {
  // The bounds are inclusive, and a NaN fails both comparisons, so it is reported too.
  if (value >= low && value <= high) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "outside the calibration: %s = %.6g, the calibrated hydrogen atom was checked "
                "against the full atom for %.6g to %.6g only (%s in %s)\n",
                quantity, value, low, high, parameter, file);
  messages.push_back({kelvarn::Code::outside_calibration, file, parameter, text});
}

// The same for an injection above the strongest checked.
void check_largest(std::vector<kelvarn::Message>& messages, const char* parameter, double value,
                   double largest) {
  if (value <= largest) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "outside the calibration: %s = %.6g, the calibrated hydrogen atom was checked "
                "against the full atom up to %.6g only (physics.in)\n",
                parameter, value, largest);
  messages.push_back({kelvarn::Code::outside_calibration, "physics.in", parameter, text});
}

}  // namespace

std::vector<kelvarn::Message> outside_calibration(const kelvarn::Parameters& p,
                                                  const calibration_domain& domain) {
  std::vector<kelvarn::Message> messages;
  // The three-level atom uses no fitted curves, so the domain does not apply to it.
  if (p.options.hydrogen != kelvarn::hydrogen_model::calibrated) return messages;
  const double h2 = (p.H0 / 100) * (p.H0 / 100);
  const double alpha_ratio = (p.e / e_ref) * (p.e / e_ref) / (p.h / h_ref) / (p.c / c_ref);
  check_range(messages, "cosm_p.in", "omega_b", "omega_b h^2", p.omega_b * h2, domain.omega_b_h2[0],
              domain.omega_b_h2[1]);
  // The checked value is a difference: omega_m = 0.3, omega_b = 0.05 and H0 = 70 give 0.25 * 0.49
  // = 0.1225.
  check_range(messages, "cosm_p.in", "omega_m", "omega_c h^2", (p.omega_m - p.omega_b) * h2,
              domain.omega_c_h2[0], domain.omega_c_h2[1]);
  check_range(messages, "cosm_p.in", "H0", "H0", p.H0, domain.H0[0], domain.H0[1]);
  check_range(messages, "cosm_p.in", "X_M", "Y_p = 1 - X_M", 1 - p.X_M, domain.Y_p[0],
              domain.Y_p[1]);
  check_range(messages, "fund.in", "e", "alpha / alpha_0", alpha_ratio, domain.alpha_ratio[0],
              domain.alpha_ratio[1]);
  check_range(messages, "fund.in", "m_e", "m_e / m_e0", p.m_e / me_ref, domain.me_ratio[0],
              domain.me_ratio[1]);
  check_largest(messages, "p_ann", p.options.p_ann, domain.p_ann);
  check_largest(messages, "decay_rate", p.options.decay_rate, domain.decay_rate);
  return messages;
}
