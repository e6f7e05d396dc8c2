// What a run does when FIFOs or directories sit under the names of its
// files: judged by running the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/fixtures.h"

// A parameter file that is a FIFO (or a directory) is refused at once like
// a missing one, after the files before it were read.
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
      run_limits limits;
      limits.wall_seconds = 10;
      const program_result result = run_program(dir, {}, limits);
      EXPECT_EQ(result.output, "error of opening file " + name + "\n");
      EXPECT_EQ(result.status, 1);
    }
  }
}
