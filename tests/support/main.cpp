// The main of every test program: each test starts from the program's state
// at start-up, whether the tests run one per process (as CTest runs them)
// or all in one (the test program run by hand).
#include <gtest/gtest.h>

#include "driver/run.h"

namespace {

class fresh_run_state : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { reset_run_state(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new fresh_run_state);
  return RUN_ALL_TESTS();
}
