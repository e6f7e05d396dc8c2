#include "program/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <memory>

int descriptor_shift(FILE* file, char stop_signal) {
  // The last character read stays in place when a read meets the end of the
  // file, so a file that ends before the stop character runs the scan on to
  // its limit.
  int last = 0;
  int count = 0;
  for (;;) {
    const int read = getc(file);
    if (read != EOF) last = read;
    ++count;
    if (last == static_cast<unsigned char>(stop_signal)) break;
    if (count == descriptor_shift_limit) break;
  }
  if (count == descriptor_shift_limit) {
    printf("file reading message: stop_signal '%c'is lost\n", stop_signal);
    return 1;
  }
  return 0;
}

int open_input_file(const char* name, FILE** file) {
  // Opened without blocking, so that a FIFO (or a device) under the name
  // cannot hold the run up, and read only when it is a regular file.
  *file = nullptr;
  const int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor >= 0) {
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
      *file = fdopen(descriptor, "rb");
    if (!*file) close(descriptor);
  }
  if (*file) return 0;
  printf("error of opening file %s\n", name);
  return 1;
}

void read_real_entry(FILE* file, double* value) {
  descriptor_shift(file, '=');
  if (fscanf(file, "%lg\n", value) != 1) return;  // unconvertible: the value stays
}

void read_integer_entry(FILE* file, int* value) {
  descriptor_shift(file, '=');
  // Converted as a long, so that a number beyond the range of an int keeps
  // its sign (it becomes the nearest int) instead of wrapping around, which
  // would let e.g. -4294967295 pass as 1.
  long number;
  if (fscanf(file, "%ld\n", &number) != 1) return;
  *value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
}

void read_last_real_entry(FILE* file, double* value) {
  descriptor_shift(file, '=');
  if (fscanf(file, "%lg", value) != 1) return;
}

void read_optional_real_entry(FILE* file, double* value) {
  for (int count = 0;; ++count) {
    const int read = getc(file);
    if (read == EOF) return;  // no more entries: the value stays
    if (read == '=') break;
    if (count + 1 == descriptor_shift_limit) {
      printf("file reading message: stop_signal '%c'is lost\n", '=');
      return;
    }
  }
  if (fscanf(file, "%lg\n", value) != 1) return;
}

namespace {

std::vector<input_file> inputs;

// Size and checksum of the whole file open at `descriptor`, read from its
// start with pread (the stream's own position is left alone).
input_file checksum_of(const char* name, int descriptor) {
  input_file input;
  input.name = name;
  constexpr std::size_t piece = 1 << 16;                                   // bytes
  const std::unique_ptr<unsigned char[]> bytes(new unsigned char[piece]);  // not cleared: read into
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(descriptor, bytes.get(), piece, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    input.checksum.add(bytes.get(), static_cast<std::size_t>(got));
    offset = offset + got;
  }
  return input;
}

}  // namespace

int read_parameter_file(const char* name, void (*read_values)(FILE*, kelvarn::Parameters&),
                        kelvarn::Parameters& parameters) {
  FILE* file;
  if (open_input_file(name, &file)) return 1;
  read_values(file, parameters);
  inputs.push_back(checksum_of(name, fileno(file)));
  fclose(file);
  return 0;
}

void record_input(const char* name, const void* bytes, std::size_t size) {
  input_file input;
  input.name = name;
  input.checksum.add(bytes, size);
  inputs.push_back(input);
}

const std::vector<input_file>& inputs_read() { return inputs; }

void reset_inputs_read() { inputs.clear(); }
