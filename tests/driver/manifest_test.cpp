// The manifest that ties a run's files together: what it lists, and that a
// reader checking the files against it tells one run's result from a mix of
// two, whatever moment of the final renames a run was killed at. Runs that
// need a moment of their own run the program's run in a child process of
// the test, stopped there by the test seams of program/tables.h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/checksum.h"
#include "program/run_kelvarn.h"
#include "program/tables.h"
#include "support/fixtures.h"

namespace {

// The line the manifest holds for a file of these bytes.
std::string line_for(const std::string& kind, const std::string& name, const std::string& bytes) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", crc32_update(0, bytes.data(), bytes.size()));
  return kind + " " + name + " " + std::to_string(bytes.size()) + " " + crc;
}

// What a reader of the result finds: the names of the files listed in the
// manifest of `dir` whose size or checksum is not the listed one.
std::set<std::string> files_not_of_the_manifests_run(const std::string& dir) {
  std::set<std::string> foreign;
  for (const std::string& line : read_lines(dir + "/kelvarn.manifest")) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    if (kind != "input" && kind != "table") continue;
    if (line_for(kind, name, read_file(dir + "/" + name)) != line) foreign.insert(name);
  }
  return foreign;
}

// Runs the program's run in `dir` in a child process, with its standard
// output discarded; the wait status of the child.
int run_in_child(const std::string& dir) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || chdir(dir.c_str()) != 0) _exit(99);
    _exit(run_kelvarn());
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

// The name before whose rename the child kills itself.
std::string killed_before;

void kill_before_rename(const char* name) {
  if (name == killed_before) raise(SIGKILL);
}

}  // namespace

// A finished run lists its version, its five parameter files in reading
// order (and physics.in after them when the run has one) and its eight
// files, each with its size and CRC-32, then "end".
TEST(Manifest, ListsEveryFileOfTheRunWithItsSizeAndChecksum) {
  const struct {
    const char* example;
    const char* physics;  // text of physics.in, or nullptr for none
  } cases[] = {{"planck2018", nullptr},
               {"feedback", nullptr},
               {"planck2018", "matter_temperature = integrated\n"}};
  for (const auto& run : cases) {
    const char* example = run.example;
    SCOPED_TRACE(std::string(example) + (run.physics ? " with physics.in" : ""));
    const std::string dir = make_scratch_dir(example);
    write_parameters(dir, coarse, example);
    if (run.physics) write_file(dir, "physics.in", run.physics);
    ASSERT_EQ(run_program(dir).status, 0);
    std::vector<std::string> expected = {"kelvarn manifest 1",
                                         std::string("version ") + KELVARN_VERSION};
    std::vector<std::string> inputs = parameter_files;
    if (run.physics) inputs.push_back("physics.in");
    for (const std::string& name : inputs)
      expected.push_back(line_for("input", name, read_file(dir + "/" + name)));
    for (const std::string& name : outputs_of_a_run())
      if (name != "kelvarn.manifest")
        expected.push_back(line_for("table", name, read_file(dir + "/" + name)));
    expected.push_back("end");
    EXPECT_EQ(read_lines(dir + "/kelvarn.manifest"), expected);
    EXPECT_EQ(read_file(dir + "/kelvarn.manifest").back(), '\n');
  }
}

// A run killed at any moment of its renames leaves files a reader can tell
// apart: before the manifest's rename, the earlier result with its own
// manifest (only the parameter file changed for the new run fails); after
// it, the new manifest, which every table not yet renamed fails. The next
// run puts one whole result in place.
TEST(Manifest, RunKilledBetweenItsRenamesLeavesAMixThatTheChecksumsReveal) {
  const overrides_t earlier_cosmology = with(coarse, {{"H0", "70"}});  // tables of the same sizes
  const std::vector<std::string> all_tables = {"HydI.dat",     "HydII.dat",           "HeI.dat",
                                               "HeII.dat",     "HeIII.dat",           "el.dat",
                                               "T_matter.dat", "Hyd_Rad_Overheat.dat"};
  const struct {
    const char* killed_before;
    std::set<std::string> foreign;
  } cases[] = {
      {"kelvarn.manifest", {"cosm_p.in"}},
      {"T_matter.dat", std::set<std::string>(all_tables.begin(), all_tables.end())},
      {"HeII.dat", {"HeII.dat", "HeI.dat", "HydII.dat", "HydI.dat", "Hyd_Rad_Overheat.dat"}},
      {"Hyd_Rad_Overheat.dat", {"Hyd_Rad_Overheat.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.killed_before);
    const std::string dir = make_scratch_dir(c.killed_before);
    write_parameters(dir, earlier_cosmology);
    ASSERT_EQ(run_program(dir).status, 0);
    write_parameters(dir, coarse);
    killed_before = c.killed_before;
    before_rename_hook = kill_before_rename;
    const int status = run_in_child(dir);
    before_rename_hook = nullptr;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(files_not_of_the_manifests_run(dir), c.foreign);
    const program_result next = run_program(dir);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(files_not_of_the_manifests_run(dir), std::set<std::string>());
    EXPECT_EQ(temporaries_in(dir), std::set<std::string>());
  }
}

namespace {

// Between the passes: another writer puts a table of its own under the
// overheating table's name and over its temporary, and rewrites cosm_p.in.
void another_writer_between_passes() {
  const std::string table =
      "1500                -10                 \n"
      "300                 -10                 \n";
  write_file(".", "Hyd_Rad_Overheat.dat", table);
  write_file(".", "Hyd_Rad_Overheat.dat.partial", table);
  write_file(".", "cosm_p.in", "H0 = 70\n");
}

}  // namespace

// The second pass of a feedback run uses the overheating lines its first
// pass wrote, as they were written (the same numbers as the file's text),
// whatever another writer puts under the file's name or over its temporary
// meanwhile; and the manifest records the files as the run read and wrote
// them, so that a reader sees both swaps.
TEST(Manifest, SecondPassUsesTheOverheatingLinesItsFirstPassWrote) {
  const std::string reference = make_scratch_dir("reference");
  write_parameters(reference, coarse, "feedback");
  ASSERT_EQ(run_program(reference).status, 0);
  const std::string dir = make_scratch_dir("swapped");
  write_parameters(dir, coarse, "feedback");
  after_first_pass_hook = another_writer_between_passes;
  const int status = run_in_child(dir);
  after_first_pass_hook = nullptr;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const std::string& name : table_names)
    EXPECT_TRUE(same_file(reference + "/" + name, dir + "/" + name));
  EXPECT_EQ(read_file(dir + "/kelvarn.manifest"), read_file(reference + "/kelvarn.manifest"));
  EXPECT_EQ(files_not_of_the_manifests_run(dir),
            (std::set<std::string>{"cosm_p.in", "Hyd_Rad_Overheat.dat"}));
}
