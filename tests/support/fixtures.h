// Shared test fixtures: the constants of the bundled example, scratch
// directories and runs of the real program.
#ifndef KELVARN_TESTS_SUPPORT_FIXTURES_H
#define KELVARN_TESTS_SUPPORT_FIXTURES_H

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "kelvarn/kelvarn.hpp"
#include "program/parameter_files.h"

// The parameters of examples/<name>, read from its five parameter files
// through the program's own readers. Fails the test when a file is missing
// or refused.
kelvarn::Parameters example_parameters(const std::string& name = "planck2018");

// The set-up of a run of examples/planck2018 with `change` made to its
// parameters first (the calibrated atom's curves from `calibration`): how a
// test makes a run's set-up other than the example's.
template <class Change>
run_setup example_setup_with(
    Change change, const hydrogen_calibration_table& calibration = fitted_hydrogen_calibration) {
  kelvarn::Parameters parameters = example_parameters("planck2018");
  change(parameters);
  return run_setup(parameters, calibration);
}

// A test with a run's context of its own, made from the parameters of
// examples/planck2018 as the program's start-up makes it (the set-up, the
// records and their chain): the test body reaches the run's state and
// physics by their names, and the set-up, read only, as `setup`.
class run_fixture : public ::testing::Test, public run_context {
 public:
  // The calibrated hydrogen atom takes its curves from `calibration`.
  explicit run_fixture(const hydrogen_calibration_table& calibration = fitted_hydrogen_calibration)
      : run_context(example_parameters("planck2018"), calibration) {}
  // The same from `parameters`, which passed their checks.
  explicit run_fixture(const kelvarn::Parameters& parameters,
                       const hydrogen_calibration_table& calibration = fitted_hydrogen_calibration)
      : run_context(parameters, calibration) {}
  // The same with the set-up `setup`: one made from the example's
  // parameters and then changed, for a world no parameter file describes.
  explicit run_fixture(const run_setup& setup) : run_context(setup) {}

  // Sets both matrices back to 0 and the eight inhibition coefficients to 1,
  // and forgets the ground-state factors and He I escape terms kept from a
  // step, as in a fresh context.
  void reset_rate_matrices();
  // Sets the sixteen rates back to 0 and forgets their caches, as in a
  // fresh context.
  void reset_reaction_rates();
};

// The program's reading of the parameter files one file at a time, for the
// tests of each file: `parameters` holds what was read so far
// (unread_parameters() at first); the set-up a run would make of them is
// run_setup(parameters).
class parameter_files_fixture : public ::testing::Test {
 public:
  kelvarn::Parameters parameters = unread_parameters();

  // Each reads its file's values from `stream` into `parameters`, starting
  // from the values there, as the program's reader starts from the values
  // before it.
  void read_redshift_values(FILE* stream);
  void read_fine_effects_values(FILE* stream);
  void read_fund_values(FILE* stream);
  void read_fudge_values(FILE* stream);
  void read_cosmological_values(FILE* stream);

  // Each checks the values of its file in `parameters`: 0, or 1 after
  // printing the file's message as the program does.
  int check_redshift_range();
  int check_march_has_steps();
  int check_fine_effects();
  int check_fund_const();
  int check_fudge_factors();
  int check_cosmological_const();

  // Each reads its file from the working directory (the reader's messages
  // printed) and checks it: 0, or 1 after the messages.
  int init_redshift_range();
  int init_fine_effects();
  int init_fund_const();
  int init_fudge_factors();
  int init_cosmological_const();
};

// A fresh empty directory under the test's working directory.
std::string make_scratch_dir(const std::string& tag);

// Writes `content` to `dir`/`name`.
void write_file(const std::string& dir, const std::string& name, const std::string& content);
std::string read_file(const std::string& path);

// Entries of the parameter files to change, by label, with their new value text.
using overrides_t = std::map<std::string, std::string>;

// `overrides` with the entries of `more` added (or replaced).
overrides_t with(overrides_t overrides, const overrides_t& more);

// A step ten times the example's: 368 steps from z = 8000 to 200, a run
// that takes well under a second.
const overrides_t coarse = {{"D_ln_1_plus_z", "1e-2"}};

// The seven result tables, in the order of their creation.
const std::vector<std::string> table_names = {"HydI.dat",  "HydII.dat", "HeI.dat",     "HeII.dat",
                                              "HeIII.dat", "el.dat",    "T_matter.dat"};

// Every file a finished run publishes: the seven tables, the overheating
// table and the manifest.
std::vector<std::string> outputs_of_a_run();

// A number as the tables write it: "%-20.8g".
std::string formatted(double value);

// The redshifts of the steps of one pass: equal steps in ln(1+z),
// accumulated by repeated addition from one step below z_begin down to z_end.
std::vector<double> march_redshifts(double z_begin, double z_end, double step);

// The five parameter files of examples/<example> copied into `dir`, with the
// entries named in `overrides` (by the label on their line, e.g. "z_end")
// replaced by the given value text.
void write_parameters(const std::string& dir, const overrides_t& overrides = {},
                      const std::string& example = "planck2018");

struct program_result {
  int status;          // exit status, or -1 when the program did not exit normally
  std::string output;  // everything it printed on standard output
  std::string error;   // everything it printed on standard error
};

// Bounds on one run of the program: no file may grow beyond
// `file_size_limit` bytes (with the default SIGXFSZ disposition, so that the
// program itself must keep the signal from ending it), and the run is
// killed (status -1) after `cpu_seconds` of processor time or
// `wall_seconds` of real time, whichever comes first; the last catches a
// run that waits for ever.
struct run_limits {
  long file_size_limit = 64L << 20;
  long cpu_seconds = 120;
  unsigned wall_seconds = 120;
};

// Runs the kelvarn program in `dir` with `arguments`.
program_result run_program(const std::string& dir, const std::vector<std::string>& arguments = {},
                           const run_limits& limits = run_limits());

// Runs it in `dir` with a file-size limit and a processor-time limit.
program_result run_program_limited(const std::string& dir, long file_size_limit, long cpu_seconds);

// A run of the program in `dir` going on in the background, with its
// standard error on a terminal when `on_terminal` is set.
class background_run {
 public:
  explicit background_run(const std::string& dir, bool on_terminal = false);
  ~background_run();  // kills a run not yet finished
  background_run(const background_run&) = delete;
  background_run& operator=(const background_run&) = delete;

  // Sends `signal` to the program.
  void send(int signal);
  // Stops the program (SIGSTOP) and waits until it has stopped, so that it
  // changes no file until it is continued (SIGCONT): the signal itself only
  // asks, and a process on another core goes on for a moment. True when it
  // stopped; false when it had ended first (its status is left to finish()).
  bool stop();
  // Waits for the program to end; `error` holds what reached the terminal.
  program_result finish();

 private:
  int pid = -1;
  int output_pipe = -1;  // read end of its standard output
  int error_pipe = -1;   // read end of its standard error, or the terminal's master side
};

// The names in `dir`, without "." and "..".
std::set<std::string> directory_entries(const std::string& dir);

// What `dir` holds, by name: a regular file as its size and a hash of its
// content, a directory, a symbolic link with its target, a FIFO. Two
// snapshots are equal when no entry was added, removed, replaced or changed.
std::map<std::string, std::string> directory_snapshot(const std::string& dir);

// The names in `dir` that end in ".partial", the temporaries of the tables.
std::set<std::string> temporaries_in(const std::string& dir);

// The five parameter files, in the order the program reads them.
const std::vector<std::string> parameter_files = {"redshifts.in", "fine_effects.in", "fund.in",
                                                  "fudge_factors.in", "cosm_p.in"};

// The lines of a text file.
std::vector<std::string> read_lines(const std::string& path);

// Success when `actual`, the content of the table or file `name`, is
// `expected` character for character. A failure names the file, the first
// line that differs with the redshift that starts it (the first field of
// the expected line, or of the written one past the expected end), and
// both lines.
::testing::AssertionResult same_text(const std::string& name, const std::string& expected,
                                     const std::string& actual);
// The same for the files at two paths, named by the second.
::testing::AssertionResult same_file(const std::string& expected_path, const std::string& path);

#endif
