// The program as a user meets it: run in a scratch directory on parameter
// files, judged by its messages, exit status and tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

struct table_row {
  double z, value;
};

std::vector<table_row> read_table(const std::string& path) {
  std::vector<table_row> rows;
  for (const std::string& line : read_lines(path)) {
    table_row row{};
    EXPECT_EQ(std::sscanf(line.c_str(), "%lg %lg", &row.z, &row.value), 2) << path << ": " << line;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// A run refused before its march creates, empties or changes no file: the
// tables of an earlier run, and a file that a link under a table's name
// points to, stay byte for byte; in a directory of parameter files alone
// nothing appears.
TEST(StartUp, RefusedRunTouchesNoFile) {
  const std::string earlier = make_scratch_dir("earlier");
  write_parameters(earlier, coarse);
  ASSERT_EQ(run_program(earlier).status, 0);
  const std::string step_message =
      "absolute value of integration step and convergence norm should be positive and double\n";
  struct {
    const char* name;
    overrides_t overrides;
    const char* removed;  // parameter file taken away, or nullptr
    bool earlier_outputs;
    std::string output;
  } cases[] = {
      {"no redshifts.in", {}, "redshifts.in", true, "error of opening file redshifts.in\n"},
      {"z_end above z_begin",
       {{"z_end", "9000"}},
       nullptr,
       true,
       "redshifts should be positive, double, and z_begin>=z_end\n"
       "number_of_info_points should be positive and integer"},
      {"F_H = 0", {{"F_H", "0"}}, nullptr, false, "F_H should be positive and double"},
      // The first step, one below z_begin, lies below z_end: refused after
      // the five files were read and checked...
      {"range without a step",
       {{"z_begin", "3000"}, {"z_end", "2999"}, {"D_ln_1_plus_z", "0.01"}},
       nullptr,
       true,
       step_message},
      {"range without a step, no fund.in",
       {{"z_begin", "3000"}, {"z_end", "2999"}, {"D_ln_1_plus_z", "0.01"}},
       "fund.in",
       false,
       "error of opening file fund.in\n"},  // ...so a later file's fault comes first
  };
  const std::string outside = make_scratch_dir("outside");
  write_file(outside, "target", "a file elsewhere\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_scratch_dir(std::to_string(&c - cases));
    if (c.earlier_outputs) {
      std::vector<std::string> outputs = table_names;
      outputs.push_back("Hyd_Rad_Overheat.dat");
      for (const std::string& name : outputs)
        write_file(dir, name, read_file(earlier + "/" + name));
      ASSERT_EQ(std::remove((dir + "/el.dat").c_str()), 0);
      ASSERT_EQ(symlink((outside + "/target").c_str(), (dir + "/el.dat").c_str()), 0);
    }
    write_parameters(dir, with(coarse, c.overrides));
    if (c.removed) {
      ASSERT_EQ(std::remove((dir + "/" + c.removed).c_str()), 0);
    }
    const auto before = directory_snapshot(dir);
    const program_result result = run_program(dir);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(directory_snapshot(dir), before);
  }
  EXPECT_EQ(read_file(outside + "/target"), "a file elsewhere\n");
}

TEST(StartUp, ParameterFilesAreReadInFixedOrderUpToTheFirstFailure) {
  const std::string dir = make_scratch_dir("order");
  write_parameters(dir);
  std::remove((dir + "/fund.in").c_str());
  std::remove((dir + "/cosm_p.in").c_str());
  const program_result result = run_program(dir);
  EXPECT_EQ(result.output, "error of opening file fund.in\n");
  EXPECT_EQ(result.status, 1);
}

// --version and --help answer on standard output; any other argument gets
// the usage line on standard error and status 2. None of them runs, locks
// or writes anything, even in a directory ready for a run.
TEST(StartUp, ArgumentsAreAnsweredWithoutARun) {
  const std::string dir = make_scratch_dir("arguments");
  write_parameters(dir, coarse);
  const auto before = directory_snapshot(dir);
  const program_result version = run_program(dir, {"--version"});
  EXPECT_EQ(version.output, "kelvarn 1.0.0\n");
  EXPECT_EQ(version.error, "");
  EXPECT_EQ(version.status, 0);
  const program_result help = run_program(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.error, "");
  EXPECT_EQ(help.output.rfind("usage: kelvarn [--help | --version]\n", 0), 0u) << help.output;
  std::vector<std::string> named = parameter_files;
  named.insert(named.end(), table_names.begin(), table_names.end());
  named.insert(named.end(), {"Hyd_Rad_Overheat.dat", "kelvarn.manifest", "physics.in",
                             "Exit status", "standard output"});
  for (const std::string& name : named)
    EXPECT_NE(help.output.find(name), std::string::npos) << name;
  const std::vector<std::vector<std::string>> wrong = {
      {"--Version"}, {"-h"}, {"--help", "--version"}, {"--version", "x"}, {""}, {"redshifts.in"}};
  for (const auto& arguments : wrong) {
    SCOPED_TRACE(arguments.front());
    const program_result result = run_program(dir, arguments);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "usage: kelvarn [--help | --version]\n");
    EXPECT_EQ(result.status, 2);
  }
  EXPECT_EQ(directory_snapshot(dir), before);
}

// Runs the program on the example with `overrides` in `dir`; fails the test
// unless it exits silently (standard error, not a terminal, stays empty as
// well) with status 0 and leaves no temporary.
void run_silently(const std::string& dir, const overrides_t& overrides,
                  const std::string& example = "planck2018") {
  write_parameters(dir, overrides, example);
  const program_result result = run_program(dir);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(temporaries_in(dir), std::set<std::string>());
}

table_row row_near(const std::vector<table_row>& table, double z) {
  table_row best = table.front();
  for (const table_row& row : table)
    if (std::fabs(row.z - z) < std::fabs(best.z - z)) best = row;
  return best;
}

TEST(Run, TablesHoldOneLinePerStepAtTheMarchRedshifts) {
  struct {
    const char* interval;
    size_t every;
  } cases[] = {{"1", 1}, {"10", 10}};
  const std::vector<double> redshifts = march_redshifts(8000, 200, 1e-2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    const std::string dir = make_scratch_dir(std::string("interval") + c.interval);
    run_silently(dir, with(coarse, {{"number_of_info_points", c.interval}}));
    for (const std::string& name : table_names) {
      const std::vector<std::string> lines = read_lines(dir + "/" + name);
      ASSERT_EQ(lines.size(), (redshifts.size() + c.every - 1) / c.every) << name;
      for (size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(lines[k].size(), 40u) << name << ": " << lines[k];
        ASSERT_EQ(lines[k].substr(0, 20), formatted(redshifts[k * c.every])) << name;
      }
    }
  }
}

TEST(Run, FirstLineBelongsToOneStepBelowTheStart) {
  const std::string dir = make_scratch_dir("first");
  run_silently(dir, coarse);
  // ln(1 + z) = ln(8001) - 0.01: z = 7920.38868..., as "%-20.8g" writes it.
  for (const std::string& name : table_names)
    EXPECT_EQ(read_lines(dir + "/" + name).front().substr(0, 20), "7920.3887           ") << name;
}

// However large the norm, every step iterates at least once: a norm that
// the sentinel of a step's first test already meets must not leave the gas
// ionized. One iteration a step at the example's step follows the history
// closely.
TEST(Run, EveryStepIteratesAtLeastOnceWhateverTheNorm) {
  const std::string converged = make_scratch_dir("converged"), loose = make_scratch_dir("loose");
  run_silently(converged, {});
  run_silently(loose, {{"norm", "1e10"}});
  const auto el = read_table(converged + "/el.dat"), el_loose = read_table(loose + "/el.dat");
  ASSERT_EQ(el.size(), el_loose.size());
  constexpr double one_iteration_a_step = 0.01;  // how closely, relative
  EXPECT_TRUE(relatively_near(el_loose.back().value, el.back().value, one_iteration_a_step));
}

TEST(Run, AbundancesConserveHydrogenAndHeliumOnEveryLine) {
  const std::string dir = make_scratch_dir("conserve");
  run_silently(dir, coarse);
  // Shares of hydrogen and helium among all nuclei for X_M = 0.7547.
  const double h_He = (1 - 0.7547) / 3.9715;
  const double X_N = 0.7547 / (0.7547 + h_He), Y_N = h_He / (0.7547 + h_He);
  const auto HydI = read_table(dir + "/HydI.dat"), HydII = read_table(dir + "/HydII.dat");
  const auto HeI = read_table(dir + "/HeI.dat"), HeII = read_table(dir + "/HeII.dat"),
             HeIII = read_table(dir + "/HeIII.dat");
  // Each step is iterated until the abundances change by less than the
  // norm, not until the rate equations are solved exactly: with the norm of
  // 1e-8 the element totals hold to a few parts in a million.
  constexpr double conserved_to_the_norm = 1e-5;
  for (size_t k = 0; k < HydI.size(); ++k) {
    ASSERT_TRUE(relatively_near(HydI[k].value + HydII[k].value, X_N, conserved_to_the_norm))
        << "z = " << HydI[k].z;
    ASSERT_TRUE(
        relatively_near(HeI[k].value + HeII[k].value + HeIII[k].value, Y_N, conserved_to_the_norm))
        << "z = " << HydI[k].z;
  }
}

TEST(Run, RecombinationHistoryOfTheExampleIsPhysical) {
  const std::string dir = make_scratch_dir("physics");
  run_silently(dir, {});
  const auto HydI = read_table(dir + "/HydI.dat"), HydII = read_table(dir + "/HydII.dat");
  const auto HeI = read_table(dir + "/HeI.dat"), HeII = read_table(dir + "/HeII.dat"),
             HeIII = read_table(dir + "/HeIII.dat");
  const auto el = read_table(dir + "/el.dat");
  const double Y_N = HeIII.front().value + HeII.front().value + HeI.front().value;
  // Helium starts doubly ionized, is singly ionized by z = 5000 and neutral by 1600.
  EXPECT_GT(HeIII.front().value, 0.99 * Y_N);
  EXPECT_GT(row_near(HeII, 5000).value, 0.99 * Y_N);
  EXPECT_GT(row_near(HeI, 1600).value, 0.99 * Y_N);
  // Hydrogen is half recombined between z = 1300 and 1100.
  EXPECT_LT(row_near(HydI, 1300).value, row_near(HydII, 1300).value);
  EXPECT_GT(row_near(HydI, 1100).value, row_near(HydII, 1100).value);
  // A residual ionization of 1e-4 to 1e-3 free electrons per hydrogen nucleus at z = 200.
  EXPECT_GT(el.back().value, 1e-4);
  EXPECT_LT(el.back().value, 1e-3);
  // Compton scattering holds the matter at the radiation temperature
  // T0 (1+z) early on; by z = 200 it has weakened and the matter has cooled
  // 5 to 15 % below the radiation.
  const auto T_matter = read_table(dir + "/T_matter.dat");
  ASSERT_EQ(T_matter.size(), el.size());
  const double T0 = 2.7255;
  // The departure there is far below the eight digits of z and T.
  EXPECT_TRUE(relatively_near(T_matter.front().value, T0 * (1 + T_matter.front().z),
                              tolerance::two_table_numbers));
  const double cooled = T_matter.back().value / (T0 * (1 + T_matter.back().z));
  EXPECT_GT(cooled, 0.85);
  EXPECT_LT(cooled, 0.95);
}

TEST(Run, PerturbationScalesOnlyTheElectronTableByTheLorentzian) {
  const std::string plain = make_scratch_dir("plain"), bumped = make_scratch_dir("bumped");
  run_silently(plain, coarse);
  run_silently(bumped, with(coarse, {{"A_perturbation_H", "0.1"}}));
  const auto el = read_table(plain + "/el.dat"), el_bumped = read_table(bumped + "/el.dat");
  ASSERT_EQ(el.size(), el_bumped.size());
  for (size_t k = 0; k < el.size(); ++k) {
    const double d = (el[k].z - 1100) / 100;
    ASSERT_TRUE(relatively_near(el_bumped[k].value / el[k].value, 1 + 0.1 / (d * d + 1),
                                tolerance::two_table_numbers))
        << el[k].z;
  }
  EXPECT_TRUE(same_file(plain + "/HydI.dat", bumped + "/HydI.dat"));
}

TEST(Run, OverheatingTableHasALineForEveryStepUpToTwoThousand) {
  const std::string dir = make_scratch_dir("overheating");
  run_silently(dir, coarse);
  std::vector<double> expected;
  for (double z : march_redshifts(8000, 200, 1e-2))
    if (z <= 2000) expected.push_back(z);
  const auto overheating = read_table(dir + "/Hyd_Rad_Overheat.dat");
  ASSERT_EQ(overheating.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(formatted(overheating[k].z), formatted(expected[k]));
    EXPECT_TRUE(std::isfinite(overheating[k].value));
  }
}

TEST(Run, TwoPassRunWritesOnlyTheSecondPass) {
  const std::string one = make_scratch_dir("one"), two = make_scratch_dir("two");
  run_silently(one, coarse);
  run_silently(two, with(coarse, {{"Number_of_levels_for_Resonant_Feedback", "2"}}));
  const auto el_one = read_table(one + "/el.dat"), el_two = read_table(two + "/el.dat");
  ASSERT_EQ(el_one.size(), el_two.size());
  // Every pass starts from the same state, and with two levels the feedback
  // correction is 1 above z = 1650: there the second pass repeats the
  // one-pass run line for line; below it the feedback changes the history.
  bool differs_below = false;
  for (size_t k = 0; k < el_one.size(); ++k) {
    if (el_one[k].z > 1650)
      ASSERT_EQ(el_one[k].value, el_two[k].value) << "z = " << el_one[k].z;
    else
      differs_below = differs_below || el_one[k].value != el_two[k].value;
  }
  EXPECT_TRUE(differs_below);
  EXPECT_TRUE(same_file(one + "/Hyd_Rad_Overheat.dat", two + "/Hyd_Rad_Overheat.dat"));
}

TEST(Run, FeedbackRunEndingAboveTheOverheatingTableStaysFinite) {
  for (const char* levels : {"2", "5"}) {
    SCOPED_TRACE(levels);
    const std::string dir = make_scratch_dir(std::string("high") + levels);
    run_silently(dir, {{"z_end", "2500"}, {"Number_of_levels_for_Resonant_Feedback", levels}});
    for (const std::string& name : table_names) {
      const auto table = read_table(dir + "/" + name);
      ASSERT_FALSE(table.empty());
      for (const table_row& row : table) ASSERT_TRUE(std::isfinite(row.value)) << name;
    }
  }
}

// The tables of `dir` against those of `expected_dir`: the same set of
// tables, each the same character for character (a difference reported by
// table, line and redshift).
void expect_same_tables(const std::string& expected_dir, const std::string& dir) {
  const auto tables_in = [](const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      if (entry.path().extension() == ".dat") names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> expected_tables = tables_in(expected_dir);
  ASSERT_FALSE(expected_tables.empty()) << expected_dir;
  EXPECT_EQ(tables_in(dir), expected_tables);
  for (const std::string& table : expected_tables)
    EXPECT_TRUE(
        same_text(table, read_file(expected_dir + "/" + table), read_file(dir + "/" + table)));
}

// Tables of the plain march (tests/driver/reference/make_reference.sh), for
// every run there: a coarse one-pass run, a coarse five-level feedback run
// and a coarse run from z = 5000, where helium starts singly ionized. Every
// number must come out the same to the last digit.
TEST(Run, TablesAreThoseOfTheReferenceRunsCharacterForCharacter) {
  std::set<std::string> runs;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KELVARN_TEST_DATA) + "/driver/reference"))
    if (entry.is_directory()) runs.insert(entry.path().filename().string());
  EXPECT_EQ(runs, (std::set<std::string>{"feedback", "planck2018", "singly_ionized_helium"}));
  for (const std::string& name : runs) {
    SCOPED_TRACE(name);
    const std::string reference = std::string(KELVARN_TEST_DATA) + "/driver/reference/" + name;
    const std::string dir = make_scratch_dir(name);
    for (const char* file :
         {"fund.in", "cosm_p.in", "redshifts.in", "fine_effects.in", "fudge_factors.in"})
      write_file(dir, file, read_file(reference + "/" + file));
    const program_result result = run_program(dir);
    ASSERT_EQ(result.status, 0) << result.output;
    expect_same_tables(reference, dir);
  }
}

// The same comparison run live at the examples' own step, against the plain
// march built with the program: the one-pass example, a run from z = 5000
// (helium singly ionized at the start) to the present (matter decoupled from
// the radiation), and feedback over 30 levels.
TEST(Run, TablesAreThoseOfThePlainMarchAtTheExamplesStep) {
  const struct {
    const char* tag;
    const char* example;
    overrides_t overrides;
  } runs[] = {
      {"planck2018", "planck2018", {}},
      {"present", "planck2018", {{"z_begin", "5000"}, {"z_end", "1"}}},
      {"feedback30", "feedback", {{"Number_of_levels_for_Resonant_Feedback", "30"}}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.tag);
    const std::string plain = make_scratch_dir(std::string(run.tag) + "_plain");
    const std::string dir = make_scratch_dir(run.tag);
    write_parameters(plain, run.overrides, run.example);
    write_parameters(dir, run.overrides, run.example);
    const std::string command = "cd '" + plain + "' && '" KELVARN_PLAIN_BIN "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const program_result result = run_program(dir);
    ASSERT_EQ(result.status, 0) << result.output;
    expect_same_tables(plain, dir);
  }
}
