// What a run leaves on disk when it is killed, when links, FIFOs or another
// run share its directory, and what it shows on a terminal: each judged by
// running the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

const std::vector<std::string> outputs = outputs_of_a_run();

// Steps in ln(1+z) of the runs of the example that a test stops in the
// first half of their march, the shortest run first: 73 680 steps (a few
// tenths of a second), 368 400 and 921 000 (a few seconds, tables of 38 MB).
// A machine busy with other work can leave the test behind the run it
// started; the test then tries again with the next, longer run.
const std::vector<std::string> stopped_run_steps = {"5e-5", "1e-5", "4e-6"};
constexpr double example_z_begin = 8000, example_z_end = 200;
constexpr const char* outpaced =
    "every run ended or got past half of its march before the test could stop it";

overrides_t run_with_step(const std::string& step) { return {{"D_ln_1_plus_z", step}}; }

// The entries of a snapshot under the outputs' own names.
std::map<std::string, std::string> outputs_of(const std::map<std::string, std::string>& snapshot) {
  std::map<std::string, std::string> kept;
  for (const std::string& name : outputs) {
    const auto entry = snapshot.find(name);
    if (entry != snapshot.end()) kept.insert(*entry);
  }
  return kept;
}

// A directory holding the parameter files of `overrides` and the outputs of
// a finished coarse run of the example (a run that "came before").
std::string directory_with_earlier_outputs(const std::string& tag, const overrides_t& overrides) {
  const std::string dir = make_scratch_dir(tag);
  write_parameters(dir, coarse);
  EXPECT_EQ(run_program(dir).status, 0);
  write_parameters(dir, overrides);
  return dir;
}

// The size of the file at `path` in bytes, -1 when there is none.
long long size_of(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// Stops `run`, the example marching in `dir` with `step`, while its march is
// under way: once its first table lines have reached "HydI.dat.partial" (the
// run has passed its start-up) and before half of them have (enough of the
// march is left to do after it is continued). Looks every 5 ms, with the run
// stopped while it looks. False when the run got past half of its march or
// ended before that; the run is then left stopped or ended.
bool stopped_in_first_half_of_march(background_run& run, const std::string& dir,
                                    const std::string& step) {
  const long long line_bytes = 2 * 20 + 1;  // two "%-20.8g" fields and "\n"
  const long long lines = static_cast<long long>(
      march_redshifts(example_z_begin, example_z_end, std::stod(step)).size());
  const long long half = line_bytes * lines / 2;
  for (int look = 0; look < 6000; ++look) {  // 30 s at most
    if (!run.stop()) return false;
    const long long written = size_of(dir + "/HydI.dat.partial");
    if (written > half) return false;
    if (written > 0) return true;
    run.send(SIGCONT);
    usleep(5000);
  }
  return false;
}

bool is_regular_file(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// What a run on a terminal, stopped for more than a second in the first
// half of its march, has shown: the progress line, redrawn in place and
// cleared at the end; standard output and the tables are those of a run
// without a terminal.
void expect_progress_shown(const std::string& dir, const program_result& result,
                           const std::string& step) {
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.status, 0);
  const std::string& shown = result.error;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("\rpass 1 of 1, z = ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" %, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  // Cleared at the end: the line's length of blanks between two returns.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), '\r');
  const size_t blanks_from = shown.find_last_not_of(' ', shown.size() - 2);
  ASSERT_NE(blanks_from, std::string::npos);
  EXPECT_EQ(shown[blanks_from], '\r') << shown;
  EXPECT_GE(shown.size() - 2 - blanks_from, 20u) << shown;
  const std::string reference = make_scratch_dir("reference_" + step);
  write_parameters(reference, run_with_step(step));
  const program_result plain = run_program(reference);
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.error, "");
  for (const std::string& name : outputs)
    EXPECT_TRUE(same_file(reference + "/" + name, dir + "/" + name));
}

}  // namespace

// A killed run leaves the outputs of the run before it as they were; only
// its temporaries remain, and the next run in the directory removes them.
TEST(Robustness, KilledRunLeavesTheEarlierOutputsAndTheNextRunClearsItsTemporaries) {
  const std::string reference = make_scratch_dir("reference");
  write_parameters(reference, coarse);
  ASSERT_EQ(run_program(reference).status, 0);
  for (const std::string& step : stopped_run_steps) {
    SCOPED_TRACE("step " + step);
    const std::string dir = directory_with_earlier_outputs("killed_" + step, run_with_step(step));
    const auto earlier = outputs_of(directory_snapshot(dir));
    ASSERT_EQ(earlier.size(), outputs.size());
    {
      background_run run(dir);
      if (!stopped_in_first_half_of_march(run, dir, step)) continue;
      run.send(SIGTERM);  // ends the stopped run as it would a running one
      run.send(SIGCONT);
      EXPECT_EQ(run.finish().status, -1);
    }
    EXPECT_EQ(outputs_of(directory_snapshot(dir)), earlier);
    EXPECT_NE(temporaries_in(dir), std::set<std::string>());
    write_parameters(dir, coarse);
    const program_result next = run_program(dir);
    EXPECT_EQ(next.output, "");
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(temporaries_in(dir), std::set<std::string>());
    EXPECT_EQ(directory_snapshot(dir), directory_snapshot(reference));
    return;
  }
  FAIL() << outpaced;
}

// Links and FIFOs under the outputs' names (and under a temporary's) are
// replaced by the finished files: nothing is written through a link, and
// the run never waits on a FIFO.
TEST(Robustness, LinksAndFifosUnderOutputNamesAreReplacedNotFollowed) {
  const std::string reference = make_scratch_dir("reference");
  write_parameters(reference, coarse);
  ASSERT_EQ(run_program(reference).status, 0);
  const std::string outside = make_scratch_dir("outside");
  write_file(outside, "el_target", "a file elsewhere\n");
  write_file(outside, "partial_target", "another file elsewhere\n");
  const std::string dir = make_scratch_dir("run");
  write_parameters(dir, coarse);
  ASSERT_EQ(symlink((outside + "/el_target").c_str(), (dir + "/el.dat").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/missing").c_str(), (dir + "/T_matter.dat").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/partial_target").c_str(), (dir + "/HeI.dat.partial").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/HydI.dat").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir + "/Hyd_Rad_Overheat.dat").c_str(), 0644), 0);
  run_limits limits;
  limits.wall_seconds = 30;
  const program_result result = run_program(dir, {}, limits);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.status, 0);
  for (const std::string& name : outputs) EXPECT_TRUE(is_regular_file(dir + "/" + name)) << name;
  EXPECT_EQ(directory_snapshot(dir), directory_snapshot(reference));
  EXPECT_EQ(read_file(outside + "/el_target"), "a file elsewhere\n");
  EXPECT_EQ(read_file(outside + "/partial_target"), "another file elsewhere\n");
  EXPECT_EQ(directory_entries(outside), (std::set<std::string>{"el_target", "partial_target"}));
}

// A parameter file that is a FIFO (or a directory) is refused at once like
// a missing one, after the files before it were read; nothing is written.
TEST(Robustness, ParameterFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
  for (const std::string& name : parameter_files) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(name + (fifo ? " as a FIFO" : " as a directory"));
      const std::string dir = make_scratch_dir(name + (fifo ? "_fifo" : "_dir"));
      write_parameters(dir, coarse);
      ASSERT_EQ(std::remove((dir + "/" + name).c_str()), 0);
      if (fifo)
        ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0644), 0);
      else
        ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0);
      const auto before = directory_snapshot(dir);
      run_limits limits;
      limits.wall_seconds = 10;
      const program_result result = run_program(dir, {}, limits);
      EXPECT_EQ(result.output, "error of opening file " + name + "\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(directory_snapshot(dir), before);
    }
  }
}

// While one run goes on in a directory, a second one started there stops at
// once and touches nothing. The lock is the directory's own: no file is
// left for it, and a killed run leaves none behind either.
TEST(Robustness, SecondRunInTheSameDirectoryStopsAtOnce) {
  for (const std::string& step : stopped_run_steps) {
    SCOPED_TRACE("step " + step);
    const std::string dir = directory_with_earlier_outputs("shared_" + step, run_with_step(step));
    {
      background_run first(dir);
      // Stopped, it holds the directory and writes nothing meanwhile.
      if (!stopped_in_first_half_of_march(first, dir, step)) continue;
      const auto before = directory_snapshot(dir);
      const program_result second = run_program(dir);
      EXPECT_EQ(second.output, "another run is using this directory\n");
      EXPECT_EQ(second.error, "");
      EXPECT_EQ(second.status, 1);
      EXPECT_EQ(directory_snapshot(dir), before);
      first.send(SIGKILL);
      first.send(SIGCONT);
      first.finish();
    }
    write_parameters(dir, coarse);
    EXPECT_EQ(run_program(dir).status, 0);
    std::set<std::string> expected(parameter_files.begin(), parameter_files.end());
    expected.insert(outputs.begin(), outputs.end());
    EXPECT_EQ(directory_entries(dir), expected);
    return;
  }
  FAIL() << outpaced;
}

// A run on a terminal that takes more than a second shows on standard error
// where it is (pass, redshift, percent, time left), redrawn in place, and
// clears the line at the end; standard output and the tables are those of
// a run without a terminal.
TEST(Robustness, LongRunOnATerminalShowsItsProgressOnStandardError) {
  for (const std::string& step : stopped_run_steps) {
    SCOPED_TRACE("step " + step);
    const std::string dir = make_scratch_dir("terminal_" + step);
    write_parameters(dir, run_with_step(step));
    background_run run(dir, true);
    if (!stopped_in_first_half_of_march(run, dir, step)) continue;
    // Held for more than a second of real time, the run is then due to show
    // its progress at its next look at the clock, which comes within
    // progress_check_interval steps, long before its march ends.
    usleep(1200 * 1000);
    run.send(SIGCONT);
    expect_progress_shown(dir, run.finish(), step);
    return;
  }
  FAIL() << outpaced;
}
