// The common syntax of the parameter files: label scan, value conversions,
// end of file and opening.
#include "program/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "params/constants.h"
#include "params/cosmology.h"
#include "params/param_files.h"
#include "params/run_control.h"
#include "support/fixtures.h"

namespace {

// The last four of the five redshift entries, kept apart so that a case can put its own first
// entry in front. They give 200, 3, 4 and 5, so a value that lands in the wrong place shows at
// once.
const std::string rest_of_redshifts =
    "z_end = 200\nD_ln_1_plus_z = 3\nnorm = 4\nnumber_of_info_points = 5\n";

}  // namespace

// Scans a bare stream and leaves the fixture's `parameters` alone.
class LabelScan : public parameter_files_fixture {};
class ParameterSyntax : public parameter_files_fixture {
 protected:
  // The cases of one test share one `parameters`, so without this a value the reader leaves alone
  // would show the number of the case before. The count of info points starts at 1, not 0, and the
  // case that ends after four entries expects that 1 back.
  void reset_redshift_values() {
    parameters.z_begin = 0;
    parameters.z_end = 0;
    parameters.D_ln_1_plus_z = 0;
    parameters.norm = 0;
    parameters.number_of_info_points = 1;
  }
};

// Pins the scan's limit from both sides. A stop character counts as found up to the 1000th
// character read: 999 letters and '=' return 0 at position 1000. With 1000 letters the '=' is
// still consumed as the 1001st character, but the result is 1. With 1001 letters the scan gives up
// at 1001 and leaves the '=' unread.
TEST_F(LabelScan, ConsumesUpToTheStopCharacterWithinItsLimit) {
  struct scan_case {
    const char* name;
    std::string text;
    char stop;
    int result;
    // The stop character is included: "abc=12" leaves the position at 4, with "12" next. Running
    // into the end of the file adds nothing, so "abc" gives 3.
    long position;  // read position after the scan
    bool message;
  };
  const std::vector<scan_case> cases = {
      {"short label", "abc=12", '=', 0, 4, false},
      {"empty label", "=12", '=', 0, 1, false},
      {"blanks and line ends count", " \r\n\t=1", '=', 0, 5, false},
      {"first stop character ends it", "a=b=1", '=', 0, 2, false},
      {"dollar for headers", "header text $ 1 2", '$', 0, 13, false},
      {"999-character label", std::string(999, 'a') + "=1", '=', 0, 1000, false},
      {"1000-character label", std::string(1000, 'a') + "=1", '=', 1, 1001, true},
      {"1001-character label", std::string(1001, 'a') + "=1", '=', 1, 1001, true},
      {"no stop at all", std::string(5000, 'a'), '=', 1, 1001, true},
      {"end of file before the stop", "abc", '=', 1, 3, true},
      {"empty file", "", '=', 1, 0, true},
      {"only the other stop", "a=b", '$', 1, 3, true},
  };
  for (const scan_case& test : cases) {
    SCOPED_TRACE(test.name);
    FILE* stream = text_stream(test.text);
    ASSERT_NE(stream, nullptr);
    // Neither of the two results a case expects, so the scan has to set it.
    int result = -1;
    const std::string out = stdout_of([&] { result = descriptor_shift(stream, test.stop); });
    EXPECT_EQ(result, test.result);
    // The position matters as much as the result, because the conversion that follows a label
    // starts exactly there.
    EXPECT_EQ(ftell(stream), test.position);
    EXPECT_EQ(out, test.message ? lost_message(test.stop) : "");
    fclose(stream);
  }
}

// The reader takes values by position and ignores what the labels say. An '=' inside a label
// therefore shifts the rest: after "z=" the conversion fails on "end" and z_end keeps 0, the next
// scan runs to the real '=' and 200 lands in the step, then 3 in norm and 4 in the info points.
// With "z_end = high" nothing shifts, since the next scan skips "high" as part of the following
// label.
TEST_F(ParameterSyntax, ValuesGoToTheirPlacesWhateverTheLabels) {
  struct syntax_case {
    const char* name;
    std::string text;
    double z_begin, z_end, step, norm;
    int info_points;
    std::string output;
  };
  // One message stands for one failed scan, so a file that ends after two of five entries prints
  // three. A label of 1000 characters prints it as well, though its value is still read in the
  // right place.
  const std::string lost = lost_message('=');
  const std::vector<syntax_case> cases = {
      {"one entry a line", "z_begin = 8000\n" + rest_of_redshifts, 8000, 200, 3, 4, 5, ""},
      {"empty labels", "=8000\n=200\n=3\n=4\n=5\n", 8000, 200, 3, 4, 5, ""},
      {"no blanks around '='", "z_begin=8000\nz_end=200\nstep=3\nnorm=4\npoints=5", 8000, 200, 3, 4,
       5, ""},
      {"several entries on a line", "z_begin = 8000 z_end = 200 step = 3\nnorm = 4 points = 5\n",
       8000, 200, 3, 4, 5, ""},
      {"value on the line after '='", "z_begin =\n\n  8000\nz_end\t=\t200\n=3 =4 =5", 8000, 200, 3,
       4, 5, ""},
      {"number notations", "a = 8.0e+03\nb = 2E2\nc = 3.\nd = +4\ne = 05\n", 8000, 200, 3, 4, 5,
       ""},
      {"free text before the first entry",
       "Planck 2018 run of 12.03.2021,\nwritten by hand.\n\nz_begin = 8000\n" + rest_of_redshifts,
       8000, 200, 3, 4, 5, ""},
      {"CR LF line ends",
       "z_begin = 8000\r\nz_end = 200\r\nD_ln_1_plus_z = 3\r\nnorm = 4\r\nnumber_of_info_points = "
       "5\r\n",
       8000, 200, 3, 4, 5, ""},
      {"999-character label", std::string(999, 'a') + "= 8000\n" + rest_of_redshifts, 8000, 200, 3,
       4, 5, ""},
      {"1000-character label", std::string(1000, 'a') + "= 8000\n" + rest_of_redshifts, 8000, 200,
       3, 4, 5, lost},
      // The scan stops in front of the '=', the conversion fails on it and
      // every value lands one place further on.
      {"1001-character label", std::string(1001, 'a') + "= 8000\n" + rest_of_redshifts, 0, 8000,
       200, 3, 4, lost},
      {"'=' inside a label", "z_begin = 8000\nz=end = 200\nstep = 3\nnorm = 4\npoints = 5\n", 8000,
       0, 200, 3, 4, ""},
      {"file ends after four entries", "z_begin = 8000\nz_end = 200\nstep = 3\nnorm = 4\n", 8000,
       200, 3, 4, 1, lost},
      {"file ends after two entries", "z_begin = 8000\nz_end = 200\n", 8000, 200, 0, 0, 1,
       lost + lost + lost},
      {"unconvertible value keeps the start value",
       "z_begin = 8000\nz_end = high\nstep = 3\nnorm = 4\npoints = 5\n", 8000, 0, 3, 4, 5, ""},
  };
  for (const syntax_case& test : cases) {
    SCOPED_TRACE(test.name);
    // Has to come before the read: several cases expect the start value of an entry that was not
    // converted.
    reset_redshift_values();
    FILE* stream = text_stream(test.text);
    ASSERT_NE(stream, nullptr);
    const std::string out = stdout_of([&] { read_redshift_values(stream); });
    fclose(stream);
    EXPECT_EQ(out, test.output);
    // Exact comparison works because the expected numbers are small integers, which a double holds
    // without rounding.
    EXPECT_EQ(parameters.z_begin, test.z_begin);
    EXPECT_EQ(parameters.z_end, test.z_end);
    EXPECT_EQ(parameters.D_ln_1_plus_z, test.step);
    EXPECT_EQ(parameters.norm, test.norm);
    EXPECT_EQ(parameters.number_of_info_points, test.info_points);
  }
}

// Unlike the '=' inside a label, the leftover of a fraction shifts nothing, because it holds no
// '=' and the next scan passes over it.
TEST_F(ParameterSyntax, FractionForAnIntegerStoresItsIntegerPart) {
  // nu_number = 2.5: "%d" stops at the point, and ".5" becomes the start of
  // the label of omega_b, whose value is still read in its place.
  FILE* stream = text_stream(
      "H0 = 67.36\nomega_m = 0.3\nomega_lambda = 0.7\nnu_number = 2.5\nomega_b = 0.05\n"
      "X_M = 0.75\nT0 = 2.7255\n");
  ASSERT_NE(stream, nullptr);
  const std::string out = stdout_of([&] { read_cosmological_values(stream); });
  fclose(stream);
  // The leftover makes the next label only a little longer, far below the scan's limit, so no
  // message is due.
  EXPECT_EQ(out, "");
  EXPECT_EQ(parameters.nu_number, 2);
  EXPECT_EQ(parameters.omega_b, 0.05);
  EXPECT_EQ(parameters.X_M, 0.75);
  EXPECT_EQ(parameters.T0, 2.7255);
}

// An empty file opens without trouble, so the failure comes in two stages: the reader prints one
// lost message per entry, then the check of the unchanged values prints its verdict and the result
// is 1.
TEST_F(ParameterSyntax, EmptyFileReportsEveryEntryAndKeepsTheStartValues) {
  struct empty_case {
    const char* file;
    // A pointer to member, because the readers work on the `parameters` of the running test.
    int (parameter_files_fixture::*reader)();
    int entries;
    // Ends without a line end, as the check's message is printed just as it stands.
    std::string verdict;
    std::function<void()> check_start_values;
  };
  const std::vector<empty_case> cases = {
      {"redshifts.in", &parameter_files_fixture::init_redshift_range, 5,
       "redshifts should be positive, double, and z_begin>=z_end\n"
       "number_of_info_points should be positive and integer",
       [this] {
         EXPECT_EQ(parameters.z_begin, 0);
         EXPECT_EQ(parameters.z_end, 0);
         EXPECT_EQ(parameters.D_ln_1_plus_z, 0);
         EXPECT_EQ(parameters.norm, 0);
         EXPECT_EQ(parameters.number_of_info_points, 1);
       }},
      {"fine_effects.in", &parameter_files_fixture::init_fine_effects, 1,
       "Number of levels for resonant feedback should be integer and positive",
       [this] {
         EXPECT_EQ(parameters.Number_of_levels_for_Resonant_Feedback, 0);
         // The run's iteration count is derived from the levels: 0 levels still give 1 iteration.
         EXPECT_EQ(run_parameters(parameters).Number_of_Iterations, 1);
       }},
      {"fund.in", &parameter_files_fixture::init_fund_const, 7,
       "G, h, c, m_e, m_p, e, kB values have to be positive and double",
       [this] {
         for (double value : {parameters.G, parameters.h, parameters.c, parameters.m_e,
                              parameters.m_p, parameters.e, parameters.kB})
           EXPECT_EQ(value, 0);
       }},
      {"fudge_factors.in", &parameter_files_fixture::init_fudge_factors, 4,
       "F_H should be positive and double",
       [this] {
         EXPECT_EQ(parameters.F_H, 1.0);
         EXPECT_EQ(parameters.A_perturbation_H, 0);
         EXPECT_EQ(parameters.z_perturbation, 0);
         EXPECT_EQ(parameters.Delta_z_perturbation, 0);
       }},
      {"cosm_p.in", &parameter_files_fixture::init_cosmological_const, 7,
       "Value nu_number have to be positive and integer.\n"
       "Value m_nu have to be positive or equal zero and double.\n"
       "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double.",
       [this] {
         for (double value : {parameters.H0, parameters.omega_m, parameters.omega_lambda,
                              parameters.omega_b, parameters.X_M, parameters.T0})
           EXPECT_EQ(value, 0);
         EXPECT_EQ(parameters.nu_number, 0);
       }},
  };
  // The start values of the program.
  reset_redshift_values();
  // Set once before the loop, not per case: empty files convert nothing, so no case can disturb
  // the values that a later one checks.
  parameters.Number_of_levels_for_Resonant_Feedback = 0;
  parameters.G = parameters.h = parameters.c = parameters.m_e = parameters.m_p = parameters.e =
      parameters.kB = 0;
  parameters.F_H = 1.0;
  parameters.A_perturbation_H = parameters.z_perturbation = parameters.Delta_z_perturbation = 0;
  parameters.H0 = parameters.omega_m = parameters.omega_lambda = parameters.omega_b =
      parameters.X_M = parameters.T0 = 0;
  parameters.nu_number = 0;
  // The readers open bare file names, so the files must lie in the working directory.
  in_scratch_dir dir("empty");
  for (const empty_case& test : cases) {
    SCOPED_TRACE(test.file);
    write_file(dir.path, test.file, "");
    int result = 0;
    const std::string out = stdout_of([&] { result = (this->*test.reader)(); });
    EXPECT_EQ(result, 1);
    std::string expected;
    // For redshifts.in this makes five messages, and the verdict follows them because the check
    // runs after the reading.
    for (int k = 0; k < test.entries; ++k) expected += lost_message('=');
    EXPECT_EQ(out, expected + test.verdict);
    test.check_start_values();
  }
}

// Each file is tried twice, first missing and then as a directory of the same name. Expecting the
// opening message alone also proves that neither the reading nor the check ran afterwards.
TEST_F(ParameterSyntax, FileThatCannotBeOpenedIsReported) {
  struct reader_case {
    const char* file;
    int (parameter_files_fixture::*reader)();
  };
  const std::vector<reader_case> readers = {
      {"redshifts.in", &parameter_files_fixture::init_redshift_range},
      {"fine_effects.in", &parameter_files_fixture::init_fine_effects},
      {"fund.in", &parameter_files_fixture::init_fund_const},
      {"fudge_factors.in", &parameter_files_fixture::init_fudge_factors},
      {"cosm_p.in", &parameter_files_fixture::init_cosmological_const}};
  in_scratch_dir dir("unopenable");
  for (const reader_case& test : readers) {
    SCOPED_TRACE(test.file);
    const std::string message = std::string("error of opening file ") + test.file + "\n";
    int result = 0;
    EXPECT_EQ(stdout_of([&] { result = (this->*test.reader)(); }), message);  // missing
    EXPECT_EQ(result, 1);
    // On Linux a plain fopen() for reading succeeds on a directory and only the reads fail, so
    // this case needs its own detection when the file is opened.
    ASSERT_EQ(mkdir(test.file, 0755), 0);
    // Cleared so that the 1 checked below comes from the second call.
    result = 0;
    EXPECT_EQ(stdout_of([&] { result = (this->*test.reader)(); }), message);  // a directory
    EXPECT_EQ(result, 1);
  }
}

// Opening the file for more than reading would be refused here, unless the tests run as root, whom
// the mode does not bind.
TEST_F(ParameterSyntax, ReadOnlyFileIsRead) {
  in_scratch_dir dir("read_only");
  const std::string text =
      "G = 6.67428e-8\nh = 1.054571628e-27\nc = 2.99792458e10\nm_e = 9.10938215e-28\n"
      "m_p = 1.672621637e-24\ne = 4.80320427e-10\nkB = 1.3806504e-16";
  write_file(dir.path, "fund.in", text);
  ASSERT_EQ(chmod("fund.in", 0444), 0);
  // Starts at the failure value, so the 0 below must come from the reader.
  int result = 1;
  EXPECT_EQ(stdout_of([&] { result = init_fund_const(); }), "");
  EXPECT_EQ(result, 0);
  // The first and the last of the seven entries: if a value between them had shifted, kB would be
  // wrong too. The text also ends without a line end, which the last conversion has to accept.
  EXPECT_EQ(parameters.G, 6.67428e-8);
  EXPECT_EQ(parameters.kB, 1.3806504e-16);
  // Reading left the file as it was.
  EXPECT_EQ(read_file(dir.path + "/fund.in"), text);
}
