#include "params/neutrino_density.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// 7 pi^4 / 120: the integral for y = 0.
constexpr double massless_integral = 5.6821969769834748;
// The first terms for y >> 1: y int q^2/(e^q+1) dq + (1/(2y)) int q^4/(e^q+1) dq,
// the integrals (3/2) zeta(3) and (45/2) zeta(5), over massless_integral.
constexpr double zeta3 = 1.2020569031595943;
constexpr double zeta5 = 1.0369277551433699;
// For y << 1, sqrt(q^2 + y^2) = q + y^2 / (2 q) + ...: F = 1 + c y^2 with
// c = (1/2) int q / (e^q + 1) dq / massless_integral = (pi^2 / 24) / (7 pi^4 / 120);
// the next term is of order y^4 ln y.
constexpr double small_y_coefficient = 0.07237227403024127;

// Panels of the quadrature in q: narrow near 0, where for small y the
// integrand bends within q ~ y, wide in the exponential tail; past q = 60
// the integrand is below e^-60 of its peak.
constexpr std::array<double, 9> panel_edges = {0, 0.05, 0.3, 1, 2.5, 5, 10, 20, 60};
constexpr int nodes_per_panel = 24;

struct quadrature_rule {
  std::vector<double> q2;      // q^2 at each node
  std::vector<double> weight;  // Gauss-Legendre weight times q^2 / (e^q + 1)
};

// Nodes and weights of an n-point Gauss-Legendre rule on [-1, 1], by Newton's
// method on the Legendre polynomial.
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0);
  w.assign(n, 0);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i) {
    double t = std::cos(pi * (i + 0.75) / (n + 0.5));
    double derivative = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1, p1 = t;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (t * p1 - p0) / (t * t - 1);
      const double step = p1 / derivative;
      t -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    x[i] = t;
    w[i] = 2 / ((1 - t * t) * derivative * derivative);
  }
}

quadrature_rule make_rule() {
  quadrature_rule r;
  std::vector<double> x, w;
  gauss_legendre(nodes_per_panel, x, w);
  for (std::size_t panel = 0; panel + 1 < panel_edges.size(); ++panel) {
    const double mid = 0.5 * (panel_edges[panel] + panel_edges[panel + 1]);
    const double half = 0.5 * (panel_edges[panel + 1] - panel_edges[panel]);
    for (int i = 0; i < nodes_per_panel; ++i) {
      const double q = mid + half * x[i];
      r.q2.push_back(q * q);
      r.weight.push_back(half * w[i] * q * q / (std::exp(q) + 1));
    }
  }
  return r;
}

double ratio_by_rule(const quadrature_rule& r, double y) {
  const double y2 = y * y;
  double sum = 0;
  for (std::size_t i = 0; i < r.q2.size(); ++i) sum += r.weight[i] * std::sqrt(r.q2[i] + y2);
  return sum / massless_integral;
}

// The grid of the table: ln y from ln_y_low to ln_y_high in equal steps.
constexpr double ln_y_low = -6.907755278982137;   // ln 1e-3
constexpr double ln_y_high = 11.512925464970229;  // ln 1e5
constexpr int table_intervals = 512;

constexpr double table_step = (ln_y_high - ln_y_low) / table_intervals;

}  // namespace

double neutrino_density_ratio_by_quadrature(double y) { return ratio_by_rule(make_rule(), y); }

neutrino_density_table::neutrino_density_table() {
  const quadrature_rule r = make_rule();
  const int n = table_intervals + 1;
  ln_F_.resize(n);
  for (int i = 0; i < n; ++i)
    ln_F_[i] = std::log(ratio_by_rule(r, std::exp(ln_y_low + i * table_step)));
  // Natural cubic spline on the even grid: for the inner nodes
  // s[i-1] + 4 s[i] + s[i+1] = 6 (f[i-1] - 2 f[i] + f[i+1]) / h^2, s = 0 at
  // the ends, which lie far into the two regimes where ln F is straight in ln y.
  second_.assign(n, 0);
  std::vector<double> diagonal(n, 4), right(n, 0);
  for (int i = 1; i + 1 < n; ++i)
    right[i] = 6 * (ln_F_[i - 1] - 2 * ln_F_[i] + ln_F_[i + 1]) / (table_step * table_step);
  for (int i = 2; i + 1 < n; ++i) {
    const double factor = 1 / diagonal[i - 1];
    diagonal[i] -= factor;
    right[i] -= factor * right[i - 1];
  }
  for (int i = n - 2; i >= 1; --i) second_[i] = (right[i] - second_[i + 1]) / diagonal[i];
}

double neutrino_density_table::operator()(double y) const {
  if (!(y > 0)) return 1;
  const double ln_y = std::log(y);
  if (ln_y <= ln_y_low) return 1 + small_y_coefficient * y * y;
  if (ln_y >= ln_y_high) return (1.5 * zeta3 * y + 11.25 * zeta5 / y) / massless_integral;
  const double position = (ln_y - ln_y_low) / table_step;
  int i = static_cast<int>(position);
  if (i >= table_intervals) i = table_intervals - 1;
  const double b = position - i, a = 1 - b;
  const double ln_F = a * ln_F_[i] + b * ln_F_[i + 1] +
                      ((a * a * a - a) * second_[i] + (b * b * b - b) * second_[i + 1]) *
                          (table_step * table_step / 6);
  return std::exp(ln_F);
}
