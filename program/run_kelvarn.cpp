#include "program/run_kelvarn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>

#include "driver/run_context.h"
#include "program/parameter_files.h"
#include "program/progress.h"
#include "program/reader.h"
#include "program/tables.h"

namespace {

// Takes an exclusive lock on the current directory itself (no lock file),
// held until the process ends. 1 when another process holds it, after
// printing "another run is using this directory\n"; on a file system that
// offers no such lock the run goes on unlocked (0).
int lock_run_directory() {
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  if (flock(directory, LOCK_EX | LOCK_NB) == 0) return 0;  // kept open: the lock lives with it
  const bool held_elsewhere = errno == EWOULDBLOCK;
  close(directory);
  if (!held_elsewhere) return 0;
  printf("another run is using this directory\n");
  return 1;
}

// Follows the run: its messages to standard output as they arise, its lines
// into the tables as they are recorded, its progress on a terminal.
class table_writer : public run_observer {
 public:
  explicit table_writer(run_tables& tables) : tables(tables) {
    step_interval = progress_check_interval;
  }

  void message(const kelvarn::Message& message) override {
    if (message.code == kelvarn::Code::not_finite) progress_clear();
    printf("%s", message.text.c_str());
  }

  // The lines go to the tables some hundreds at a time (the tables' own
  // buffers reach the files only every some thousand lines anyway), and the
  // progress line is looked at every progress_check_interval steps.
  bool step_done(int pass, int, double ln_1_plus_z, const kelvarn::History& history) override {
    if (history.z.size() >= lines_written + lines_at_a_time) write(history);
    progress_check(pass, ln_1_plus_z);
    return true;
  }

  bool first_pass_done(const kelvarn::History& history) override {
    write(history);
    progress_clear();
    if (tables.complete_overheating_table() != 0) {
      failed = true;
      return false;
    }
    if (after_first_pass_hook) after_first_pass_hook();
    return true;
  }

  // Writes what the history holds beyond what was written.
  void write(const kelvarn::History& history) {
    if (history.z.size() > lines_written)
      tables.write_lines(history, lines_written, history.z.size());
    lines_written = history.z.size();
    if (history.overheating.size() > overheating_written)
      tables.write_overheating(history.overheating, overheating_written,
                               history.overheating.size());
    overheating_written = history.overheating.size();
  }

  bool failed = false;  // the overheating table could not be completed

 private:
  static constexpr std::size_t lines_at_a_time = 256;

  run_tables& tables;
  std::size_t lines_written = 0;
  std::size_t overheating_written = 0;
};

}  // namespace

int run_kelvarn(const hydrogen_calibration_table& calibration) {
  reset_inputs_read();
  // A write beyond the file-size limit then fails (EFBIG) and is reported
  // like any failed write, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
  if (lock_run_directory()) return 1;
  // Nothing is written before the parameters are read and checked.
  kelvarn::Parameters parameters = unread_parameters();
  if (read_parameters(parameters) != 0) return 1;
  for (const kelvarn::Message& warning : outside_calibration(parameters, calibration.domain))
    std::fputs(warning.text.c_str(), stderr);
  const std::unique_ptr<run_context> context(new run_context(parameters, calibration));
  // Every file of the run is created before the first step: a directory
  // where the result could not be published is refused before the march.
  const std::unique_ptr<run_tables> tables(new run_tables);
  if (tables->create()) return 1;
  table_writer writer(*tables);
  progress_start(context->setup.Number_of_Iterations, context->setup.z_begin, context->setup.z_end);
  int status = 0;
  try {
    context->run_passes(&writer);
    writer.write(context->history);
  } catch (const std::bad_alloc&) {
    // The history's lines outgrew the memory: the run ends like any failed
    // one, its lines so far in the temporaries.
    progress_clear();
    printf("out of memory at z = %-20.8g\n", context->z);
    status = 1;
  }
  if (context->history.status != kelvarn::Code::ok) status = 1;
  progress_clear();
  if (tables->complete_tables()) status = 1;
  if (status == 0 && tables->write_manifest() != 0) status = 1;
  if (status == 0) {
    status = tables->publish_tables();
    if (status != 2) return status;
  }
  // A failed run publishes nothing: the earlier result stays whole, and
  // this run's files stay under their temporary names to be looked at.
  tables->discard_manifest();
  printf("%s", nothing_published_message);
  return 1;
}
