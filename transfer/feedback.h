// Resonant feedback between the hydrogen Lyman lines.
#ifndef KELVARN_TRANSFER_FEEDBACK_H
#define KELVARN_TRANSFER_FEEDBACK_H

#include <cstddef>
#include <string>
#include <vector>

#include "atomic/run_setup.h"
#include "params/table_fun.h"

// What the feedback needs of the Lyman line from level n, whatever the
// redshift.
struct lyman_line {
  double upper_frequency;  // 1 - (n+1)^-2: line from level n+1, in Lyman-limit units
  double frequency;        // 1 - n^-2: line from level n, in Lyman-limit units
  double
      boltzmann_scale;  // -(1/4 - 1/n^2) I / kB: Boltzmann exponent of level n over 2, times T (K)
  double frequency_cube;  // (1 - 1/n^2)^3
};

// What the redshift z fixes for the feedback factors of all lines: whether
// the overheating feeds back there, and its logarithm at z, in the
// overheating table `table`.
struct feedback_at_z {
  const table_fun* table;
  double z;
  bool feeds_back;          // z <= feedback_z_max (false for a NaN z)
  double ln_overheating_z;  // ln_HydRO at z; 0 where nothing feeds back

  // The feedback factor of a line: 1 where nothing feeds back. Its arrival
  // redshift is searched for in the table from `search` on.
  double factor(const lyman_line& line, std::size_t& search) const;
  double factor(const lyman_line& line) const;
};

// The resonant feedback of a run: the overheating table the first pass
// recorded and what the correction keeps of the Lyman lines from step to
// step. The march owns it; its functions read the run's set-up, which they
// are given.
struct lyman_feedback {
  // ln(overheating) against redshift, loaded from the overheating table's
  // lines as the first pass of a feedback run wrote them; empty until then.
  table_fun ln_HydRO;

  // The lines of the run's levels are the same at every step (the constants
  // are fixed): the correction keeps them from the first step of a pass on
  // (reset_lyman_lines empties them at its start), up to kept_lines levels.
  std::vector<lyman_line> lines;
  // For each kept line, where in ln_HydRO the search for its arrival redshift
  // ended at the step before (table_fun::line_approx): the arrival redshifts
  // of the next step lie a point or so further on. Emptied with the lines.
  std::vector<std::size_t> arrival_searches;

  // Loads ln_HydRO from `text`, the lines of the overheating table as the
  // first pass wrote them, number for number as they would be read from the
  // file.
  void Init_HydRO_from_text(const std::string& text) { ln_HydRO.In_table_pairs(text); }

  // Feedback factor (dimensionless) of the Lyman line from level n at
  // redshift z: 1 minus the overheating where the photons of the line from
  // level n+1 that arrive in it at z were emitted, relative to that at z,
  // from ln_HydRO; 1 above z = 1650 and where the table is silent (0).
  double C_Feedback_fun(int n, double z, const run_setup& setup) const;

  // Correction (dimensionless) of the Lyman-alpha escape rate at redshift z
  // in pass `pass` (from 0): 1 in pass 0 and for
  // Number_of_levels_for_Resonant_Feedback <= 1, else C_Feedback_fun(2, z)
  // plus the Lyman lines from levels 3 to
  // Number_of_levels_for_Resonant_Feedback, each weighted by its Boltzmann
  // population at T_br(z) and its frequency cubed, relative to Lyman-alpha.
  // Reads ln_HydRO and the set-up; keeps the constants of each Lyman line
  // it uses for the rest of the pass, and where in ln_HydRO the line's
  // arrival redshift was found, from where the next step's search starts;
  // reset_lyman_lines forgets both, as a pass must do at its start.
  double Hydrogen_FeedBack_Correction(double z, int pass, const run_setup& setup);
  void reset_lyman_lines();

 private:
  const std::vector<lyman_line>& lines_through(long long n, const run_setup& setup);
  feedback_at_z feedback_at(double z) const;
};

#endif
