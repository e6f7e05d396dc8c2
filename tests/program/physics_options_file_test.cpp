// The physics options of "physics.in": what each line sets, and what is
// refused with which message.
#include "program/physics_options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "params/param_files.h"
#include "support/fixtures.h"

namespace {

// What one parse leaves behind: the return code, the text printed to standard output and the
// options. The tests compare these because a refusal shows both in the code and in the printed
// message.
struct parsed {
  int result;
  std::string output;
  kelvarn::PhysicsOptions options;
};

// Runs the parser on the text while standard output is captured. The result starts at -1, which no
// test expects, so a parser that was never called can't pass for one that returned 0 or 1. The
// options start at the defaults, so an option the text doesn't mention must still hold its default
// afterwards.
parsed parse(const std::string& text) {
  parsed p{-1, "", default_physics_options};
  p.output = stdout_of(
      [&] { p.result = parse_physics_options_text(text.data(), text.size(), p.options); });
  return p;
}

// The names exactly as the message for an unknown option lists them, order and commas included; a
// new option in the parser has to be added here too.
const char* const option_names =
    "matter_temperature, p_ann, decay_rate, deposition, hydrogen, march_tolerance";

}  // namespace

TEST(PhysicsOptions, AcceptedFilesSetTheirOptionsAndLeaveTheRestAtTheDefaults) {
  const parsed empty = parse("");
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.options.matter_temperature, matter_temperature_model::quasi_static);
  EXPECT_EQ(empty.options.p_ann, 0);
  EXPECT_EQ(empty.options.decay_rate, 0);
  EXPECT_EQ(empty.options.deposition, deposition_model::on_the_spot);
  EXPECT_EQ(empty.options.hydrogen, hydrogen_model::three_level);
  EXPECT_FALSE(injects_energy(empty.options));

  // Any order, blanks and tabs around names and values, comments, blank
  // lines and CRLF line ends.
  const parsed all = parse(
      "# a dark-matter run\r\n"
      "\tdeposition=delayed\r\n"
      "\n"
      "p_ann = 3.2e-28   # Planck 2018 limit\n"
      "decay_rate = 1e-27\n"
      "hydrogen = calibrated\n"
      "matter_temperature = integrated");
  EXPECT_EQ(all.result, 0) << all.output;
  EXPECT_EQ(all.output, "");
  EXPECT_EQ(all.options.matter_temperature, matter_temperature_model::integrated);
  // Compared exactly, not within a tolerance: the text must convert to the same double as the
  // compiler's literal, with the comment behind the number cut off first.
  EXPECT_EQ(all.options.p_ann, 3.2e-28);
  EXPECT_EQ(all.options.decay_rate, 1e-27);
  EXPECT_EQ(all.options.deposition, deposition_model::delayed);
  EXPECT_EQ(all.options.hydrogen, hydrogen_model::calibrated);
  // Injection is accepted here although matter_temperature = integrated comes last, after both
  // rates, so the options can be checked against each other only once the whole text is read.
  EXPECT_TRUE(injects_energy(all.options));

  // The defaults spelled out, and zero injection with the standard model.
  const parsed defaults = parse(
      "matter_temperature = quasi_static\np_ann = 0\ndecay_rate = 0.0\nhydrogen = three_level\n");
  EXPECT_EQ(defaults.result, 0) << defaults.output;
  // A rate written as zero is no injection, so the quasi-static temperature is allowed beside it.
  EXPECT_FALSE(injects_energy(defaults.options));
}

TEST(PhysicsOptions, RefusalsNameTheOptionAndWhatItAllows) {
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"matter_temperature = adiabatic\n",
       "physics.in: matter_temperature = \"adiabatic\" is not allowed; matter_temperature allows "
       "quasi_static or integrated\n"},
      {"matter_temperature = integrated\ndeposition = later\n",
       "physics.in: deposition = \"later\" is not allowed; deposition allows on_the_spot or "
       "delayed\n"},
      {"hydrogen = multi_level\n",
       "physics.in: hydrogen = \"multi_level\" is not allowed; hydrogen allows three_level or "
       "calibrated\n"},
      {"p_ann = -1e-28\n",
       "physics.in: p_ann = \"-1e-28\" is not allowed; p_ann allows a number >= 0 "
       "(cm^3 s^-1 GeV^-1)\n"},
      {"decay_rate = 1e-27 s^-1\n",
       "physics.in: decay_rate = \"1e-27 s^-1\" is not allowed; decay_rate allows a number >= 0 "
       "(s^-1)\n"},
      {"p_ann = nan\n",
       "physics.in: p_ann = \"nan\" is not allowed; p_ann allows a number >= 0 "
       "(cm^3 s^-1 GeV^-1)\n"},
      {"p_ann = 1e999\n",
       "physics.in: p_ann = \"1e999\" is not allowed; p_ann allows a number "
       ">= 0 (cm^3 s^-1 GeV^-1)\n"},
      {"p_ann =\n",
       "physics.in: p_ann = \"\" is not allowed; p_ann allows a number >= 0 "
       "(cm^3 s^-1 GeV^-1)\n"},
      {"pann = 1e-28\n",
       std::string("physics.in: unknown option \"pann\"; the options are ") + option_names + "\n"},
      {"Matter_Temperature = integrated\n",
       std::string("physics.in: unknown option \"Matter_Temperature\"; the options are ") +
           option_names + "\n"},
      {"p_ann = 0\n\nintegrated\n", "physics.in: line 3 is not \"name = value\"\n"},
      {"p_ann = 0\np_ann = 1e-28\n", "physics.in: option p_ann is given twice\n"},
      // Injection heats the gas through the energy equation, which only the
      // integrated temperature has.
      {"p_ann = 3.2e-28\n",
       "physics.in: energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n"},
      {"decay_rate = 1e-27\nmatter_temperature = quasi_static\n",
       "physics.in: energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const parsed p = parse(c.text);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.output, c.message);
  }
}

TEST(PhysicsOptions, OnlyAMissingFileMeansTheDefaults) {
  // init_physics_options takes no path, so the file it looks for is the one in this scratch
  // directory, which is empty at first.
  in_scratch_dir here("physics_options");
  kelvarn::PhysicsOptions physics_options = default_physics_options;
  physics_options.matter_temperature =
      matter_temperature_model::integrated;  // left by a run before
  std::string output = stdout_of([&] { EXPECT_EQ(init_physics_options(physics_options), 0); });
  EXPECT_EQ(output, "");
  // The missing file has to overwrite the integrated model set above, not just leave the options
  // alone.
  EXPECT_EQ(physics_options.matter_temperature, matter_temperature_model::quasi_static);

  write_file(here.path, "physics.in", "matter_temperature = integrated\n");
  output = stdout_of([&] { EXPECT_EQ(init_physics_options(physics_options), 0); });
  EXPECT_EQ(physics_options.matter_temperature, matter_temperature_model::integrated);

  // A directory in its place is no options file.
  ASSERT_EQ(std::remove((here.path + "/physics.in").c_str()), 0);
  // On Linux, opening a directory for reading with fopen succeeds and only the read fails, so a
  // check of the open alone would take this for an empty file and return the defaults.
  ASSERT_EQ(mkdir((here.path + "/physics.in").c_str(), 0755), 0);
  output = stdout_of([&] { EXPECT_EQ(init_physics_options(physics_options), 1); });
  EXPECT_EQ(output, "error of opening file physics.in\n");
}
