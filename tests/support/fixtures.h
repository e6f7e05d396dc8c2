// Shared test fixtures: the constants of the bundled example, scratch
// directories and runs of the real program.
#ifndef KELVARN_TESTS_SUPPORT_FIXTURES_H
#define KELVARN_TESTS_SUPPORT_FIXTURES_H

#include <map>
#include <vector>
#include <string>

// Reads the five parameter files of examples/<name> through the program's
// own readers and sets every derived constant, the atomic data and the chain,
// as start-up does. Fails the test when a reader fails.
void load_example(const std::string& name = "planck2018");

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

// A number as the tables write it: "%-20.8g".
std::string formatted(double value);

// The redshifts of the steps of one pass: equal steps in ln(1+z),
// accumulated by repeated addition from one step below z_begin down to z_end.
std::vector<double> march_redshifts(double z_begin, double z_end, double step);

// The five parameter files of examples/<example> copied into `dir`, with the
// entries named in `overrides` (by the label on their line, e.g. "z_end")
// replaced by the given value text.
void write_parameters(const std::string& dir,
                      const overrides_t& overrides = {},
                      const std::string& example = "planck2018");

struct program_result {
  int status;          // exit status, or -1 when the program did not exit normally
  std::string output;  // everything it printed on standard output
};

// Runs the kelvarn program in `dir`.
program_result run_program(const std::string& dir);

// Runs it in `dir` with no file allowed to grow beyond `file_size_limit`
// bytes (SIGXFSZ ignored, so that a write past the limit fails with EFBIG)
// and killed after `cpu_seconds` of processor time (status -1).
program_result run_program_limited(const std::string& dir, long file_size_limit, long cpu_seconds);

// The lines of a text file.
std::vector<std::string> read_lines(const std::string& path);

#endif
