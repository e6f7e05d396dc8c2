// Faults from outside the physics: tables that cannot be created or written,
// a norm that is never reached, extreme and malformed parameter files. Each
// run is judged by its messages, its exit status and what it leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

const char* const overheating = "Hyd_Rad_Overheat.dat";

// What a run that failed after its march began leaves of its own: the
// temporaries of its tables and overheating table (its manifest was never
// written).
std::set<std::string> partials_of_a_failed_run() {
  std::set<std::string> partials;
  for (const std::string& name : table_names) partials.insert(name + ".partial");
  partials.insert(std::string(overheating) + ".partial");
  return partials;
}

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

void make_directory(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// Every line of a table: a finite redshift and a finite value, 40 characters.
void expect_finite_lines(const std::string& path, size_t expected_lines) {
  const std::vector<std::string> lines = read_lines(path);
  ASSERT_EQ(lines.size(), expected_lines) << path;
  for (const std::string& line : lines) {
    double z, value;
    ASSERT_EQ(line.size(), 40u) << path << ": " << line;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lg %lg", &z, &value), 2) << path << ": " << line;
    ASSERT_TRUE(std::isfinite(z) && std::isfinite(value)) << path << ": " << line;
  }
}

// A run that can neither fill the disk nor go on for ever.
program_result run_guarded(const std::string& dir, long file_size_limit = 16L << 20,
                           long cpu_seconds = 120) {
  return run_program_limited(dir, file_size_limit, cpu_seconds);
}

// Content comparisons that stay short when they fail (the files may be
// large): the first line that differs, with its redshift.
void expect_content(const std::string& path, const std::string& expected) {
  EXPECT_TRUE(same_text(path, expected, read_file(path)));
}

void expect_empty(const std::string& path) { expect_content(path, ""); }

// A silent run of the example with `overrides`, to compare against.
std::string reference_run(const overrides_t& overrides, const std::string& example = "planck2018") {
  const std::string dir = make_scratch_dir("reference");
  write_parameters(dir, overrides, example);
  const program_result result = run_guarded(dir);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.status, 0);
  return dir;
}

}  // namespace

// A table that cannot be written completely (a full disk, simulated by a
// file-size limit with the default SIGXFSZ disposition, so that the program
// and not the signal must report it) fails the run: nothing of it is
// published, the earlier tables and manifest stay byte for byte, and what
// reached the disk stays under the temporary names.
TEST(Faults, TableThatCannotBeWrittenCompletelyReplacesNoEarlierTable) {
  const std::string reference = reference_run(coarse);
  // 368 lines of 40 bytes a table, 229 lines in the overheating table.
  struct {
    long limit;
    bool overheating_cut;
  } cases[] = {{12000, false}, {4000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const std::string dir = make_scratch_dir("limit" + std::to_string(c.limit));
    // An earlier result of another step: every table differs from this run's.
    write_parameters(dir, with(coarse, {{"D_ln_1_plus_z", "2e-2"}}));
    ASSERT_EQ(run_guarded(dir).status, 0);
    const auto earlier = directory_snapshot(dir);
    write_parameters(dir, coarse);
    const program_result result = run_program_limited(dir, c.limit, 120);
    // The overheating table is completed at the end of its pass, the tables
    // at the end of the run, T_matter.dat first.
    std::string expected = c.overheating_cut ? "error of writing file Hyd_Rad_Overheat.dat\n" : "";
    for (const char* name :
         {"T_matter.dat", "el.dat", "HeIII.dat", "HeII.dat", "HeI.dat", "HydII.dat", "HydI.dat"})
      expected += std::string("error of writing file ") + name + "\n";
    expected += "the earlier tables were left in place; this run's files remain as *.partial\n";
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.status, 1);
    auto now = directory_snapshot(dir);
    for (const std::string& name : parameter_files) now.erase(name);
    for (const std::string& name : temporaries_in(dir)) now.erase(name);
    auto earlier_outputs = earlier;
    for (const std::string& name : parameter_files) earlier_outputs.erase(name);
    EXPECT_EQ(now, earlier_outputs);
    // What reached the disk is the start of the complete table, cut at the limit.
    for (const std::string& name : table_names)
      expect_content(dir + "/" + name + ".partial",
                     read_file(reference + "/" + name).substr(0, c.limit));
    const std::string full_overheating = read_file(reference + "/" + overheating);
    ASSERT_EQ(full_overheating.size() > static_cast<size_t>(c.limit), c.overheating_cut);
    expect_content(dir + "/" + overheating + ".partial", full_overheating.substr(0, c.limit));
    EXPECT_EQ(temporaries_in(dir), partials_of_a_failed_run());
  }
}

// A file of the run that cannot be created refuses the run before its
// march (here a march of 3.7 million steps, which a processor-time limit of
// a few seconds would end): a directory under a table's name (no file can
// be renamed onto it) or under its temporary name (a stale temporary that
// cannot be removed). Each is reported in the order of creation; the
// earlier tables and manifest stay byte for byte, and nothing is left.
TEST(Faults, FilesThatCannotBeCreatedRefuseTheRunBeforeItsMarch) {
  const overrides_t long_march = {{"D_ln_1_plus_z", "1e-6"}};
  struct {
    const char* name;
    std::vector<std::string> blocked;  // names under which a directory is put
    std::string output;
  } cases[] = {
      {"every table", table_names, ""},
      {"one table", {"HeI.dat"}, "error of creation of file HeI.dat\n"},
      {"a temporary", {"HeII.dat.partial"}, "error of creation of file HeII.dat\n"},
      {"the overheating table", {overheating}, "error of creation of Hyd_Rad_Overheat.dat\n"},
      {"the manifest", {"kelvarn.manifest"}, "error of creation of file kelvarn.manifest\n"},
  };
  for (const std::string& name : table_names)
    cases[0].output += "error of creation of file " + name + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_scratch_dir(std::to_string(&c - cases));
    write_parameters(dir, coarse);
    ASSERT_EQ(run_guarded(dir).status, 0);
    for (const std::string& name : c.blocked) {
      if (exists(dir + "/" + name)) {
        ASSERT_EQ(std::remove((dir + "/" + name).c_str()), 0);
      }
      make_directory(dir + "/" + name);
    }
    write_parameters(dir, long_march);
    const auto before = directory_snapshot(dir);
    const program_result result = run_guarded(dir, 64L << 20, 3);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(directory_snapshot(dir), before);
  }
}

// The second pass of a feedback run uses only the overheating table its own
// first pass wrote completely: when that table cannot be created, the run
// is refused before its march; when it is cut short (a file-size limit that
// the tables, with a line every fourth step, stay under), the run ends after
// its first pass and publishes nothing. A one-pass run, which never reads the
// table back, is refused alike: its result would lack the table.
TEST(Faults, RunWhoseOverheatingTableFailsPublishesNothing) {
  const overrides_t sparse = with(coarse, {{"number_of_info_points", "4"}});
  const std::string reference = reference_run(sparse, "feedback");
  const long no_limit = 64L << 20, cut = 4000;  // the tables take 92 lines of 41 bytes
  const std::string not_created = "error of creation of Hyd_Rad_Overheat.dat\n";
  const std::string kept =
      "the earlier tables were left in place; this run's files remain as *.partial\n";
  struct {
    const char* name;
    const char* example;
    bool directory;
    long limit;
    std::string output;
  } cases[] = {
      {"feedback, directory", "feedback", true, no_limit, not_created},
      {"feedback, cut short", "feedback", false, cut,
       "error of writing file Hyd_Rad_Overheat.dat\n" + kept},
      {"one pass, directory", "planck2018", true, no_limit, not_created},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_scratch_dir(std::to_string(&c - cases));
    write_parameters(dir, sparse, c.example);
    if (c.directory) make_directory(dir + "/" + overheating);
    const auto before = directory_snapshot(dir);
    const program_result result = run_program_limited(dir, c.limit, 120);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 1);
    if (c.directory) {
      EXPECT_EQ(directory_snapshot(dir), before);
      continue;
    }
    // Ended after the first pass: the tables of the second have no line.
    for (const std::string& name : table_names) expect_empty(dir + "/" + name + ".partial");
    expect_content(dir + "/" + overheating + ".partial",
                   read_file(reference + "/" + overheating).substr(0, cut));
    std::set<std::string> expected = partials_of_a_failed_run();
    expected.insert(parameter_files.begin(), parameter_files.end());
    EXPECT_EQ(directory_entries(dir), expected);
  }
}

TEST(Faults, UnreachableNormStopsEveryStepAtTheIterationBoundAndReportsItOnce) {
  const std::string dir = make_scratch_dir("norm");
  write_parameters(dir, with(coarse, {{"norm", "1e-300"}}));
  const program_result result = run_guarded(dir);
  const std::vector<double> redshifts = march_redshifts(8000, 200, 1e-2);
  const std::string prefix = "convergence norm not reached at z = ";
  ASSERT_EQ(result.output.compare(0, prefix.size(), prefix), 0) << result.output;
  const std::string z_text = result.output.substr(prefix.size());
  bool at_a_step = false;
  for (double z : redshifts) at_a_step = at_a_step || z_text == formatted(z) + "\n";
  EXPECT_TRUE(at_a_step) << result.output;
  EXPECT_EQ(result.status, 0);
  for (const std::string& name : table_names)
    expect_finite_lines(dir + "/" + name, redshifts.size());
}

namespace {

// The run stopped at the first step whose abundances are not finite: the
// message names that step; nothing is published, and the temporaries of the
// tables hold the lines of the steps before it.
void expect_stop_on_non_finite(const std::string& dir, const program_result& result,
                               const std::vector<double>& redshifts) {
  EXPECT_EQ(result.status, 1);
  const size_t stopped_at = read_lines(dir + "/HydI.dat.partial").size();
  ASSERT_GT(stopped_at, 0u);
  ASSERT_LT(stopped_at, redshifts.size());
  EXPECT_EQ(result.output,
            "abundances are not finite at z = " + formatted(redshifts[stopped_at]) +
                "\nthe earlier tables were left in place; this run's files remain as "
                "*.partial\n");
  for (const std::string& name : outputs_of_a_run()) EXPECT_FALSE(exists(dir + "/" + name)) << name;
  for (const std::string& name : table_names) {
    expect_finite_lines(dir + "/" + name + ".partial", stopped_at);
    const std::vector<std::string> table = read_lines(dir + "/" + name + ".partial");
    for (size_t k = 0; k < table.size(); ++k)
      EXPECT_EQ(table[k].substr(0, 20), formatted(redshifts[k]));
  }
}

}  // namespace

// Values at the edges of what the checks accept. Each either runs to finite
// tables or stops at the first step whose abundances are not finite.
TEST(Faults, ExtremeAcceptedValuesEndInFiniteTablesOrInTheStop) {
  struct {
    const char* name;
    overrides_t overrides;
    double z_begin, z_end, step;
    size_t lines;  // expected table lines of a finite run; 0 for the stop
    bool finite;
  } cases[] = {
      {"z_begin 1e6", {{"z_begin", "1e6"}}, 1e6, 200, 1e-3, 0, true},
      {"z_end 0.001", {{"z_end", "0.001"}}, 8000, 0.001, 1e-3, 0, true},
      {"step of 1", {{"D_ln_1_plus_z", "1"}}, 8000, 200, 1, 0, false},
      {"info points beyond the steps",
       {{"number_of_info_points", "100000"}},
       8000,
       200,
       1e-3,
       1,
       true},
      {"1000 feedback levels",
       {{"Number_of_levels_for_Resonant_Feedback", "1000"}},
       8000,
       200,
       1e-3,
       0,
       true},
      {"X_M = 1", {{"X_M", "1"}}, 8000, 200, 1e-3, 0, true},
      {"F_H = 100", {{"F_H", "100"}}, 8000, 200, 1e-3, 0, true},
      {"nu_number = INT_MAX", {{"nu_number", "2147483647"}}, 8000, 200, 1e-3, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_scratch_dir(std::to_string(&c - cases));
    write_parameters(dir, c.overrides);
    const program_result result = run_guarded(dir);
    const std::vector<double> redshifts = march_redshifts(c.z_begin, c.z_end, c.step);
    if (!c.finite) {
      expect_stop_on_non_finite(dir, result, redshifts);
      continue;
    }
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    const size_t lines = c.lines ? c.lines : redshifts.size();
    for (const std::string& name : table_names) expect_finite_lines(dir + "/" + name, lines);
    // The overheating table has a line for each step at or below z = 2000
    // whose logarithm is finite; at low enough z the black-body occupation
    // underflows and the lines end.
    std::vector<std::string> expected_z;
    for (double z : redshifts)
      if (z <= 2000) expected_z.push_back(formatted(z));
    const std::vector<std::string> rows = read_lines(dir + "/" + overheating);
    ASSERT_GT(rows.size(), 0u);
    ASSERT_LE(rows.size(), expected_z.size());
    expect_finite_lines(dir + "/" + overheating, rows.size());
    for (size_t k = 0; k < rows.size(); ++k) ASSERT_EQ(rows[k].substr(0, 20), expected_z[k]);
  }
}

// Constants the checks accept but with which the network breaks down: the
// run stops at the first step that is not finite and keeps what it wrote.
TEST(Faults, AbundancesThatStopBeingFiniteEndTheRun) {
  const overrides_t doubled_charge = {{"e", "9.60640854e-10"}};
  const std::string dir = make_scratch_dir("one_pass");
  write_parameters(dir, doubled_charge);
  const program_result result = run_guarded(dir);
  expect_stop_on_non_finite(dir, result, march_redshifts(8000, 200, 1e-3));
  // In the first of two passes the same stop comes before any table line,
  // and the second pass is not run.
  const std::string two_passes = make_scratch_dir("two_passes");
  write_parameters(two_passes, doubled_charge, "feedback");
  const program_result stopped_early = run_guarded(two_passes);
  EXPECT_EQ(stopped_early.output, result.output);
  EXPECT_EQ(stopped_early.status, 1);
  for (const std::string& name : table_names) expect_empty(two_passes + "/" + name + ".partial");
  expect_empty(two_passes + "/" + overheating + ".partial");
  EXPECT_EQ(temporaries_in(dir), partials_of_a_failed_run());
  EXPECT_EQ(temporaries_in(two_passes), partials_of_a_failed_run());
}

TEST(Faults, StepThatCouldNeverEndTheMarchIsRejected) {
  const overrides_t cases[] = {
      {{"D_ln_1_plus_z", "1e-20"}},  // lost in the rounding of ln(1+z_begin)
      {{"D_ln_1_plus_z", "1e-9"}},   // more steps than the march can count
      {{"z_begin", "3000"}, {"z_end", "2999.9999999999995"}, {"D_ln_1_plus_z", "1e-17"}},
  };
  for (const auto& overrides : cases) {
    SCOPED_TRACE(overrides.at("D_ln_1_plus_z"));
    const std::string dir = make_scratch_dir("step" + overrides.at("D_ln_1_plus_z"));
    write_parameters(dir, overrides);
    const auto before = directory_snapshot(dir);
    const program_result result = run_guarded(dir, 1L << 20, 10);
    EXPECT_EQ(result.output,
              "absolute value of integration step and convergence norm should be positive and "
              "double\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(directory_snapshot(dir), before);
  }
}

namespace {

std::string binary_noise(size_t size) {
  std::mt19937 generator(20240611);
  std::uniform_int_distribution<int> byte(0x80, 0xff);  // no '=', digit or blank
  std::string noise(size, '\0');
  for (char& ch : noise) ch = static_cast<char>(byte(generator));
  return noise;
}

const std::string label_lost = "file reading message: stop_signal '='is lost\n";

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

}  // namespace

TEST(Faults, MalformedParameterFilesGiveTheirMessagesAndTouchNothing) {
  const std::string reference = reference_run(coarse);
  struct {
    const char* name;
    const char* file;
    std::function<std::string(const std::string&)> damage;
    std::string output;  // "" for a run like the reference
  } cases[] = {
      {"byte-order mark", "redshifts.in",
       [](const std::string& text) { return "\xef\xbb\xbf" + text; }, ""},
      {"NUL bytes in a label", "cosm_p.in",
       [](const std::string& text) { return std::string("\0H\0\0", 4) + text; }, ""},
      {"NUL byte in a value", "redshifts.in",
       [](const std::string& text) {
         std::string damaged = text;
         damaged.insert(damaged.find("8000") + 2, 1, '\0');  // z_begin = 80
         return damaged;
       },
       "redshifts should be positive, double, and z_begin>=z_end\n"
       "number_of_info_points should be positive and integer"},
      {"10 MB label", "fund.in",
       [](const std::string& text) { return std::string(10 * 1000 * 1000, 'G') + text; },
       repeated(label_lost, 7) + "G, h, c, m_e, m_p, e, kB values have to be positive and double"},
      {"binary noise", "cosm_p.in", [](const std::string&) { return binary_noise(5000); },
       repeated(label_lost, 7) +
           "Value nu_number have to be positive and integer.\n"
           "Value m_nu have to be positive or equal zero and double.\n"
           "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double."},
      {"integer beyond the range of an int", "fine_effects.in",
       [](const std::string&) { return "Number_of_levels_for_Resonant_Feedback = -4294967295\n"; },
       "Number of levels for resonant feedback should be integer and positive"},
      {"short binary noise", "fine_effects.in",
       [](const std::string&) { return binary_noise(300); },
       label_lost + "Number of levels for resonant feedback should be integer and positive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_scratch_dir(std::to_string(&c - cases));
    write_parameters(dir, coarse);
    write_file(dir, c.file, c.damage(read_file(dir + "/" + c.file)));
    std::map<std::string, std::string> written;
    for (const std::string& name : parameter_files) written[name] = read_file(dir + "/" + name);
    const program_result result = run_guarded(dir);
    EXPECT_EQ(result.output, c.output);
    const bool ran = c.output.empty();
    EXPECT_EQ(result.status, ran ? 0 : 1);
    // The parameter files are as written; a refused run leaves nothing
    // else, a run the tables and the overheating table.
    for (const std::string& name : parameter_files) expect_content(dir + "/" + name, written[name]);
    std::set<std::string> expected(parameter_files.begin(), parameter_files.end());
    if (ran) {
      for (const std::string& name : outputs_of_a_run()) expected.insert(name);
      for (const std::string& name : table_names)
        expect_content(dir + "/" + name, read_file(reference + "/" + name));
    }
    EXPECT_EQ(directory_entries(dir), expected);
  }
}
