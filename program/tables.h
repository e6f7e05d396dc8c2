// The files of a run: the seven result tables (the five species, the free
// electrons and the matter temperature), the radiation-overheating table,
// and the manifest that ties them to the parameter files they were computed
// from; published together, or not at all.
#ifndef KELVARN_PROGRAM_TABLES_H
#define KELVARN_PROGRAM_TABLES_H

#include <array>
#include <cstddef>
#include <string>

#include "kelvarn/kelvarn.hpp"
#include "program/output_file.h"

// Name of the matter-temperature table.
constexpr const char* T_matter_file_name = "T_matter.dat";
// Name of the radiation-overheating table.
constexpr const char* overheating_file_name = "Hyd_Rad_Overheat.dat";
// Name of the manifest of a run.
constexpr const char* manifest_file_name = "kelvarn.manifest";

// The message for a run that failed after its files were created: nothing
// of it is published, the earlier files stay under their names.
constexpr const char* nothing_published_message =
    "the earlier tables were left in place; this run's files remain as *.partial\n";

// Printed before the name when "Hyd_Rad_Overheat.dat" cannot be created.
constexpr const char* overheating_creation_message = "error of creation of ";

// For tests: when set, called with the name of each file just before it is
// renamed into place (the manifest first), so that a test can stop the run
// between two renames. Never set by the program.
extern void (*before_rename_hook)(const char* name);
// For tests: when set, called once the first pass has ended and its
// overheating table is complete, before the next pass.
extern void (*after_first_pass_hook)();

class run_tables {
 public:
  // Creates the temporaries of every file of the run before its march: the
  // seven tables in the order "HydI.dat", "HydII.dat", "HeI.dat", "HeII.dat",
  // "HeIII.dat", "el.dat", "T_matter.dat", then "Hyd_Rad_Overheat.dat" and
  // the manifest "kelvarn.manifest". Each that cannot be created is reported
  // ("error of creation of file <name>\n"; "error of creation of
  // Hyd_Rad_Overheat.dat\n" for the overheating table). Returns 0 when all
  // were created; else 1, with the temporaries that were created removed
  // again, so that a directory where the run cannot publish its result is
  // refused before the first step and left as it was.
  int create();

  // Writes the history's lines [from, to) to the seven tables: the redshift
  // and the table's value, "%-20.8g" each.
  void write_lines(const kelvarn::History& history, std::size_t from, std::size_t to);

  // Writes the bytes [from, to) of the overheating table.
  void write_overheating(const std::string& bytes, std::size_t from, std::size_t to);

  // Completes the overheating table at the end of the first pass: 0 when it
  // was written completely, 1 when it was not (reported).
  int complete_overheating_table();

  // Writes out and closes the seven tables, "T_matter.dat" first, then
  // "el.dat" and the species in reverse chain order, and the overheating
  // table if still open. 0 when every file of the run was written
  // completely; 1 when one was not (each reported).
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
  // check against the manifest. 0 when everything was put under its name; 2
  // when a directory has been put under a file's name since its creation
  // (reported), and nothing was renamed; 1 when a rename failed all the same
  // (reported; the file stays under its temporary name).
  int publish_tables();

 private:
  // The table of each species, by its index (HydI, HydII, HeI, HeII, HeIII);
  // the electron table; the matter-temperature table; the overheating table;
  // the manifest.
  output_file species_tables[5];
  output_file electron_table;
  output_file T_matter_table;
  output_file overheating;
  output_file manifest;

  // Every file of the run but the manifest, in the order the manifest lists
  // them (the order of creation).
  std::array<output_file*, 8> run_files();
};

#endif
