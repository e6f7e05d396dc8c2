// The radiation-overheating table written by the first pass and read back by
// the second, in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "params/param_files.h"
#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

std::vector<std::string> read_lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

class OverheatingTable : public run_fixture {
 protected:
  // A state at which hydrogen n = 2 is overpopulated by recombination, so the
  // overheating is positive.
  void set_recombining_state(double neutral_fraction) {
    HydI.x = neutral_fraction;
    HydII.x = 0.92 - neutral_fraction;
    El.x = 0.9;
    recomb_HydII_var = 1e-12;
    ion_HydI_var = 0;
  }

  // The line the overheating table takes at the current z, with the Sobolev
  // line of Lyman-alpha the march would give it.
  void write_overheating_line() {
    Out_of_Hydrogen_radiation_overheating_ln(setup.sobolev_line_at(z, setup.lambd_aHydI, 3));
  }

  // The lines of the overheating table recorded so far, as its file holds them.
  std::string overheating_lines() {
    format_overheating();
    return history.overheating;
  }

  // What Out_of_Hydrogen_radiation_overheating_ln records at redshift `at`.
  std::string written_at(double at) {
    z = at;
    const std::size_t before = overheating_lines().size();
    write_overheating_line();
    return overheating_lines().substr(before);
  }
};

TEST_F(OverheatingTable, OneFormattedLineAtAndBelow2000) {
  set_recombining_state(1e-3);
  struct line_case {
    double z;
    std::string z_field;  // empty: no line
  };
  const std::vector<line_case> cases = {
      {2000, "2000                "},
      {1999.5, "1999.5              "},
      {1234.56789012, "1234.5679           "},
      {100.123456789, "100.12346           "},
      {std::nextafter(2000.0, 3000.0), ""},
      {2000.5, ""},
      {8000, ""},
  };
  for (const line_case& test : cases) {
    SCOPED_TRACE(test.z);
    const std::string line = written_at(test.z);
    if (test.z_field.empty()) {
      EXPECT_EQ(line, "");
      continue;
    }
    ASSERT_EQ(line.size(), 41u) << line;
    EXPECT_EQ(line.substr(0, 20), test.z_field);
    EXPECT_EQ(line.back(), '\n');
    // The logarithm, left-justified in 20 characters with 8 significant digits.
    const std::string ln_field = line.substr(20, 20);
    const size_t end = ln_field.find(' ');
    EXPECT_EQ(ln_field.find_first_not_of(' ', end == std::string::npos ? 20 : end),
              std::string::npos)
        << ln_field;
    const double overheating = Hydrogen_radiation_overheating(
        test.z, {HydI.x, HydII.x, El.x}, recomb_HydII_var, ion_HydI_var, setup);
    ASSERT_GT(overheating, 0);
    const double ln_value = std::stod(ln_field);
    EXPECT_TRUE(relatively_near(ln_value, std::log(overheating), tolerance::table_digits));
    char expected_digits[32];
    snprintf(expected_digits, sizeof expected_digits, "%.8g", ln_value);
    EXPECT_EQ(ln_field.substr(0, end), expected_digits);
  }
}

TEST_F(OverheatingTable, NoLineWhoseLogarithmIsNotFinite) {
  struct state_case {
    const char* name;
    double neutral, recombination, ionization;
  };
  const std::vector<state_case> cases = {
      {"photoionization empties n = 2: negative", 1e-3, 0, 1e3},
      {"no neutral hydrogen: infinite", 0, 1e-12, 0},
      {"no neutral hydrogen and no recombination: 0/0", 0, 0, 0},
  };
  for (const state_case& test : cases) {
    SCOPED_TRACE(test.name);
    set_recombining_state(test.neutral);
    recomb_HydII_var = test.recombination;
    ion_HydI_var = test.ionization;
    const double overheating = Hydrogen_radiation_overheating(
        2000, {HydI.x, HydII.x, El.x}, recomb_HydII_var, ion_HydI_var, setup);
    EXPECT_FALSE(std::isfinite(std::log(overheating))) << overheating;
    EXPECT_EQ(written_at(2000), "");
  }
}

TEST_F(OverheatingTable, SecondPassReadsTheLinesBack) {
  // No lines: an empty table, silent everywhere.
  feedback.Init_HydRO_from_text("");
  EXPECT_EQ(feedback.ln_HydRO.line_approx(1500), 0);

  const std::vector<double> redshifts = {2000, 1500, 1250, 1000};
  const std::vector<double> neutral = {1e-4, 1e-3, 0, 1e-2};  // none at 1250
  std::vector<double> ln_values;
  for (size_t k = 0; k < redshifts.size(); ++k) {
    z = redshifts[k];
    set_recombining_state(neutral[k]);
    ln_values.push_back(std::log(Hydrogen_radiation_overheating(
        z, {HydI.x, HydII.x, El.x}, recomb_HydII_var, ion_HydI_var, setup)));
    write_overheating_line();
  }
  EXPECT_EQ(read_lines_of(overheating_lines()).size(), 3u);

  feedback.Init_HydRO_from_text(overheating_lines());
  std::vector<double> table_redshifts;
  for (const couple_double* p = &feedback.ln_HydRO.first; p; p = p->next)
    table_redshifts.push_back(p->x);
  EXPECT_EQ(table_redshifts, (std::vector<double>{2000, 1500, 1000}));
  EXPECT_TRUE(relatively_near(feedback.ln_HydRO.line_approx(2000), ln_values[0],
                              tolerance::two_table_numbers));
  EXPECT_TRUE(relatively_near(feedback.ln_HydRO.line_approx(1500), ln_values[1],
                              tolerance::two_table_numbers));
  // The step without a line is bridged by its neighbours.
  EXPECT_TRUE(relatively_near(feedback.ln_HydRO.line_approx(1250),
                              (ln_values[1] + ln_values[3]) / 2, tolerance::two_table_numbers));
  EXPECT_EQ(feedback.ln_HydRO.line_approx(2001), 0);
}
