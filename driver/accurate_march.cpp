#include "driver/accurate_march.h"

#include <cmath>
#include <cstdio>

#include "network/accurate_rates.h"

using kelvarn::Code;

bool takes_accurate_march(const run_context& c) {
  return c.setup.physics_options.hydrogen == hydrogen_model::calibrated &&
         c.setup.physics_options.matter_temperature == matter_temperature_model::integrated &&
         c.setup.physics_options.march_tolerance > 0 && c.setup.Number_of_Iterations == 1;
}

namespace {

// Highest order of the formulas: the third is stable for the real, negative
// eigenvalues of relaxation (A(86 degrees)) at the step ratios allowed below,
// and took the fewest evaluations for a step error of 1.5e-7.
constexpr int max_order = 3;
// Largest growth of the step from one step to the next, and smallest
// shrinking after a rejected step.
constexpr double max_growth = 1.5;
constexpr double min_shrink = 0.2;
// The first step, in ln(1+z): the state starts out of equilibrium (helium
// and hydrogen fully ionized) and the first step, of backward Euler, relaxes
// it onto the equilibrium the fast rates hold, in times some orders of
// magnitude shorter than the step. That step takes no error test (its
// change is the relaxation, not a step error) and the march starts anew
// from where it lands, as if from there.
constexpr double first_step = 1e-4;
// The step floor: a step below it ends the run.
constexpr double min_step = 1e-12;
// Newton: the iterations allowed before the step is retried (with a new
// Jacobian first, then a smaller step), and the share of the error allowed
// that the iteration may leave.
constexpr int max_newton = 4;
constexpr double newton_share = 0.1;
// The iteration matrix alpha0 I - J is factored anew when alpha0 (about 1
// over the step) has changed by more than this share since: Newton converges
// as well on the one kept.
constexpr double refactor_change = 0.3;
// Jacobians taken anew within one step before the step is retried smaller.
constexpr int max_renewals = 3;
// Steps after which the Jacobian is taken anew even when Newton converges.
constexpr int jacobian_age_max = 40;
// The free electrons per nucleus times these shares: the floor of the scale
// of each abundance's error (see bdf_march::floor_of), in the step's error
// test and in Newton's convergence. The error test holds each abundance to
// its share of the electrons; Newton converges each to its own precision
// down to far smaller traces: a trace of a stiff ionization state left
// unconverged makes the next steps unstable.
constexpr double electron_share = 1;
constexpr double newton_electron_share = 1e-4;

using vector = double[accurate_max_size];

struct point {
  double t;  // ln(1+z)
  vector y;
};

class bdf_march {
 public:
  bdf_march(run_context& c, run_observer* observer, accurate_march_counts& counts)
      : c(c),
        observer(observer),
        counts(counts),
        run(accurate_run_of(c.setup)),
        n(run.size),
        rtol(c.setup.physics_options.march_tolerance) {}

  Code march();

 private:
  run_context& c;
  run_observer* observer;
  accurate_march_counts& counts;
  const accurate_run run;
  const int n;
  const double rtol;

  point history[max_order + 1];  // history[0] the latest accepted point
  int stored = 0;
  double jacobian[accurate_max_size][accurate_max_size];
  double lu[accurate_max_size][accurate_max_size];
  int pivot[accurate_max_size];
  int jacobian_age = jacobian_age_max;  // the first step takes one
  bool jacobian_fresh = false;
  double convergence_rate = 1;
  accurate_cache cache;

  // Output: the fixed-step march's redshifts.
  double l_out = 0, l_end = 0;
  int line = 0;
  int steps_to_observer = 1;

  // The error of an abundance counts as its share of the free electrons: each
  // is held to rtol times the larger of itself and the free electrons per
  // nucleus times `share` (the history's x_e is what the error allowed is
  // meant for). The matter temperature is held to rtol of
  // itself, the deposited power to rtol of the larger of itself and the
  // injected power.
  double floor_of(int i, const double* y, const accurate_at_z& at, double share) const {
    switch (i) {
      case i_Tm: return 0;
      case i_deposited: return at.injected;
      default: return share * (y[i_HII] + y[i_HeII] + 2 * y[i_HeIII]);
    }
  }
  void weights(const double* y, const accurate_at_z& at, double share, double* w) const {
    for (int i = 0; i < n; ++i) {
      const double scale = std::fmax(std::fabs(y[i]), floor_of(i, y, at, share));
      w[i] = scale > 0 ? 1 / (rtol * scale) : 0;
    }
  }
  static double norm(const double* v, const double* w, int n) {
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(v[i] * w[i]));
    return m;
  }
  void evaluate(const accurate_at_z& at, const double* y, double* f) {
    accurate_derivative(at, y, f, c.setup, run, cache);
    ++counts.evaluations;
  }
  void take_jacobian(const accurate_at_z& at, const double* y, const double* f0);
  bool factor(double alpha0);
  // The factors of the latest alpha0 I - J and their alpha0 (0: none), kept
  // while alpha0 stays within refactor_change of it and J is the same.
  double factored_alpha = 0;
  bool factor_if_needed(double alpha0) {
    if (factored_alpha != 0 && std::fabs(alpha0 / factored_alpha - 1) <= refactor_change)
      return true;
    return factor(alpha0);
  }
  void solve(double* b) const;
  bool interpolate(double t, const point* points, int count, double* y) const;
  Code write_lines(const point& newest, int order);
  bool record_line(const double* y);
  Code report(Code code, const char* format, double z);
};

// The Jacobian by forward differences, column by column, at y with f0 = f(y).
void bdf_march::take_jacobian(const accurate_at_z& at, const double* y, const double* f0) {
  vector shifted, f;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) shifted[i] = y[i];
    const double step =
        1e-7 *
        std::fmax(std::fabs(y[j]), std::fmax(floor_of(j, y, at, newton_electron_share), 1e-300));
    shifted[j] = y[j] + step;
    const double actual = shifted[j] - y[j];
    evaluate(at, shifted, f);
    for (int i = 0; i < n; ++i) jacobian[i][j] = (f[i] - f0[i]) / actual;
  }
  ++counts.jacobians;
  jacobian_age = 0;
  jacobian_fresh = true;
  factored_alpha = 0;
  convergence_rate = 1;
}

// LU factors (partial pivoting) of alpha0 I - J; false when singular.
bool bdf_march::factor(double alpha0) {
  factored_alpha = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) lu[i][j] = (i == j ? alpha0 : 0) - jacobian[i][j];
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(lu[i][k]) > std::fabs(lu[p][k])) p = i;
    pivot[k] = p;
    if (lu[p][k] == 0 || !std::isfinite(lu[p][k])) return false;
    if (p != k)
      for (int j = 0; j < n; ++j) std::swap(lu[k][j], lu[p][j]);
    for (int i = k + 1; i < n; ++i) {
      const double m = lu[i][k] / lu[k][k];
      lu[i][k] = m;
      for (int j = k + 1; j < n; ++j) lu[i][j] -= m * lu[k][j];
    }
  }
  factored_alpha = alpha0;
  return true;
}

// The rows were swapped whole (multipliers included): the swaps first, in
// their order, then the two triangular solves.
void bdf_march::solve(double* b) const {
  for (int k = 0; k < n; ++k) std::swap(b[k], b[pivot[k]]);
  for (int k = 0; k < n; ++k)
    for (int i = k + 1; i < n; ++i) b[i] -= lu[i][k] * b[k];
  for (int k = n - 1; k >= 0; --k) {
    for (int j = k + 1; j < n; ++j) b[k] -= lu[k][j] * b[j];
    b[k] /= lu[k][k];
  }
}

// The polynomial through `count` points at t (Lagrange's form).
bool bdf_march::interpolate(double t, const point* points, int count, double* y) const {
  for (int i = 0; i < n; ++i) y[i] = 0;
  for (int j = 0; j < count; ++j) {
    double L = 1;
    for (int m = 0; m < count; ++m)
      if (m != j) L *= (t - points[m].t) / (points[j].t - points[m].t);
    for (int i = 0; i < n; ++i) y[i] += L * points[j].y[i];
  }
  return true;
}

Code bdf_march::report(Code code, const char* format, double z) {
  char text[96];
  std::snprintf(text, sizeof text, format, z);
  c.history.messages.push_back({code, "", "", text});
  if (observer) observer->message(c.history.messages.back());
  return code;
}

// Records the line at l_out from the state y: false (nothing recorded) when
// a number of the line is not finite. The method's polynomial may leave a
// vanishing abundance a rounding below 0; the line has it at 0.
bool bdf_march::record_line(const double* y) {
  double x[i_Tm];
  for (int i = 0; i < i_Tm; ++i) x[i] = y[i] > 0 ? y[i] : 0;
  const double z = cosmology_data::redshift(l_out);
  double electrons =
      (c.setup.N0_e * ((x[i_HII] + x[i_HeII] + 2 * x[i_HeIII]) * c.setup.delta_el)) / c.setup.N0_H;
  if (c.setup.A_perturbation_H != 0) electrons = (c.setup.Hydrogen_fudge_fun(z) + 1) * electrons;
  bool finite = std::isfinite(electrons) && std::isfinite(y[i_Tm]);
  for (int i = 0; i < i_Tm; ++i) finite = finite && std::isfinite(x[i]);
  if (!finite) return false;
  kelvarn::History& h = c.history;
  h.z.push_back(z);
  h.HydI.push_back(x[i_HI]);
  h.HydII.push_back(x[i_HII]);
  h.HeI.push_back(x[i_HeI]);
  h.HeII.push_back(x[i_HeII]);
  h.HeIII.push_back(x[i_HeIII]);
  h.el.push_back(electrons);
  h.T_matter.push_back(y[i_Tm]);
  return true;
}

// The lines of the fixed-step march between the latest two points, from the
// polynomial of the step just accepted (the newest point and the `order`
// before it).
Code bdf_march::write_lines(const point& newest, int order) {
  point points[max_order + 1];
  points[0] = newest;
  for (int j = 0; j < order; ++j) points[j + 1] = history[j];
  vector y;
  while (l_out >= l_end && l_out >= newest.t) {
    if (line % c.setup.number_of_info_points == 0) {
      interpolate(l_out, points, order + 1, y);
      if (!record_line(y))
        return report(Code::not_finite, "abundances are not finite at z = %-20.8g\n",
                      cosmology_data::redshift(l_out));
    }
    if (observer && --steps_to_observer == 0) {
      steps_to_observer = observer->step_interval;
      if (!observer->step_done(0, 1, l_out, c.history)) return Code::cancelled;
    }
    ++line;
    l_out = l_out + c.setup.step_ln_1_plus_z;
  }
  return Code::ok;
}

Code bdf_march::march() {
  const double z0 = c.setup.z_begin;
  point start{};
  start.t = std::log(1 + z0);
  // Fully ionized matter at the radiation temperature, helium doubly ionized
  // from z_HeIII_start on (the fixed-step march's start).
  start.y[i_HII] = c.setup.X_N;
  start.y[z0 >= z_HeIII_start ? i_HeIII : i_HeII] = c.setup.Y_N;
  start.y[i_Tm] = c.setup.T_br(z0);
  history[0] = start;
  stored = 1;
  l_out = start.t + c.setup.step_ln_1_plus_z;
  l_end = std::log(c.setup.z_end + 1);
  steps_to_observer = observer ? observer->step_interval : 1;
  // The march may step past the last line by at most this much.
  const double t_floor = l_end + c.setup.step_ln_1_plus_z;

  double h = -first_step;
  vector w, w_newton, f, yp, y, delta, residual_past;
  while (l_out >= l_end) {
    const point& latest = history[0];
    if (latest.t + h < t_floor) h = t_floor - latest.t;
    const int order = stored - 1 < 1 ? 1 : (stored - 1 < max_order ? stored - 1 : max_order);
    const int predictor_points = stored < order + 1 ? stored : order + 1;
    const double t = latest.t + h;
    const accurate_at_z at = rates_at_z(cosmology_data::redshift(t), c.setup, run);

    // Predictor: the polynomial through the latest points, at t.
    interpolate(t, history, predictor_points, yp);
    // Corrector: the derivative at t of the polynomial through t and the
    // latest `order` points equals f(t, y): alpha0 y + sum alpha_j y_j = f.
    double alpha0 = 0;
    for (int j = 0; j < order; ++j) alpha0 += 1 / (t - history[j].t);
    for (int i = 0; i < n; ++i) residual_past[i] = 0;
    for (int j = 0; j < order; ++j) {
      // d/dt of the Lagrange basis of point j at t.
      double numerator = 1, denominator = t - history[j].t;
      for (int m = 0; m < order; ++m)
        if (m != j) {
          numerator *= t - history[m].t;
          denominator *= history[j].t - history[m].t;
        }
      // The basis of point j, (t' - t) prod (t' - t_m) / ((t_j - t) prod (t_j - t_m)),
      // has at t' = t the derivative prod (t - t_m) / ((t_j - t) prod (t_j - t_m)).
      const double alpha = -numerator / denominator;
      for (int i = 0; i < n; ++i) residual_past[i] += alpha * history[j].y[i];
    }
    weights(latest.y, at, electron_share, w);
    weights(latest.y, at, newton_electron_share, w_newton);
    // The error estimate is this multiple of corrector minus predictor.
    const double error_constant = predictor_points == order + 1 ? h / (t - history[order].t) : 1.0;

    // Newton on alpha0 y + past - f(y) = 0 from the predictor, on the
    // Jacobian kept from an earlier step while it converges; one taken anew
    // at the current iterate where it converges slowly (the first steps,
    // where the escape rates of the lines change fast with the fractions).
    for (int i = 0; i < n; ++i) y[i] = yp[i];
    evaluate(at, y, f);
    if (!jacobian_fresh && jacobian_age >= jacobian_age_max) take_jacobian(at, y, f);
    bool converged = factor_if_needed(alpha0);
    int renewals = 0, iteration = 0;
    double previous = 0;
    while (converged) {
      for (int i = 0; i < n; ++i) delta[i] = -(alpha0 * y[i] + residual_past[i] - f[i]);
      solve(delta);
      for (int i = 0; i < n; ++i) y[i] += delta[i];
      const double size = norm(delta, w_newton, n);
      if (!std::isfinite(size)) {
        converged = false;
        break;
      }
      double rate = 0;
      if (iteration > 0) {
        rate = size / previous;
        convergence_rate = std::fmax(0.3 * convergence_rate, rate);
      }
      if (std::fabs(error_constant) * size * std::fmin(1.0, convergence_rate) <= newton_share)
        break;
      previous = size;
      evaluate(at, y, f);
      if (++iteration >= max_newton || rate > 0.9) {
        if (renewals == max_renewals) {
          converged = false;
          break;
        }
        ++renewals;
        take_jacobian(at, y, f);
        converged = factor(alpha0);
        iteration = 0;
      }
    }
    if (!converged) {
      ++counts.rejected;
      h *= 0.25;
      if (std::fabs(h) < min_step) {
        // Newton's last iterate tells whether the abundances left the
        // numbers or the step could not follow them.
        bool finite = true;
        for (int i = 0; i < n; ++i) finite = finite && std::isfinite(y[i]);
        return report(Code::not_finite,
                      finite ? "the adaptive step fell below its floor at z = %-20.8g\n"
                             : "abundances are not finite at z = %-20.8g\n",
                      at.z);
      }
      continue;
    }
    for (int i = 0; i < n; ++i) delta[i] = error_constant * (y[i] - yp[i]);
    const double error = norm(delta, w, n);
    if (!std::isfinite(error))
      return report(Code::not_finite, "abundances are not finite at z = %-20.8g\n", at.z);
    const bool relaxing = counts.steps == 0;
    if (error > 1 && !relaxing) {
      ++counts.rejected;
      h *= std::fmax(min_shrink, 0.9 * std::pow(error, -1.0 / (order + 1)));
      if (std::fabs(h) < min_step)
        return report(Code::not_finite, "the adaptive step fell below its floor at z = %-20.8g\n",
                      at.z);
      continue;
    }

    // Accepted.
    ++counts.steps;
    ++jacobian_age;
    jacobian_fresh = false;
    point newest;
    newest.t = t;
    for (int i = 0; i < n; ++i) newest.y[i] = y[i];
    if (at.z <= overheating_z_max) {
      const double ln_overheating = accurate_overheating_ln(at, y, c.setup, cache);
      if (std::isfinite(ln_overheating)) {
        c.overheating_z.push_back(at.z);
        c.overheating_ln.push_back(ln_overheating);
      }
    }
    if (relaxing) {
      history[0] = newest;
      continue;
    }
    const Code written = write_lines(newest, order);
    if (written != Code::ok) return written;
    for (int j = max_order; j > 0; --j) history[j] = history[j - 1];
    history[0] = newest;
    if (stored < max_order + 1) ++stored;
    const double growth = error > 0 ? 0.9 * std::pow(error, -1.0 / (order + 1)) : max_growth;
    h *= std::fmin(max_growth, growth);
  }
  return Code::ok;
}

}  // namespace

Code accurate_march(run_context& context, run_observer* observer, accurate_march_counts* counts) {
  accurate_march_counts ignored;
  bdf_march march(context, observer, counts ? *counts : ignored);
  return march.march();
}
