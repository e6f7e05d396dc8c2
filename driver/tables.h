// The files of a run: the seven result tables (the five species, the free
// electrons and the matter temperature), the radiation-overheating table,
// and the manifest that ties them to the parameter files they were computed
// from; published together, or not at all.
#ifndef KELVARN_DRIVER_TABLES_H
#define KELVARN_DRIVER_TABLES_H

#include "atomic/escape_rates.h"

class output_file;

// Name of the matter-temperature table.
constexpr const char* T_matter_file_name = "T_matter.dat";

// Creates the temporaries of every file of the run before its march: the
// seven tables in the order "HydI.dat", "HydII.dat", "HeI.dat", "HeII.dat",
// "HeIII.dat", "el.dat", "T_matter.dat", then "Hyd_Rad_Overheat.dat" and the
// manifest "kelvarn.manifest". Each that cannot be created is reported
// ("error of creation of file <name>\n"; "error of creation of
// Hyd_Rad_Overheat.dat\n" for the overheating table). Returns 0 when all
// were created; else 1, with the temporaries that were created removed again,
// so that a directory where the run cannot publish its result is refused
// before the first step and left as it was. With `keep_overheating_lines`
// the overheating table keeps a copy of its lines for a later pass.
int create_tables(bool keep_overheating_lines);

// Writes a line to every table when j is a multiple of number_of_info_points:
// the redshift z and the table's value at the step, "%-20.8g" each.
void streams_out_data(int j);

// Writes out and closes the seven tables, "T_matter.dat" first, then
// "el.dat" and the species in reverse chain order, and the overheating table
// if still open. 0 when every file of the run was written completely; 1 when
// one was not (each reported).
int complete_tables();

// Writes the run's manifest under its temporary name: the version, the
// parameter files as read, and each file of the run with its size and
// CRC-32. Call after complete_tables succeeded. 0 when written completely;
// 1 when not (reported).
int write_manifest();

// Removes the temporary of the manifest of a run that publishes nothing.
void discard_manifest();

// Publishes the run: renames the manifest to "kelvarn.manifest", and only
// then the seven tables and the overheating table to their names, so that
// from the first rename on every file that is not this run's fails its
// check against the manifest. 0 when everything was put under its name; 1
// when a rename failed (reported; the file stays under its temporary name).
int publish_tables();

// The message for a run that failed after its files were created: nothing
// of it is published, the earlier files stay under their names.
constexpr const char* nothing_published_message =
    "the earlier tables were left in place; this run's files remain as *.partial\n";

// Name of the manifest of a run.
constexpr const char* manifest_file_name = "kelvarn.manifest";

// For tests: when set, called with the name of each file just before it is
// renamed into place (the manifest first), so that a test can stop the run
// between two renames. Never set by the program.
extern void (*before_rename_hook)(const char* name);
// For tests: when set, called once the first pass has ended and its
// overheating table is complete, before the next pass.
extern void (*after_first_pass_hook)();

// Printed before the name when "Hyd_Rad_Overheat.dat" cannot be created.
constexpr const char* overheating_creation_message = "error of creation of ";

// Completes the overheating table at the end of the first pass: 0 when it
// was written completely, after which, when it keeps its lines, ln_HydRO
// is loaded from them (the lines exactly as written, never the file read
// again by name); 1 when it was not (reported).
int complete_overheating_table();

// The overheating table of the run, written by its first pass.
output_file& overheating_table();

// Redshift at and below which the first pass records the overheating.
constexpr double overheating_z_max = 2000;

// Writes the line "z ln(overheating)" ("%-20.8g" each) of the current step
// (z of the march state, Hydrogen_radiation_overheating with the Sobolev
// line of Lyman-alpha at z, `lyman_alpha`, and the rates recomb_HydII_var
// and ion_HydI_var) to `table` when z <= 2000 and the logarithm is finite.
void Out_of_Hydrogen_radiation_overheating_ln(output_file& table, const sobolev_line& lyman_alpha);

#endif
