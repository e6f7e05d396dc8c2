// Helpers shared by the parameter tests: in-memory streams, a working
// directory for one test and captured standard output.
#ifndef KELVARN_TESTS_PARAMS_PARAM_FILES_H
#define KELVARN_TESTS_PARAMS_PARAM_FILES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/fixtures.h"

// A read stream holding `text` byte for byte (an empty text gives an empty
// stream). The caller closes it.
inline FILE* text_stream(const std::string& text) {
  FILE* stream = tmpfile();
  if (!stream) return nullptr;
  if (!text.empty()) fwrite(text.data(), 1, text.size(), stream);
  rewind(stream);
  return stream;
}

// Makes a fresh scratch directory the working directory until destruction.
class in_scratch_dir {
 public:
  explicit in_scratch_dir(const std::string& tag) {
    char here[4096];
    if (getcwd(here, sizeof here)) previous = here;
    path = make_scratch_dir(tag);
    EXPECT_EQ(chdir(path.c_str()), 0) << path;
  }
  ~in_scratch_dir() {
    if (!previous.empty()) (void)chdir(previous.c_str());
  }
  in_scratch_dir(const in_scratch_dir&) = delete;
  in_scratch_dir& operator=(const in_scratch_dir&) = delete;

  std::string path;

 private:
  std::string previous;
};

// Runs `action` and gives what it printed on standard output.
template <class Action>
std::string stdout_of(Action action) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  action();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The label-scan message for a stop character.
inline std::string lost_message(char stop) {
  return std::string("file reading message: stop_signal '") + stop + "'is lost\n";
}

#endif
