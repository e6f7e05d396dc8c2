// Resonant feedback between the hydrogen Lyman lines.
#ifndef KELVARN_TRANSFER_FEEDBACK_H
#define KELVARN_TRANSFER_FEEDBACK_H

#include <cstddef>

#include "params/table_fun.h"

// What the feedback needs of the Lyman line from level n, whatever the
// redshift.
struct lyman_line {
  double upper_frequency;  // 1 - (n+1)^-2: line from level n+1, in Lyman-limit units
  double frequency;        // 1 - n^-2: line from level n, in Lyman-limit units
  double boltzmann_scale;  // -(1/4 - 1/n^2) I / kB: Boltzmann exponent of level n over 2, times T (K)
  double frequency_cube;   // (1 - 1/n^2)^3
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

// The functions of the feedback are members of the transfer layer
// (transfer/transfer_layer.h).

#endif
