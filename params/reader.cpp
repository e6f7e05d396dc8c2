#include "params/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>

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
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) *file = fdopen(descriptor, "rb");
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

int read_parameter_file(const char* name, void (*read_values)(FILE*)) {
  FILE* file;
  if (open_input_file(name, &file)) return 1;
  read_values(file);
  fclose(file);
  return 0;
}

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }
