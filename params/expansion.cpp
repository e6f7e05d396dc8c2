/*
 * Turns a run's own expansion history, a table or a callable in km s^-1 Mpc^-1, into H(z) in s^-1,
 * and refuses unusable input with a message. A table is splined as ln H against ln(1 + z), so the
 * exponential taken at the end keeps H positive. The spline tests neither length, order nor sign,
 * so check_expansion has to pass before given_expansion_rate is called on a table. The check
 * itself then evaluates that same H(z) at z_begin against the background of the cosmological
 * entries.
 */
#include "params/expansion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "params/run_parameters.h"

// A table with only one column filled counts too, so that check_expansion refuses it instead of
// the run silently ignoring it.
bool has_expansion(const kelvarn::Parameters& p) {
  return static_cast<bool>(p.expansion.H_of_z) || !p.expansion.z.empty() || !p.expansion.H.empty();
}

expansion_table::expansion_table(const std::vector<double>& z, const std::vector<double>& H) {
  const std::size_t n = z.size();
  x_.resize(n);
  y_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    x_[i] = std::log1p(z[i]);
    y_[i] = std::log(H[i]);
  }
  // Natural cubic spline: for the inner nodes
  // h[i-1] s[i-1] + 2 (h[i-1] + h[i]) s[i] + h[i] s[i+1] = 6 (slope[i] - slope[i-1]),
  // s = 0 at both ends; solved by elimination down the tridiagonal system.
  second_.assign(n, 0);
  // Without an inner node the second derivatives stay 0, which makes two points a straight line;
  // for n below 2 the unsigned n - 2 further down would wrap.
  if (n < 3) return;
  std::vector<double> diagonal(n, 0), right(n, 0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double before = x_[i] - x_[i - 1], after = x_[i + 1] - x_[i];
    diagonal[i] = 2 * (before + after);
    right[i] = 6 * ((y_[i + 1] - y_[i]) / after - (y_[i] - y_[i - 1]) / before);
  }
  // Starts at 2 because row 1 has no left neighbour to eliminate: s[0] is 0.
  for (std::size_t i = 2; i + 1 < n; ++i) {
    const double before = x_[i] - x_[i - 1];
    const double factor = before / diagonal[i - 1];
    diagonal[i] -= factor * before;
    right[i] -= factor * right[i - 1];
  }
  // Runs downwards since each s needs the one after it, beginning from s[n-1] = 0.
  for (std::size_t i = n - 2; i >= 1; --i) {
    const double after = x_[i + 1] - x_[i];
    second_[i] = (right[i] - after * second_[i + 1]) / diagonal[i];
  }
}

double expansion_table::operator()(double z) const {
  const double x = std::log1p(z);
  // The interval [x_[i], x_[i+1]] holding x (the end ones beyond the table).
  std::size_t i = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin());
  // upper_bound gives the first node above x, hence the step back by one. With 5 nodes and x on
  // the last, it gives 5, and i is capped at 3, where b = 1 returns y_[4].
  i = i == 0 ? 0 : std::min(i - 1, x_.size() - 2);
  const double h = x_[i + 1] - x_[i];
  const double b = (x - x_[i]) / h, a = 1 - b;
  const double y = a * y_[i] + b * y_[i + 1] +
                   ((a * a * a - a) * second_[i] + (b * b * b - b) * second_[i + 1]) * h * h / 6;
  return std::exp(y);
}

std::function<double(double)> given_expansion_rate(const kelvarn::Parameters& p, double km_Mp) {
  if (p.expansion.H_of_z) {
    const std::function<double(double)> H = p.expansion.H_of_z;
    return [H, km_Mp](double z) { return H(z) * km_Mp; };
  }
  if (p.expansion.z.empty()) return {};
  const auto table = std::make_shared<const expansion_table>(p.expansion.z, p.expansion.H);
  // Copies of the returned function share the one spline, which lives as long as any of them.
  return [table, km_Mp](double z) { return (*table)(z)*km_Mp; };
}

namespace {

bool refused(message_list& messages, const std::string& text) {
  messages.push_back(
      {kelvarn::Code::parameter_refused, "", "expansion", "expansion: " + text + "\n"});
  return false;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// Redshifts at which a callable is looked at: the run's range, evenly in
// ln(1 + z), ends included.
constexpr int callable_samples = 1000;

}  // namespace

bool check_expansion(const kelvarn::Parameters& p, message_list& messages) {
  if (!has_expansion(p)) return true;
  const kelvarn::Expansion& e = p.expansion;
  const double z_low = p.z_end, z_high = p.z_begin;
  if (e.H_of_z && !(e.z.empty() && e.H.empty()))
    return refused(messages, "give a table (z, H) or a callable H(z), not both");
  if (!e.H_of_z) {
    if (e.z.size() != e.H.size())
      return refused(messages, "the table has " + std::to_string(e.z.size()) + " redshifts and " +
                                   std::to_string(e.H.size()) + " values of H; give one H per z");
    if (e.z.size() < 4)
      return refused(messages, "the table needs at least 4 points (z, H), it has " +
                                   std::to_string(e.z.size()));
    for (std::size_t i = 0; i < e.z.size(); ++i) {
      // Equal neighbours are refused as well, since a zero interval would divide by zero in the
      // spline.
      if (!std::isfinite(e.z[i]) || e.z[i] < 0 || (i > 0 && !(e.z[i] > e.z[i - 1])))
        return refused(messages, "z = " + number(e.z[i]) + " (point " + std::to_string(i) +
                                     "): the redshifts must be finite, >= 0 and strictly "
                                     "ascending");
      if (!std::isfinite(e.H[i]) || !(e.H[i] > 0))
        return refused(messages, "H = " + number(e.H[i]) + " at z = " + number(e.z[i]) +
                                     ": H must be positive and finite (km s^-1 Mpc^-1)");
    }
    if (e.z.front() > z_low || e.z.back() < z_high)
      return refused(messages, "the table covers z = " + number(e.z.front()) + " to " +
                                   number(e.z.back()) + ", the run z_end = " + number(z_low) +
                                   " to z_begin = " + number(z_high) +
                                   "; extend it over the whole run");
  } else {
    const double x_low = std::log1p(z_low), x_high = std::log1p(z_high);
    for (int i = 0; i <= callable_samples; ++i) {
      // From z = 0 to 999, for example, i = 500 falls at sqrt(1000) - 1, about 30.6.
      const double z = std::expm1(x_low + (x_high - x_low) * i / callable_samples);
      const double H = e.H_of_z(z);
      if (!std::isfinite(H) || !(H > 0))
        return refused(messages, "H(z) = " + number(H) + " at z = " + number(z) +
                                     ": H must be positive and finite (km s^-1 Mpc^-1) over "
                                     "the whole run");
    }
  }
  // Consistency with the entries where radiation and matter dominate.
  kelvarn::Parameters own = p;
  // Cleared so that the background takes H from the entries, not from the history under test.
  own.expansion = kelvarn::Expansion();
  const auto background = std::make_unique<const run_parameters>(own);
  const double entries_H = background->H(z_high) / background->km_Mp;
  const double given_H = given_expansion_rate(p, 1)(z_high);
  // Written as a negated <= so that a NaN ratio is refused too. With 100 from the entries, 85
  // passes (0.15) and 125 does not (0.25).
  if (!(std::fabs(given_H / entries_H - 1) <= expansion_consistency))
    return refused(messages, "H(z_begin = " + number(z_high) + ") = " + number(given_H) +
                                 " km s^-1 Mpc^-1, but the cosmological entries give " +
                                 number(entries_H) +
                                 " there, where radiation and matter "
                                 "dominate (more than " +
                                 number(100 * expansion_consistency) +
                                 " % apart): give H in km s^-1 Mpc^-1, for the same H0, "
                                 "densities and N_eff");
  return true;
}
