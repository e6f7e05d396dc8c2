/*
 * Gathers lines and text in one memory buffer, which write_buffer() empties into the descriptor
 * opened by create(). The descriptor doubles as the open flag: the writers do nothing while it is
 * -1. A failed write is only remembered, and complete() reports it and sets the flag that
 * rename_into_place() requires.
 */
#include "program/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool is_directory(const char* name) {
  // lstat looks at a link itself, so a link to a directory does not count: rename can replace it.
  struct stat status;
  return lstat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int output_file::create(const char* name, const char* creation_text) {
  file_name = name;
  creation_message = creation_text;
  temporary = std::string(name) + ".partial";
  write_failed = false;
  completed = false;
  written = file_checksum();
  // The copying flag is not reset, so a keep_copy() made before create() still holds.
  copied.clear();
  used = 0;
  // O_EXCL creates a new file and follows no link; the unlink before it
  // clears a temporary left by a killed run.
  (void)unlink(temporary.c_str());
  descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // A directory under the name would refuse the rename at the end of the
  // run: found now, before the run has done any work.
  if (descriptor >= 0 && is_directory(file_name)) discard();
  // discard() has set the descriptor to -1, so both refusals end here.
  if (descriptor < 0) {
    printf("%s%s\n", creation_message, file_name);
    return 1;
  }
  if (!buffer) buffer.reset(new char[buffer_size]);
  return 0;
}

int output_file::check_creatable(const char* name, const char* creation_text) {
  const std::string temporary_name = std::string(name) + ".partial";
  // Creating and renaming need rights on the directory, not on an existing file.
  if (!is_directory(name) && !is_directory(temporary_name.c_str()) && access(".", W_OK | X_OK) == 0)
    return 0;
  printf("%s%s\n", creation_text, name);
  return 1;
}

int output_file::check_renamable() const {
  // A file that was not completed gives 0 here; rename_into_place() refuses it.
  if (!completed || !is_directory(file_name)) return 0;
  printf("%s%s\n", creation_message, file_name);
  return 1;
}

void output_file::write_buffer() {
  const char* next = buffer.get();
  std::size_t left = used;
  used = 0;
  // Counted before writing, so after a failed write the checksum covers bytes that may not be in
  // the file.
  written.add(next, left);
  if (copying) copied.append(next, left);
  // write may take only part of the bytes, so the rest is offered again.
  while (left > 0 && !write_failed) {
    const ssize_t count = write(descriptor, next, left);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      write_failed = true;
      break;
    }
    next = next + count;
    left = left - static_cast<std::size_t>(count);
  }
}

void output_file::write_line(const char* first_field, double second) {
  if (descriptor < 0) return;
  if (used + line_size > buffer_size) write_buffer();
  char* line = buffer.get() + used;
  std::memcpy(line, first_field, table_field_width);
  format_table_field(line + table_field_width, second);
  line[2 * table_field_width] = '\n';
  used = used + line_size;
}

void output_file::write_line(double first, double second) {
  if (descriptor < 0) return;
  char field[table_field_width];
  format_table_field(field, first);
  write_line(field, second);
}

void output_file::write_text(const char* text, std::size_t size) {
  if (descriptor < 0) return;
  // With an empty buffer, 70000 bytes go as 65536, a flush, then 4464.
  for (std::size_t from = 0; from < size;) {
    if (used == buffer_size) write_buffer();
    const std::size_t piece = std::min(size - from, buffer_size - used);
    std::memcpy(buffer.get() + used, text + from, piece);
    used = used + piece;
    from = from + piece;
  }
}

int output_file::complete() {
  if (descriptor < 0) return 1;
  write_buffer();
  // close can report an earlier write's error, so success is decided only after it.
  if (close(descriptor) != 0) write_failed = true;
  descriptor = -1;
  if (write_failed) printf("error of writing file %s\n", file_name);
  completed = !write_failed;
  return completed ? 0 : 1;
}

int output_file::rename_into_place() {
  if (!completed) return 1;
  // Cleared before the attempt, so a second call returns 1 whatever the first gave.
  completed = false;
  if (rename(temporary.c_str(), file_name) != 0) {
    printf("%s%s\n", creation_message, file_name);
    return 1;
  }
  return 0;
}

int output_file::publish() {
  if (complete() != 0) return 1;
  return rename_into_place();
}

void output_file::discard() {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
  completed = false;
  (void)unlink(temporary.c_str());
}
