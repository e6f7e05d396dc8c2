/*
 * Formats two-number lines into a memory buffer and drains it to a temporary file that takes its
 * final name at the end. The calls run create(), any number of write_line(), then publish(); a
 * non-negative descriptor marks the span between. A write error is only remembered in
 * write_failed, and publish() reports it.
 */
#include "driver/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr int significant_digits = 8;

}  // namespace

// The longest result, such as -1.2345678e-308, has 15 characters, so the field always ends in
// blanks that separate the columns.
void format_table_field(char* field, double value) {
  // to_chars gives the same digits as printf's %.8g, several times faster.
  char* end = std::to_chars(field, field + table_field_width, value, std::chars_format::general,
                            significant_digits).ptr;
  while (end < field + table_field_width) *end++ = ' ';
}

std::string temporary_name(const char* name) { return std::string(name) + ".partial"; }

bool output_file::create(const char* name, const char* creation_text) {
  file_name = name;
  creation_message = creation_text;
  temporary = temporary_name(name);
  // O_EXCL creates a new file and follows no link; the unlink before it
  // clears a temporary left by a killed run.
  (void)unlink(temporary.c_str());
  descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    printf("%s%s\n", creation_message, file_name);
    return false;
  }
  write_failed = false;
  used = 0;
  if (!buffer) buffer.reset(new char[buffer_size]);
  return true;
}

// Empties the buffer even on failure, so later lines still find room.
void output_file::write_buffer() {
  const char* next = buffer.get();
  std::size_t left = used;
  used = 0;
  while (left > 0 && !write_failed) {
    const ssize_t written = write(descriptor, next, left);
    if (written < 0 && errno == EINTR) continue;
    // Counting a zero return as failure keeps the loop from spinning.
    if (written <= 0) {
      write_failed = true;
      break;
    }
    next = next + written;
    left = left - static_cast<std::size_t>(written);
  }
}

void output_file::write_line(const char* first_field, double second) {
  if (descriptor < 0) return;
  // A line takes 41 bytes: 1598 lines fill 65518 of 65536, so the next one drains the buffer
  // first.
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

bool output_file::publish() {
  if (descriptor < 0) return false;
  write_buffer();
  // close() can report a delayed write error, so its result counts too.
  if (close(descriptor) != 0) write_failed = true;
  descriptor = -1;
  if (write_failed) printf("error of writing file %s\n", file_name);
  if (rename(temporary.c_str(), file_name) != 0) {
    printf("%s%s\n", creation_message, file_name);
    (void)unlink(temporary.c_str());
    return false;
  }
  return !write_failed;
}
