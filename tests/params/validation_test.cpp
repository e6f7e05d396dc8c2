// The checks each parameter reader makes after reading, with their exact
// messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_files.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "support/fixtures.h"

namespace {

// "label = value" lines for the given labels and value texts.
std::string entries(const std::vector<std::string>& labels,
                    const std::vector<std::string>& values) {
  std::string text;
  // The loop runs over the values and reads labels[k] unchecked, so there must be at least as many
  // labels as values. The label z_begin with the value 3000 gives the line "z_begin = 3000".
  for (size_t k = 0; k < values.size(); ++k) text += labels[k] + " = " + values[k] + "\n";
  return text;
}

// Reads `text` with `read_values`, then runs `check`; gives the check's result
// and everything printed by both.
struct verdict {
  // 0 when the values are accepted and 1 when they are refused; -1 stays only if the text could
  // not be opened as a stream.
  int result;
  std::string output;
};
// The tests compare output exactly, so line ends count: this text ends without a newline, while
// the step and helium texts end with one.
const std::string redshift_lines =
    "redshifts should be positive, double, and z_begin>=z_end\n"
    "number_of_info_points should be positive and integer";
const std::string step_line =
    "absolute value of integration step and convergence norm should be positive and double\n";
// Expected for a z_begin strictly between 5000 and 7000; both edges themselves are accepted.
const std::string helium_window_lines =
    "z_begin should be larger than 7000 (i.e. including HeIII->HeII recombination)\n"
    "or less than 5000 (i.e. excluding HeIII->HeII recombination)\n";
const std::string below_3000_line =
    "z_begin should be larger than 3000 (i.e. exclusion of HeIII->HeII recombination is "
    "impossible)\n";
// The same three lines are expected whichever value fails, so the output does not tell which one
// it was; the trace of the input text does.
const std::string cosmology_lines =
    "Value nu_number have to be positive and integer.\n"
    "Value m_nu have to be positive or equal zero and double.\n"
    "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double.";
const std::string fund_line = "G, h, c, m_e, m_p, e, kB values have to be positive and double";
// Expected whichever of the four fudge entries is refused, for example when F_H is 1 but
// Delta_z_perturbation is 0.
const std::string fudge_line = "F_H should be positive and double";

}  // namespace

class validation_fixture : public parameter_files_fixture {
 public:
  // Takes the reader and the check as member pointers and calls both on this fixture, so the check
  // sees what the reader has just stored in `parameters`, and the test can inspect it afterwards.
  verdict read_and_check(const std::string& text,
                         void (parameter_files_fixture::*read_values)(FILE*),
                         int (parameter_files_fixture::*check)()) {
    verdict v{-1, ""};
    FILE* stream = text_stream(text);
    // A non-fatal expectation, because googletest's fatal ones need a function returning void. The
    // explicit return below then keeps a null stream from reaching the reader and fclose.
    EXPECT_NE(stream, nullptr);
    if (!stream) return v;
    // Reader and check run inside one capture, so their messages join in the order printed. A lost
    // entry's message therefore comes before the complaint of the check that follows it.
    v.output = stdout_of([&] {
      (this->*read_values)(stream);
      v.result = (this->*check)();
    });
    fclose(stream);
    return v;
  }
};
// The five empty classes give each group of tests its own suite name while sharing read_and_check.
class FundamentalConstants : public validation_fixture {};
class CosmologicalParameters : public validation_fixture {};
class FudgeFactors : public validation_fixture {};
class FineEffects : public validation_fixture {};
class RedshiftRange : public validation_fixture {};

TEST_F(RedshiftRange, ChecksTheRangeThenTheStepThenTheHeliumWindow) {
  const std::vector<std::string> labels = {"z_begin", "z_end", "D_ln_1_plus_z", "norm",
                                           "number_of_info_points"};
  struct range_case {
    std::vector<std::string> values;
    std::string output;  // empty: accepted
  };
  // Values just beside a limit pin which side it belongs to: 3000 passes and 2999.999999 fails,
  // 5000 passes and 5000.000001 fails, 7000 passes and 6999.999999 fails. The range 8000 to 7999.5
  // spans only about 6e-5 in ln(1+z), far less than its step of 0.01, and is still accepted, so a
  // step need not fit into the range.
  const std::vector<range_case> cases = {
      {{"3000", "200", "1e-3", "1e-8", "1"}, ""},
      {{"5000", "200", "1e-3", "1e-8", "1"}, ""},
      {{"7000", "200", "1e-3", "1e-8", "10"}, ""},
      {{"8000", "7999.5", "0.01", "1", "1"}, ""},
      {{"2999.999999", "200", "1e-3", "1e-8", "1"}, below_3000_line},
      {{"5000.000001", "200", "1e-3", "1e-8", "1"}, helium_window_lines},
      {{"6000", "200", "1e-3", "1e-8", "1"}, helium_window_lines},
      {{"6999.999999", "200", "1e-3", "1e-8", "1"}, helium_window_lines},
      {{"8000", "8000", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"3000", "3500", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"8000", "0", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"-200", "-8000", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"8000", "200", "1e-3", "1e-8", "0"}, redshift_lines},
      {{"8000", "200", "1e-3", "1e-8", "-3"}, redshift_lines},
      {{"8000", "200", "-1e-3", "1e-8", "1"}, step_line},
      {{"8000", "200", "0", "1e-8", "1"}, step_line},
      {{"8000", "200", "1e-3", "0", "1"}, step_line},
      {{"8000", "200", "1e-3", "-1e-8", "1"}, step_line},
      // The first failing check alone reports.
      {{"8000", "8000", "-1e-3", "0", "1"}, redshift_lines},
      {{"6000", "200", "-1e-3", "1e-8", "1"}, step_line},
      {{"1000", "200", "0", "1e-8", "1"}, step_line},
      // Values that are not finite numbers fail like values <= 0.
      {{"nan", "200", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"inf", "200", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"8000", "nan", "1e-3", "1e-8", "1"}, redshift_lines},
      {{"8000", "200", "nan", "1e-8", "1"}, step_line},
      {{"8000", "200", "inf", "1e-8", "1"}, step_line},
      {{"8000", "200", "1e-3", "nan", "1"}, step_line},
      {{"8000", "200", "1e-3", "inf", "1"}, step_line},
  };
  // The cases share one `parameters` object, but each gives all five entries, so none relies on a
  // value left by the case before.
  for (const range_case& test : cases) {
    const std::string text = entries(labels, test.values);
    SCOPED_TRACE(text);
    const verdict v = read_and_check(text, &parameter_files_fixture::read_redshift_values,
                                     &parameter_files_fixture::check_redshift_range);
    EXPECT_EQ(v.output, test.output);
    // Silence and a result of 0 belong together: an empty expected text marks acceptance, and any
    // message must come with a result of 1.
    EXPECT_EQ(v.result, test.output.empty() ? 0 : 1);
    if (test.output.empty()) {
      // Written positive, stored negative for the march down in redshift.
      EXPECT_EQ(run_parameters(parameters).step_ln_1_plus_z, -std::stod(test.values[2]));
      // Exact equality is meant: the text must be read to the same double that std::stod gives,
      // with no tolerance.
      EXPECT_EQ(parameters.norm, std::stod(test.values[3]));
      EXPECT_EQ(parameters.number_of_info_points, std::stoi(test.values[4]));
    }
  }
}

TEST_F(FineEffects, FeedbackLevelsFixTheNumberOfPasses) {
  struct levels_case {
    const char* value;
    int result;
    // The number of passes does not grow with the levels: one level needs 1 pass, while 2 and 40
    // levels both give 2. The refused values 0 and -2 give 1.
    int passes;
    std::string output;
  };
  const std::string message =
      "Number of levels for resonant feedback should be integer and positive";
  const std::vector<levels_case> cases = {
      {"1", 0, 1, ""},      {"2", 0, 2, ""},       {"40", 0, 2, ""},
      {"0", 1, 1, message}, {"-2", 1, 1, message},
  };
  for (const levels_case& test : cases) {
    SCOPED_TRACE(test.value);
    // The text holds this single entry, and the accepted cases expect no output, so other
    // fine-effects entries may be absent without a message.
    const verdict v =
        read_and_check(std::string("Number_of_levels_for_Resonant_Feedback = ") + test.value + "\n",
                       &parameter_files_fixture::read_fine_effects_values,
                       &parameter_files_fixture::check_fine_effects);
    EXPECT_EQ(v.output, test.output);
    EXPECT_EQ(v.result, test.result);
    // The check reports but does not correct: after -2 is refused, the stored level count is still
    // -2.
    EXPECT_EQ(parameters.Number_of_levels_for_Resonant_Feedback, std::stoi(test.value));
    EXPECT_EQ(run_parameters(parameters).Number_of_Iterations, test.passes);
  }
}

TEST_F(FudgeFactors, FactorCentreAndWidthMustBePositiveAndTheAmplitudeANumber) {
  const std::vector<std::string> labels = {"F_H", "A_perturbation_H", "z_perturbation",
                                           "Delta_z_perturbation"};
  struct fudge_case {
    std::vector<std::string> values;
    bool accepted;
  };
  // Each refused case breaks one entry and leaves the other three acceptable, so the refusal can
  // come from that entry alone. The amplitude may have either sign and any finite size tried here,
  // from -0.3 to 2e3, but nan and both infinities are refused.
  const std::vector<fudge_case> cases = {
      {{"1", "0", "1100", "100"}, true},  // amplitude 0: perturbation off
      {{"1.14", "-0.3", "1100", "100"}, true}, {{"0.5", "2e3", "0.1", "1e-3"}, true},
      {{"0", "0", "1100", "100"}, false},      {{"-1", "0", "1100", "100"}, false},
      {{"1", "0", "0", "100"}, false},  // rejected although the amplitude is 0
      {{"1", "0.1", "-1100", "100"}, false},   {{"1", "0.1", "1100", "0"}, false},
      {{"1", "0.1", "1100", "-100"}, false},   {{"nan", "0", "1100", "100"}, false},
      {{"inf", "0", "1100", "100"}, false},    {{"1", "0", "inf", "100"}, false},
      {{"1", "0", "1100", "nan"}, false},      {{"1", "nan", "1100", "100"}, false},
      {{"1", "inf", "1100", "100"}, false},    {{"1", "-inf", "1100", "100"}, false},
  };
  for (const fudge_case& test : cases) {
    const std::string text = entries(labels, test.values);
    SCOPED_TRACE(text);
    const verdict v = read_and_check(text, &parameter_files_fixture::read_fudge_values,
                                     &parameter_files_fixture::check_fudge_factors);
    EXPECT_EQ(v.output, test.accepted ? "" : fudge_line);
    EXPECT_EQ(v.result, test.accepted ? 0 : 1);
  }
}

TEST_F(CosmologicalParameters, EveryValueMustBePositiveAndFinite) {
  // m_nu is named in the message but not supplied here, and the accepted cases still expect no
  // output, so its absence must pass silently.
  const std::vector<std::string> labels = {"H0",  "omega_m", "omega_lambda", "nu_number", "omega_b",
                                           "X_M", "T0"};
  const std::vector<std::string> good = {"67.36",  "0.3153", "0.6847", "3",
                                         "0.0493", "0.7547", "2.7255"};
  struct cosmology_case {
    std::vector<std::string> values;
    bool accepted;
  };
  std::vector<cosmology_case> cases = {{good, true}};
  {
    std::vector<std::string> heavy_hydrogen = good;
    heavy_hydrogen[5] = "1.5";  // X_M is not checked against 1
    cases.push_back({heavy_hydrogen, true});
  }
  // One entry at a time is spoiled in a copy of the good set. Six labels with five bad texts and
  // nu_number with two give 32 refused cases, besides the two accepted ones.
  for (size_t k = 0; k < good.size(); ++k) {
    std::vector<std::string> bad_texts = {"0", "-1"};
    // nu_number is an integer, so the texts for non-finite numbers are tried on the other six
    // entries only.
    if (labels[k] != "nu_number") bad_texts.insert(bad_texts.end(), {"nan", "inf", "-inf"});
    for (const std::string& bad : bad_texts) {
      std::vector<std::string> values = good;
      values[k] = bad;
      cases.push_back({values, false});
    }
  }
  for (const cosmology_case& test : cases) {
    const std::string text = entries(labels, test.values);
    SCOPED_TRACE(text);
    // Zero is itself a refused value, so an entry the reader fails to store is caught. Without
    // this reset, the 67.36 of an earlier case could stay in H0 and let a bad text pass.
    parameters.H0 = parameters.omega_m = parameters.omega_lambda = parameters.omega_b =
        parameters.X_M = parameters.T0 = 0;
    parameters.nu_number = 0;
    const verdict v = read_and_check(text, &parameter_files_fixture::read_cosmological_values,
                                     &parameter_files_fixture::check_cosmological_const);
    EXPECT_EQ(v.output, test.accepted ? "" : cosmology_lines);
    EXPECT_EQ(v.result, test.accepted ? 0 : 1);
  }
}

TEST_F(FundamentalConstants, EveryConstantMustBePositiveAndFinite) {
  const std::vector<std::string> labels = {"G", "h", "c", "m_e", "m_p", "e", "kB"};
  const std::vector<std::string> good = {"6.67428e-8",     "1.054571628e-27", "2.99792458e10",
                                         "9.10938215e-28", "1.672621637e-24", "4.80320427e-10",
                                         "1.3806504e-16"};
  // Holds the whole text instead of a list of values, because some cases add or drop a line, and
  // the full output, because a dropped line adds the reader's own message.
  struct fund_case {
    std::string text;
    std::string output;
  };
  std::vector<fund_case> cases = {
      {entries(labels, good), ""},
      // Extra entries are never read; pi cannot be set from the file.
      {entries(labels, good) + "pi = 3\n", ""},
      // A missing seventh entry leaves kB at 0.
      {entries({labels.begin(), labels.end() - 1}, {good.begin(), good.end() - 1}),
       lost_message('=') + fund_line},
  };
  // Seven constants with four bad texts each add 28 cases to the three above. Their lines are all
  // present, so only the check prints.
  for (size_t k = 0; k < good.size(); ++k) {
    for (const char* bad : {"0", "-1", "nan", "inf"}) {
      std::vector<std::string> values = good;
      values[k] = bad;
      cases.push_back({entries(labels, values), fund_line});
    }
  }
  for (const fund_case& test : cases) {
    SCOPED_TRACE(test.text);
    // The case with the missing seventh entry depends on this reset: the case before it stores a
    // good kB, which would otherwise remain and satisfy the check.
    parameters.G = parameters.h = parameters.c = parameters.m_e = parameters.m_p = parameters.e =
        parameters.kB = 0;
    const verdict v = read_and_check(test.text, &parameter_files_fixture::read_fund_values,
                                     &parameter_files_fixture::check_fund_const);
    EXPECT_EQ(v.output, test.output);
    // Any output means a result of 1, also when the reader's message comes first.
    EXPECT_EQ(v.result, test.output.empty() ? 0 : 1);
  }
}
