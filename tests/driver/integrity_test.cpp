// Runs that cannot end silently wrong or out of reach: columns that leave
// the numbers end the run, a run refused at its files removes nothing, a run
// that cannot publish all its files publishes none, cancellation is honoured
// at once whatever the parameters, and the memory a run takes follows the
// lines it records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "program/run_kelvarn.h"
#include "program/tables.h"
#include "support/fixtures.h"

namespace {

// The history's eight columns.
std::vector<const std::vector<double>*> columns(const kelvarn::History& h) {
  return {&h.z, &h.HydI, &h.HydII, &h.HeI, &h.HeII, &h.HeIII, &h.el, &h.T_matter};
}

bool all_finite(const kelvarn::History& h) {
  for (const std::vector<double>* column : columns(h))
    for (double value : *column)
      if (!std::isfinite(value)) return false;
  return true;
}

// Runs the program's run in `dir` in a child process, with its standard
// output in `output`; the wait status of the child. `hook` runs after the
// first pass, in the run directory.
int run_in_child(const std::string& dir, void (*hook)(), std::string& output) {
  const std::string output_path = dir + ".out";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int file = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0 || dup2(file, 1) < 0 || chdir(dir.c_str()) != 0) _exit(99);
    after_first_pass_hook = hook;
    const int status = run_kelvarn();
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  output = read_file(output_path);
  return status;
}

// Another hand replaces the earlier el.dat by a directory during the march.
void directory_under_el_dat() {
  unlink("el.dat");
  mkdir("el.dat", 0777);
}

}  // namespace

// Hydrogen as a denormal share of the nuclei makes the free electrons per
// hydrogen nucleus infinite while every abundance is finite: the run ends
// as for abundances that are not finite, in the library (no line with an
// infinite value) and in the program (status 1, nothing published).
TEST(Integrity, ColumnsThatAreNotFiniteEndTheRun) {
  for (double X_M : {5e-324, 1e-320, 1e-312}) {
    SCOPED_TRACE(X_M);
    kelvarn::Parameters p = kelvarn::planck2018();
    p.z_end = 5000;
    p.X_M = X_M;
    const kelvarn::History h = kelvarn::run(p);
    EXPECT_EQ(h.status, kelvarn::Code::not_finite);
    ASSERT_FALSE(h.messages.empty());
    EXPECT_EQ(h.messages.back().text.rfind("abundances are not finite at z = ", 0), 0u);
    EXPECT_TRUE(all_finite(h));
  }
  const std::string dir = make_scratch_dir("denormal_hydrogen");
  write_parameters(dir, with(coarse, {{"X_M", "1e-320"}}));
  const program_result run = run_program(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("abundances are not finite at z = "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(nothing_published_message), std::string::npos) << run.output;
  for (const std::string& name : outputs_of_a_run()) {
    EXPECT_EQ(access((dir + "/" + name).c_str(), F_OK), -1) << name;
  }
}

// A run refused because one of its files cannot be created (a directory
// under its name, or under its temporary's) leaves the directory exactly as
// it was, the temporaries a killed run left included.
TEST(Integrity, RefusedRunKeepsTheTemporariesOfAKilledRun) {
  for (const std::string blocked : {"HeI.dat", "kelvarn.manifest", "el.dat.partial"}) {
    SCOPED_TRACE(blocked);
    const std::string dir = make_scratch_dir("killed_then_refused");
    write_parameters(dir, coarse);
    for (const std::string& name : outputs_of_a_run())
      if (name + ".partial" != blocked)
        write_file(dir, name + ".partial", "left by a killed run\n");
    ASSERT_EQ(mkdir((dir + "/" + blocked).c_str(), 0777), 0);
    const auto before = directory_snapshot(dir);
    const program_result run = run_program(dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("error of creation of"), std::string::npos) << run.output;
    EXPECT_EQ(directory_snapshot(dir), before);
  }
}

// A directory put under a table's name during the march: the run ends with
// status 1 and the "nothing published" line, and the earlier result (its
// manifest included) stays byte for byte under its names.
TEST(Integrity, OutputBlockedDuringTheMarchPublishesNothing) {
  const std::string dir = make_scratch_dir("blocked_during_march");
  write_parameters(dir, with(coarse, {{"H0", "70"}}));
  ASSERT_EQ(run_program(dir).status, 0);
  const auto earlier = directory_snapshot(dir);
  write_parameters(dir, coarse);
  std::string output;
  const int status = run_in_child(dir, directory_under_el_dat, output);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(output.find("error of creation of file el.dat"), std::string::npos) << output;
  EXPECT_NE(output.find(nothing_published_message), std::string::npos) << output;
  const auto after = directory_snapshot(dir);
  for (const std::string& name : outputs_of_a_run()) {
    if (name != "el.dat") {
      EXPECT_EQ(after.at(name), earlier.at(name)) << name;
    }
  }
  EXPECT_EQ(temporaries_in(dir).count("kelvarn.manifest.partial"), 0u);
}

// The feedback levels are bounded, so that no step takes longer than a cancel
// may wait: 2^31 - 1 levels are refused naming the parameter, and a run at
// the bound stops within the bounded time of a cancel in its second pass.
TEST(Integrity, FeedbackLevelsAreBoundedAndARunAtTheBoundStopsAtOnce) {
  kelvarn::Parameters p = kelvarn::planck2018();
  p.D_ln_1_plus_z = 1e-2;
  p.Number_of_levels_for_Resonant_Feedback = INT_MAX;
  const std::vector<kelvarn::Message> refused = kelvarn::check(p);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].parameter, "Number_of_levels_for_Resonant_Feedback");
  EXPECT_EQ(kelvarn::run(p).status, kelvarn::Code::parameter_refused);

  p.Number_of_levels_for_Resonant_Feedback = 100000;
  EXPECT_TRUE(kelvarn::check(p).empty());
  using clock = std::chrono::steady_clock;
  clock::time_point cancelled_at{};
  kelvarn::Callbacks callbacks;
  int second_pass_steps = 0;
  callbacks.progress = [&](int pass, int, double) { second_pass_steps += pass; };
  callbacks.cancel = [&]() {
    if (second_pass_steps < 3) return false;
    if (cancelled_at == clock::time_point{}) cancelled_at = clock::now();
    return true;
  };
  const kelvarn::History h = kelvarn::run(p, callbacks);
  // A step at the bound takes some hundredths of a second; the test allows
  // a busy machine's factor of ten and more.
  constexpr double max_seconds_after_cancel = 1.0;
  EXPECT_EQ(h.status, kelvarn::Code::cancelled);
  EXPECT_LT(std::chrono::duration<double>(clock::now() - cancelled_at).count(),
            max_seconds_after_cancel);
}

// The bump on x_e multiplies it by 1 + A_perturbation_H at its centre: a
// deeper one, which would make x_e negative there, is refused.
TEST(Integrity, BumpDeeperThanTheElectronsIsRefused) {
  kelvarn::Parameters p = kelvarn::planck2018();
  for (const double A : {-1.0, -0.5, 1e300}) {
    p.A_perturbation_H = A;
    EXPECT_TRUE(kelvarn::check(p).empty()) << A;
  }
  for (const double A : {-1.0000001, -1e300}) {
    p.A_perturbation_H = A;
    const std::vector<kelvarn::Message> refused = kelvarn::check(p);
    ASSERT_EQ(refused.size(), 1u) << A;
    EXPECT_EQ(refused[0].parameter, "A_perturbation_H");
  }
}

// A tiny step (3.7e8 steps) reserves no more than a bounded number of
// lines at the start: the memory follows the lines recorded.
TEST(Integrity, TinyStepReservesNoMemoryForLinesNotYetRecorded) {
  kelvarn::Parameters p = kelvarn::planck2018();
  p.D_ln_1_plus_z = 1e-8;
  kelvarn::Callbacks callbacks;
  callbacks.cancel = []() { return true; };
  const kelvarn::History h = kelvarn::run(p, callbacks);
  EXPECT_EQ(h.status, kelvarn::Code::cancelled);
  // The march reserves room for at most this many lines of each column up
  // front (65536 and the two lines around a pass's ends).
  constexpr std::size_t max_reserved_lines = (std::size_t(1) << 16) + 2;
  for (const std::vector<double>* column : columns(h))
    EXPECT_LE(column->capacity(), max_reserved_lines);
}
