// Cost in time of whole runs of the kelvarn program: the one-pass example
// and the two-pass feedback example with 5 and 30 levels, each at the
// example's step in ln(1+z) and at a ten times finer one. Every run is a fresh
// process in a scratch directory, as a user runs it; its time is the
// processor time (user and system) of that process, which is its wall time on
// an idle machine and which waiting for a processor on a shared machine does
// not inflate (sharing its caches and cores with other work still does).
// "per_step" is the time of one march step (both passes of a feedback run
// counted). With repetitions, the aggregates include the least time
// ("min"). bench/callgrind.sh counts instructions instead.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double z_begin = 8000, z_end = 200, example_step = 1e-3;

std::string scratch_dir(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  const std::string dir = std::string(base ? base : "/tmp") + "/kelvarn_bench_" + name;
  if (std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) != 0) std::abort();
  return dir;
}

void copy_with(const std::string& from, const std::string& to, const std::string& label,
               const std::string& value) {
  std::ifstream in(from);
  std::ofstream out(to);
  std::string line;
  while (std::getline(in, line)) {
    if (!label.empty() && line.rfind(label + " =", 0) == 0) line = label + " = " + value;
    out << line << "\n";
  }
}

// Sets up the parameter files of examples/<example> with the given step and
// number of feedback levels.
std::string prepare(const std::string& example, double step, int levels) {
  std::ostringstream name;
  name << example << "_" << levels << "_" << step;
  const std::string dir = scratch_dir(name.str());
  const std::string source = std::string(KELVARN_EXAMPLES) + "/" + example + "/";
  for (const char* file : {"fund.in", "cosm_p.in", "fudge_factors.in"})
    copy_with(source + file, dir + "/" + file, "", "");
  std::ostringstream step_text;
  step_text << step;
  copy_with(source + "redshifts.in", dir + "/redshifts.in", "D_ln_1_plus_z", step_text.str());
  copy_with(source + "fine_effects.in", dir + "/fine_effects.in",
            "Number_of_levels_for_Resonant_Feedback", std::to_string(levels));
  return dir;
}

// Runs the program in `dir`; the processor time of the run in seconds, or a
// negative value when it failed.
double run_program(const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char* argv[] = {const_cast<char*>(KELVARN_BIN), nullptr};
  pid_t pid;
  const int spawned = posix_spawn(&pid, KELVARN_BIN, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  const auto seconds = [](const timeval& t) { return t.tv_sec + 1e-6 * t.tv_usec; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_run(benchmark::State& state, const char* example, int levels, int refinement) {
  const double step = example_step / refinement;
  const std::string dir = prepare(example, step, levels);
  const int passes = levels > 1 ? 2 : 1;
  const double steps = passes * std::floor((std::log(1 + z_begin) - std::log(1 + z_end)) / step);
  for (auto _ : state) {
    const double seconds = run_program(dir);
    if (seconds < 0) {
      state.SkipWithError("kelvarn failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["steps"] = steps;
  state.counters["per_step"] = benchmark::Counter(
      steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The least time of the repetitions: other work on a shared machine only
// ever adds to a run's time, so the least is the nearest to an idle one.
double least(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", least);
}

}  // namespace

BENCHMARK_CAPTURE(BM_run, planck2018, "planck2018", 1, 1)->Apply(timed);
BENCHMARK_CAPTURE(BM_run, planck2018_fine, "planck2018", 1, 10)->Apply(timed);
BENCHMARK_CAPTURE(BM_run, feedback5, "feedback", 5, 1)->Apply(timed);
BENCHMARK_CAPTURE(BM_run, feedback5_fine, "feedback", 5, 10)->Apply(timed);
BENCHMARK_CAPTURE(BM_run, feedback30, "feedback", 30, 1)->Apply(timed);
BENCHMARK_CAPTURE(BM_run, feedback30_fine, "feedback", 30, 10)->Apply(timed);

BENCHMARK_MAIN();
