// The parameters of a run as a table made from kelvarn/parameter_list.def:
// the file of each entry, how it is read and checked, its name as files and
// messages give it. The readers of the parameter files and the checks of
// their values walk this table.
#ifndef KELVARN_PARAMS_PARAMETER_TABLE_H
#define KELVARN_PARAMS_PARAMETER_TABLE_H

#include <cmath>

#include "kelvarn/kelvarn.hpp"

// The five parameter files, in the order the program reads them.
enum class parameter_file { redshifts, fine_effects, fund, fudge_factors, cosm_p };

// How an entry is read: "%lg\n" or "%d\n" by its type, "%lg" for the
// last entry of a file that may end without a line end, or "%lg\n" when
// the file holds it (an entry a file may end before: it keeps its unread
// value, silently).
enum class parameter_read { entry, last_entry, optional_entry };

// What an entry's check accepts: a finite number above zero, a finite
// number not below zero, any finite number, or what its file's own check says.
enum class parameter_check { positive, non_negative, finite, own };

// Name of a parameter file ("redshifts.in", ...).
constexpr const char* parameter_file_name(parameter_file file) {
  return file == parameter_file::redshifts       ? "redshifts.in"
         : file == parameter_file::fine_effects  ? "fine_effects.in"
         : file == parameter_file::fund          ? "fund.in"
         : file == parameter_file::fudge_factors ? "fudge_factors.in"
                                                 : "cosm_p.in";
}

// True when `value` passes `check` (own: always; its file checks it).
inline bool parameter_accepted(double value, parameter_check check) {
  switch (check) {
    case parameter_check::positive: return std::isfinite(value) && value > 0;
    case parameter_check::non_negative: return std::isfinite(value) && value >= 0;
    case parameter_check::finite: return std::isfinite(value);
    case parameter_check::own: break;
  }
  return true;
}

// The name of the first entry of `file`, in the order of the file, whose
// value in `p` its check refuses; "" when none.
inline const char* first_refused_entry(parameter_file file, const kelvarn::Parameters& p) {
#define KELVARN_PARAMETER(file_, type, name, read, unread, planck2018, check, doc) \
  if (file == parameter_file::file_ &&                                             \
      !parameter_accepted(static_cast<double>(p.name), parameter_check::check))    \
    return #name;
#include "kelvarn/parameter_list.def"
  return "";
}

#endif
