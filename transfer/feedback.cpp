#include "transfer/feedback.h"

#include <cmath>
#include <vector>

namespace {

// The constants of the Lyman line from level n.
lyman_line lyman_line_of(long long n, const run_setup& setup) {
  const double inverse_n2 = 1 / (static_cast<double>(n) * static_cast<double>(n));
  return {1 - std::pow(static_cast<double>(n) + 1, -2), 1 - std::pow(static_cast<double>(n), -2),
          -(0.25 - inverse_n2) * setup.I / setup.kB, std::pow(1 - inverse_n2, 3)};
}

}  // namespace

// The kept lines of the levels up to n (below kept_lines), by level.
const std::vector<lyman_line>& lyman_feedback::lines_through(long long n, const run_setup& setup) {
  while (static_cast<long long>(lines.size()) <= n) {
    lines.push_back(lyman_line_of(lines.size(), setup));
    arrival_searches.push_back(table_fun::no_search);
  }
  return lines;
}

namespace {

// Lyman frequencies scale as 1 - 1/k^2: a photon of the line from level n+1
// emitted at the arrival redshift has redshifted into the line from level n
// by z.
double arrival_redshift(const lyman_line& line, double z) {
  return (1 + z) * line.upper_frequency / line.frequency - 1;
}

// 1 minus the overheating at the arrival redshift relative to that at z,
// from their logarithms; a value of 0 stands for a redshift outside the
// table and makes the factor 1. The table is searched from `search` on.
double feedback_factor(const table_fun& ln_HydRO, double ln_overheating_z, double z_arrival,
                       std::size_t& search) {
  if (ln_overheating_z == 0) return 1;
  const double ln_overheating_arrival = ln_HydRO.line_approx(z_arrival, search);
  if (ln_overheating_arrival == 0) return 1;
  return 1 - std::exp(ln_overheating_arrival - ln_overheating_z);
}

}  // namespace

double feedback_at_z::factor(const lyman_line& line, std::size_t& search) const {
  return feeds_back ? feedback_factor(*table, ln_overheating_z, arrival_redshift(line, z), search)
                    : 1;
}

double feedback_at_z::factor(const lyman_line& line) const {
  std::size_t search = table_fun::no_search;
  return factor(line, search);
}

feedback_at_z lyman_feedback::feedback_at(double z) const {
  const bool feeds_back = z <= feedback_z_max;
  return {&ln_HydRO, z, feeds_back, feeds_back ? ln_HydRO.line_approx(z) : 0};
}

double lyman_feedback::C_Feedback_fun(int n, double z, const run_setup& setup) const {
  return feedback_at(z).factor(lyman_line_of(n, setup));
}

// Lyman lines from levels 3..N relative to Lyman-alpha: Boltzmann population
// of level i over level 2 at the radiation temperature, times the cube of the
// line frequency, times the line's feedback factor C_Feedback_fun(i, z). The
// overheating at z is looked up once for all lines.
double lyman_feedback::Hydrogen_FeedBack_Correction(double z, int pass, const run_setup& setup) {
  if (pass == 0 || setup.Number_of_levels_for_Resonant_Feedback <= 1) return 1.0;
  const feedback_at_z feedback = feedback_at(z);
  const double T = setup.T_br(z);
  double S = 0;
  // The level counter is wider than an int so that N = INT_MAX ends the loop.
  const long long N = setup.Number_of_levels_for_Resonant_Feedback;
  const std::vector<lyman_line>& kept = lines_through(N < kept_lines ? N : kept_lines - 1, setup);
  for (long long i = 3; i <= N; ++i) {
    const bool is_kept = i < kept_lines;
    const lyman_line line = is_kept ? kept[i] : lyman_line_of(i, setup);
    const double factor =
        is_kept ? feedback.factor(line, arrival_searches[i]) : feedback.factor(line);
    S = S + std::exp(line.boltzmann_scale / T) * line.frequency_cube * factor;
  }
  return feedback.factor(kept[2], arrival_searches[2]) + std::pow(1.3333333333333333, 3) * S;
}

void lyman_feedback::reset_lyman_lines() {
  lines.clear();
  arrival_searches.clear();
}
