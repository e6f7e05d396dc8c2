// The five parameter files of a run directory and its optional
// "physics.in", read into kelvarn::Parameters in the program's fixed order,
// each checked as soon as it is read.
#ifndef KELVARN_PROGRAM_PARAMETER_FILES_H
#define KELVARN_PROGRAM_PARAMETER_FILES_H

#include <cstdio>

#include "kelvarn/kelvarn.hpp"
#include "params/parameter_table.h"

// The parameters before any file is read: every value 0 but
// number_of_info_points and F_H, which are 1 (a file that leaves them
// unread keeps these), and the physics options those of the standard model
// (kelvarn::standard_options), which "physics.in" may change.
kelvarn::Parameters unread_parameters();

// Reads the entries of the parameter file `which` from the opened stream
// into `parameters`, in the order of the file (the order of
// kelvarn/parameter_list.def). A value that cannot be converted is left as
// it was.
void read_parameter_values(parameter_file which, FILE* file, kelvarn::Parameters& parameters);

// Each writes the values of its file, read from the opened stream, into
// `parameters` in the order of the file: "redshifts.in", "fine_effects.in",
// "fund.in", "fudge_factors.in", "cosm_p.in". A value that cannot be
// converted is left as it was.
void read_redshift_values(FILE* file, kelvarn::Parameters& parameters);
void read_fine_effects_values(FILE* file, kelvarn::Parameters& parameters);
void read_fund_values(FILE* file, kelvarn::Parameters& parameters);
void read_fudge_values(FILE* file, kelvarn::Parameters& parameters);
void read_cosmological_values(FILE* file, kelvarn::Parameters& parameters);

// Reads the five files in their fixed order and then "physics.in" into
// `parameters` (which holds unread_parameters() on entry), each checked
// once read; the first that is missing or refused ends the reading after
// its message is printed (1). Then checks that the march holds a step
// (message printed, 1). 0 when the run can start.
int read_parameters(kelvarn::Parameters& parameters);

#endif
