#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "atomic/level_data.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "plasma/components.h"

void load_example(const std::string& name) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string dir = std::string(KELVARN_EXAMPLES) + "/" + name;
  ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
  const int failed = init_redshift_range() || init_fine_effects() || init_fund_const() ||
                     init_fudge_factors();
  if (!failed) init_general_assist_const();
  const int failed_cosmology = failed || init_cosmological_const();
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(failed_cosmology, 0) << "example " << name << " was rejected";
  HeII_atomic_data();
  HeI_atomic_data();
  HydI_atomic_data();
  Set_pointers();
}

std::string make_scratch_dir(const std::string& tag) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "scratch_";
  if (info) name += std::string(info->test_suite_name()) + "_" + info->name() + "_";
  name += tag;
  for (char& ch : name)
    if (ch == '/') ch = '_';
  const std::string command = "rm -rf '" + name + "' && mkdir -p '" + name + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  return std::string(here) + "/" + name;
}

void write_file(const std::string& dir, const std::string& name, const std::string& content) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << dir << "/" << name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

overrides_t with(overrides_t overrides, const overrides_t& more) {
  for (const auto& entry : more) overrides[entry.first] = entry.second;
  return overrides;
}

std::string formatted(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%-20.8g", value);
  return text;
}

std::vector<double> march_redshifts(double z_begin, double z_end, double step) {
  std::vector<double> redshifts;
  for (double l = std::log(1 + z_begin) - step; l >= std::log(z_end + 1); l = l - step)
    redshifts.push_back(std::exp(l) - 1);
  return redshifts;
}

void write_parameters(const std::string& dir, const overrides_t& overrides,
                      const std::string& example) {
  for (const char* file :
       {"fund.in", "cosm_p.in", "redshifts.in", "fine_effects.in", "fudge_factors.in"}) {
    std::istringstream lines(read_file(std::string(KELVARN_EXAMPLES) + "/" + example + "/" + file));
    std::string out, line;
    while (std::getline(lines, line)) {
      const std::string label = line.substr(0, line.find(" ="));
      const auto replaced = overrides.find(label);
      if (replaced != overrides.end()) line = label + " = " + replaced->second;
      out += line + "\n";
    }
    write_file(dir, file, out);
  }
}

program_result run_program(const std::string& dir) {
  const std::string command = "cd '" + dir + "' && '" KELVARN_BIN "'";
  FILE* pipe = popen(command.c_str(), "r");
  program_result result{-1, ""};
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

program_result run_program_limited(const std::string& dir, long file_size_limit, long cpu_seconds) {
  program_result result{-1, ""};
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const auto lower = [](int resource, long value) {
      rlimit limit;
      getrlimit(resource, &limit);
      limit.rlim_cur = static_cast<rlim_t>(value);
      return setrlimit(resource, &limit) == 0;
    };
    signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
    if (chdir(dir.c_str()) == 0 && lower(RLIMIT_FSIZE, file_size_limit) &&
        lower(RLIMIT_CPU, cpu_seconds) && lower(RLIMIT_CORE, 0))
      execl(KELVARN_BIN, KELVARN_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(out[0]);
  int status;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::istringstream text(read_file(path));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}
