// The main of every test program. Each test builds the state it needs
// afresh (a run's context of its own, run_fixture), so the tests hold
// whether they run one per process (as CTest runs them) or all in one.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
