/*
 * Takes tests from parameter text to the program's state and from a run's output back to values
 * they can compare. A test of the whole program typically makes a scratch directory, writes
 * changed copies of an example's parameter files into it, runs the built program there as a child
 * process and then reads or snapshots the directory. Foreground and background runs share the same
 * steps: the child sets its limits and executes the program, while the parent drains both output
 * streams before it collects the exit status. Tests of single files go through the fixture members
 * instead, which read into one shared set of parameters and print the messages of the checks.
 */
#include "support/fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "params/validation.h"
#include "program/parameter_files.h"
#include "program/reader.h"

// Spelled out rather than built on table_names: a test file's own static
// lists may be built from this before this file's constants are.
std::vector<std::string> outputs_of_a_run() {
  // The first seven repeat table_names by hand, so a change to that list has to be made here too.
  return {"HydI.dat",        "HydII.dat", "HeI.dat",      "HeII.dat",
          "HeIII.dat",       "el.dat",    "T_matter.dat", "Hyd_Rad_Overheat.dat",
          "kelvarn.manifest"};
}

// The files are read one after another into the same parameters, and the check comes once at the
// end, when all five have been tried. Failures are recorded with EXPECT, since ASSERT cannot be
// used in a function that returns a value; the caller gets the parameters even then.
kelvarn::Parameters example_parameters(const std::string& name) {
  kelvarn::Parameters parameters = unread_parameters();
  const std::string dir = std::string(KELVARN_EXAMPLES) + "/" + name + "/";
  for (parameter_file file :
       {parameter_file::redshifts, parameter_file::fine_effects, parameter_file::fund,
        parameter_file::fudge_factors, parameter_file::cosm_p}) {
    const std::string path = dir + parameter_file_name(file);
    FILE* stream = nullptr;
    EXPECT_EQ(open_input_file(path.c_str(), &stream), 0) << path;
    // Going on with the next file lets one run report several missing ones.
    if (!stream) continue;
    read_parameter_values(file, stream, parameters);
    fclose(stream);
  }
  EXPECT_TRUE(check_parameters(parameters).empty()) << "example " << name << " was rejected";
  return parameters;
}

// The leading :: is needed here and in the wrappers below: inside the member, the plain name finds
// the member itself and hides the program's function.
void parameter_files_fixture::read_redshift_values(FILE* stream) {
  ::read_redshift_values(stream, parameters);
}

void parameter_files_fixture::read_fine_effects_values(FILE* stream) {
  ::read_fine_effects_values(stream, parameters);
}

void parameter_files_fixture::read_fund_values(FILE* stream) {
  ::read_fund_values(stream, parameters);
}

void parameter_files_fixture::read_fudge_values(FILE* stream) {
  ::read_fudge_values(stream, parameters);
}

void parameter_files_fixture::read_cosmological_values(FILE* stream) {
  ::read_cosmological_values(stream, parameters);
}

namespace {

// 0, or 1 after printing the messages of a refusal.
int printed(bool accepted, const message_list& messages) {
  // Printed through "%s" so that a percent sign in a message is not taken for a format. Nothing is
  // added between messages, so line ends have to be part of their text.
  for (const kelvarn::Message& message : messages) std::printf("%s", message.text.c_str());
  return accepted ? 0 : 1;
}

}  // namespace

// The list is passed by reference and the check runs before the body of printed() starts, so
// printed() sees the messages just added. The other checks work the same way.
int parameter_files_fixture::check_redshift_range() {
  message_list messages;
  return printed(::check_redshift_range(parameters, messages), messages);
}

// Not part of init_redshift_range(), so a test has to call it by itself.
int parameter_files_fixture::check_march_has_steps() {
  message_list messages;
  return printed(::check_march_has_steps(parameters, messages), messages);
}

int parameter_files_fixture::check_fine_effects() {
  message_list messages;
  return printed(::check_fine_effects(parameters, messages), messages);
}

int parameter_files_fixture::check_fund_const() {
  message_list messages;
  return printed(::check_fund_const(parameters, messages), messages);
}

int parameter_files_fixture::check_fudge_factors() {
  message_list messages;
  return printed(::check_fudge_factors(parameters, messages), messages);
}

int parameter_files_fixture::check_cosmological_const() {
  message_list messages;
  return printed(::check_cosmological_const(parameters, messages), messages);
}

namespace {

// The file `name` of the working directory read into the fixture by `read`
// (a member), as the program reads it: 1 when it cannot be opened.
template <class Read>
int read_into(const char* name, Read read) {
  FILE* stream = nullptr;
  // Nothing is printed here: the message about a failed opening comes from open_input_file().
  if (open_input_file(name, &stream)) return 1;
  read(stream);
  fclose(stream);
  // Says only that the file was opened. Entries that were lost or not converted are left for the
  // check that follows.
  return 0;
}

}  // namespace

// A file that cannot be opened ends the call before the check, so no verdict is printed on values
// that were not read. The other init members keep the same order.
int parameter_files_fixture::init_redshift_range() {
  if (read_into("redshifts.in", [this](FILE* f) { read_redshift_values(f); })) return 1;
  return check_redshift_range();
}

int parameter_files_fixture::init_fine_effects() {
  if (read_into("fine_effects.in", [this](FILE* f) { read_fine_effects_values(f); })) return 1;
  return check_fine_effects();
}

int parameter_files_fixture::init_fund_const() {
  if (read_into("fund.in", [this](FILE* f) { read_fund_values(f); })) return 1;
  return check_fund_const();
}

int parameter_files_fixture::init_fudge_factors() {
  if (read_into("fudge_factors.in", [this](FILE* f) { read_fudge_values(f); })) return 1;
  return check_fudge_factors();
}

int parameter_files_fixture::init_cosmological_const() {
  if (read_into("cosm_p.in", [this](FILE* f) { read_cosmological_values(f); })) return 1;
  return check_cosmological_const();
}

std::string make_scratch_dir(const std::string& tag) {
  // Null when no test is running, in which case the name is made from the tag alone.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "scratch_";
  // In ParameterSyntax.ReadOnlyFileIsRead the tag "x" gives
  // "scratch_ParameterSyntax_ReadOnlyFileIsRead_x". Using one tag twice in a test empties the
  // first directory.
  if (info) name += std::string(info->test_suite_name()) + "_" + info->name() + "_";
  name += tag;
  // Names of parameterised tests contain slashes, which would otherwise make nested directories.
  for (char& ch : name)
    if (ch == '/') ch = '_';
  const std::string command = "rm -rf '" + name + "' && mkdir -p '" + name + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  // Absolute, so the path still holds after the test or a child changes its working directory.
  return std::string(here) + "/" + name;
}

// Returns void because ASSERT_TRUE needs that. A failure ends this function but not the calling
// test.
void write_file(const std::string& dir, const std::string& name, const std::string& content) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << dir << "/" << name;
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `overrides` is taken by value, so a shared constant such as `coarse` stays as it is. On a label
// present in both, `more` wins.
overrides_t with(overrides_t overrides, const overrides_t& more) {
  for (const auto& entry : more) overrides[entry.first] = entry.second;
  return overrides;
}

std::string formatted(double value) {
  char text[64];
  // Left-aligned and padded to 20 characters: 200 becomes "200" and 17 blanks.
  std::snprintf(text, sizeof text, "%-20.8g", value);
  return text;
}

// z_begin itself is not in the list. The step is subtracted again and again, because computing
// each point as a product could round differently and gain or lose the last one. From 8000 to 200
// the range in ln(1+z) is about 3.684, so a step of 1e-2 gives 368 entries. The step must be
// positive or the loop does not end.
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
      // A line without " =" becomes its own label as a whole and is normally copied unchanged.
      // With z_end set to "500", the line "z_end = 200" becomes "z_end = 500". An override whose
      // label is on no line has no effect.
      const std::string label = line.substr(0, line.find(" ="));
      const auto replaced = overrides.find(label);
      if (replaced != overrides.end()) line = label + " = " + replaced->second;
      out += line + "\n";
    }
    write_file(dir, file, out);
  }
}

namespace {

// In the child: the run directory, the limits and the program. SIGXFSZ gets
// its default disposition whatever the test process does with it.
[[noreturn]] void exec_program(const std::string& dir, const std::vector<std::string>& arguments,
                               const run_limits& limits) {
  // Changes the soft limit and keeps the hard one. A value above the hard limit is refused, and
  // then the program is not started.
  const auto lower = [](int resource, long value) {
    rlimit limit;
    getrlimit(resource, &limit);
    limit.rlim_cur = static_cast<rlim_t>(value);
    return setrlimit(resource, &limit) == 0;
  };
  signal(SIGXFSZ, SIG_DFL);
  // execv() wants the program's own path first and a null pointer last. The pointers refer to the
  // caller's strings, which outlive the call.
  std::vector<char*> argv = {const_cast<char*>(KELVARN_BIN)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Done in the child so that the test process keeps its own directory and limits. A core limit of
  // 0 keeps a crash from adding a file to the directory under test.
  if (chdir(dir.c_str()) == 0 && lower(RLIMIT_FSIZE, limits.file_size_limit) &&
      lower(RLIMIT_CPU, limits.cpu_seconds) && lower(RLIMIT_CORE, 0)) {
    // A pending alarm survives execv(), so it ends the program later unless the program handles
    // SIGALRM.
    alarm(limits.wall_seconds);
    execv(KELVARN_BIN, argv.data());
  }
  // Reached only if a step above failed. _exit() skips the exit handlers and stdio buffers copied
  // from the test process, which would otherwise print its pending output twice.
  _exit(127);
}

// Reads both descriptors to their ends (a terminal's master side ends with
// EIO once the program has closed it) and closes them.
void read_to_end(int output_fd, int error_fd, std::string& output, std::string& error) {
  // Both streams are watched at once. Reading one to its end first could hang for ever, with the
  // program blocked on a full pipe of the other.
  pollfd fds[2] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
  std::string* texts[2] = {&output, &error};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // Any event counts, not just POLLIN: a hang-up is reported too, and the read below then
      // finds the end.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[k]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[k].fd);
        // poll() ignores negative descriptors, so the finished stream drops out of the loop.
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
}

// A program ended by a signal, for example by one of its limits, gives -1. The call also reaps the
// child, so it must be made once per run.
int exit_status(int pid) {
  int status;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace

program_result run_program(const std::string& dir, const std::vector<std::string>& arguments,
                           const run_limits& limits) {
  program_result result{-1, "", ""};
  int out[2], err[2];
  if (pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    // The program inherits only the two standard descriptors; the four originals are closed after
    // the copies are made.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    exec_program(dir, arguments, limits);
  }
  // The parent's copies of the write ends must go before the reading starts, or the pipes would
  // stay open and their end would not come.
  close(out[1]);
  close(err[1]);
  read_to_end(out[0], err[0], result.output, result.error);
  // Waiting comes after reading, as a program with more output than a pipe holds cannot exit until
  // someone reads it. If fork() failed, both streams end at once and the status stays -1.
  if (child > 0) result.status = exit_status(child);
  return result;
}

program_result run_program_limited(const std::string& dir, long file_size_limit, long cpu_seconds) {
  // The bound on real time keeps its default.
  run_limits limits;
  limits.file_size_limit = file_size_limit;
  limits.cpu_seconds = cpu_seconds;
  return run_program(dir, {}, limits);
}

// An early return leaves pid at -1, and the other members then do nothing or report failure.
background_run::background_run(const std::string& dir, bool on_terminal) {
  int out[2], err[2] = {-1, -1};
  if (pipe(out) != 0) return;
  if (on_terminal) {
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling one. The master
    // side must be granted and unlocked before the other side can be opened for the program.
    err[0] = posix_openpt(O_RDWR | O_NOCTTY);
    if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0) return;
    err[1] = open(ptsname(err[0]), O_RDWR | O_NOCTTY);
  } else if (pipe(err) != 0) {
    return;
  }
  if (err[1] < 0) return;
  pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    exec_program(dir, {}, run_limits());
  }
  close(out[1]);
  close(err[1]);
  output_pipe = out[0];
  error_pipe = err[0];
}

background_run::~background_run() {
  if (pid > 0) {
    // SIGKILL also ends a stopped program, and finish() then reaps it so that no zombie remains.
    kill(pid, SIGKILL);
    finish();
  }
}

void background_run::send(int signal) {
  // The guard matters: kill() with -1, the value after finish(), would signal every process the
  // user may signal.
  if (pid > 0) kill(pid, signal);
}

bool background_run::stop() {
  if (pid <= 0) return false;
  kill(pid, SIGSTOP);
  // The wait below also answers for a program that has exited, and si_code tells the cases apart:
  // CLD_STOPPED gives true, an exit or a kill gives false.
  siginfo_t info{};
  // WNOWAIT leaves the state for finish() to collect.
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0)
    if (errno != EINTR) return false;
  return info.si_code == CLD_STOPPED;
}

// A stopped program has to be continued first, since it keeps its streams open and the reading
// would wait for ever. A second call returns -1 and empty texts.
program_result background_run::finish() {
  program_result result{-1, "", ""};
  if (pid <= 0) return result;
  read_to_end(output_pipe, error_pipe, result.output, result.error);
  result.status = exit_status(pid);
  pid = -1;
  return result;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::istringstream text(read_file(path));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

std::set<std::string> directory_entries(const std::string& dir) {
  std::set<std::string> names;
  // A directory that cannot be opened looks the same as an empty one.
  DIR* listing = opendir(dir.c_str());
  if (!listing) return names;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(listing);
  return names;
}

std::map<std::string, std::string> directory_snapshot(const std::string& dir) {
  std::map<std::string, std::string> snapshot;
  for (const std::string& name : directory_entries(dir)) {
    const std::string path = dir + "/" + name;
    struct stat status;
    // lstat() describes a link itself and not its target. An entry that vanished after the listing
    // is left out.
    if (lstat(path.c_str(), &status) != 0) continue;
    std::string& entry = snapshot[name];
    if (S_ISREG(status.st_mode)) {
      const std::string content = read_file(path);
      std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
      // The unsigned char keeps bytes above 127 from being sign-extended, and the product wraps
      // modulo 2^64 as the hash intends.
      for (unsigned char ch : content) hash = (hash ^ ch) * 1099511628211ull;
      entry = "file of " + std::to_string(content.size()) + " bytes, hash " + std::to_string(hash);
    } else if (S_ISDIR(status.st_mode)) {
      // Only the number of entries counts, so a change inside that keeps the number does not show.
      entry = "directory of " + std::to_string(directory_entries(path).size()) + " entries";
    } else if (S_ISLNK(status.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      // readlink() writes no closing zero, so the length must come from its result.
      entry = "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISFIFO(status.st_mode)) {
      entry = "FIFO";
    } else {
      entry = "other";
    }
  }
  return snapshot;
}

std::set<std::string> temporaries_in(const std::string& dir) {
  std::set<std::string> names;
  const std::string suffix = ".partial";
  for (const std::string& name : directory_entries(dir)) {
    // The size test comes first because the unsigned subtraction would wrap for a short name.
    // "HydI.dat.partial" has 16 characters and is compared from position 8.
    const bool temporary = name.size() >= suffix.size() &&
                           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (temporary) names.insert(name);
  }
  return names;
}

namespace {

// A closing line end adds no empty line, so texts that differ only in it give equal lists.
std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

}  // namespace

::testing::AssertionResult same_text(const std::string& name, const std::string& expected,
                                     const std::string& actual) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::vector<std::string> want = lines_of(expected), got = lines_of(actual);
  size_t k = 0;
  while (k < want.size() && k < got.size() && want[k] == got[k]) ++k;
  // Equal lines but for the end: a last line with or without its line end.
  const std::string& line = k < want.size() ? want[k] : k < got.size() ? got[k] : want.back();
  return ::testing::AssertionFailure()
         << name << " differs from line " << k + 1 << " on (z = " << line.substr(0, line.find(' '))
         << "; " << got.size() << " lines written, " << want.size() << " expected)"
         << "\n  expected: " << (k < want.size() ? want[k] : "(no line)")
         << "\n  written:  " << (k < got.size() ? got[k] : "(no line)");
}

::testing::AssertionResult same_file(const std::string& expected_path, const std::string& path) {
  return same_text(path, read_file(expected_path), read_file(path));
}

void run_fixture::reset_rate_matrices() {
  for (int k = 0; k < n_species * n_species; ++k) matrix[k] = matrix_[k] = 0;
  CHeIII = CHeII = CHeII_orto = CHydII = 1.0;
  CHeIII_ = CHeII_ = CHeII_orto_ = CHydII_ = 1.0;
  // Zeroing the matrices is not enough: terms kept from an earlier step could otherwise be reused
  // in the next one.
  ground_T = none;
  helium_escape.x_HeI = none;
}

void run_fixture::reset_reaction_rates() {
  recomb_HeIII_var = recomb_HeIII_var_ = ion_HeII_var = ion_HeII_var_ = 0.0;
  recomb_HeII_var = recomb_HeII_var_ = ion_HeI_var = ion_HeI_var_ = 0.0;
  recomb_orto_HeII_var = recomb_orto_HeII_var_ = ion_orto_HeI_var = ion_orto_HeI_var_ = 0.0;
  recomb_HydII_var = recomb_HydII_var_ = ion_HydI_var = ion_HydI_var_ = 0.0;
  // Without this, rates kept in the caches could outlast the zeros set above.
  reset_reaction_rate_caches();
}
