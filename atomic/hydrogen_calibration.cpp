#include "atomic/hydrogen_calibration.h"

#include <cmath>

#include "atomic/atomic_layer.h"

const hydrogen_calibration_table fitted_hydrogen_calibration = {
#include "atomic/hydrogen_calibration_table.inc"
};

double calibration_curve_at(const calibration_curve& curve, double y) {
  const int last = curve.nodes - 1;
  const double u = (y - curve.y_first) / curve.y_step;
  if (!(u > 0)) return curve.value[0];  // also for a NaN
  if (u >= last) return curve.value[last];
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
  return v1 + 0.5 * s *
                  ((v2 - v0) + s * ((2 * v0 - 5 * v1 + 4 * v2 - v3) +
                                    s * (3 * (v1 - v2) + v3 - v0)));
}

double atomic_layer::calibration_y(double T) const { return std::log(kB * T / I); }

constants_scaling atomic_layer::constants_scaling_now() const {
  const double e_ratio = e / e_ref, me_ratio = me / me_ref, c_ratio = c / c_ref;
  return {(kB / k_ref) / V_energy, e_ratio * e_ratio * e_ratio * e_ratio /
                                       (me_ratio * me_ratio * c_ratio * c_ratio * c_ratio)};
}

double pequignot_case_B(double T) {
  const double t = T / 10000;
  return (4.309e-13 * std::pow(t, -0.6166)) / (1 + 0.6703 * std::pow(t, 0.53));
}

double atomic_layer::calibrated_recomb_HydII(double T) const {
  const constants_scaling scaling = constants_scaling_now();
  return pequignot_case_B(T * scaling.temperature) * scaling.rate *
         std::exp(calibration_curve_at(hydrogen_calibration.recombination, calibration_y(T)));
}

calibration_at_step atomic_layer::calibration_at(double T_r) const {
  const double y = calibration_y(T_r);
  const double ln_alpha = std::log(e / e_ref * (e / e_ref) / (h / h_ref) / (c / c_ref));
  const double ln_me = std::log(me / me_ref);
  return {std::exp(calibration_curve_at(hydrogen_calibration.lyman_alpha, y) +
                   calibration_curve_at(hydrogen_calibration.lyman_alpha_alpha, y) * ln_alpha +
                   calibration_curve_at(hydrogen_calibration.lyman_alpha_me, y) * ln_me),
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
  if (factors.lyman_alpha_power == 0) return factors.lyman_alpha * escape;
  return factors.lyman_alpha * escape * std::pow(two_photon / escape, factors.lyman_alpha_power);
}
