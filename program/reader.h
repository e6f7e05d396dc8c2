// Common reader of the parameter files.
//
// Every parameter file is a sequence of entries "label = number"; the label is
// free text for the human reader and is skipped, the values are positional.
#ifndef KELVARN_PROGRAM_READER_H
#define KELVARN_PROGRAM_READER_H

#include <cstdio>
#include <string>
#include <vector>

#include "kelvarn/kelvarn.hpp"
#include "params/validation.h"
#include "program/checksum.h"

// Characters one label scan may consume before it gives up.
constexpr int descriptor_shift_limit = 1001;

// Skips characters of `file` up to and including the first `stop_signal`,
// reading at most descriptor_shift_limit characters. Returns 1 (after printing
// "file reading message: stop_signal '<c>'is lost\n") when the limit was
// reached, else 0.
int descriptor_shift(FILE* file, char stop_signal);

// Opens `name` read-only in binary mode, without waiting on it, into
// *file. 0 when opened; 1 for a missing file or a path that is not a
// regular file (a FIFO, a directory, a device), after printing "error of
// opening file <name>\n" (*file is then nullptr).
int open_input_file(const char* name, FILE** file);

// One entry: label scan to '=' followed by the value conversion. A value that
// cannot be converted leaves the variable unchanged.
void read_real_entry(FILE* file, double* value);       // "%lg\n"
void read_integer_entry(FILE* file, int* value);       // "%d\n"; beyond an int: the nearest int
void read_last_real_entry(FILE* file, double* value);  // "%lg"
// "%lg\n" when the file holds another '=' before its end; at its end the
// value stays, and nothing is printed (an entry older files do not have).
void read_optional_real_entry(FILE* file, double* value);

// Opens `name`, hands it to `read_values` with `parameters`, records the
// file's size and checksum (inputs_read) and closes it. Returns 0 when the
// file was read, 1 when it could not be opened (message printed).
int read_parameter_file(const char* name, void (*read_values)(FILE*, kelvarn::Parameters&),
                        kelvarn::Parameters& parameters);

// A parameter file as a run read it: its name, and the size and CRC-32 of
// all its bytes, taken through the descriptor the values were read from
// (never by opening the name again), so that they describe the file the
// run used even when another file has since been put under its name.
struct input_file {
  std::string name;
  file_checksum checksum;
};

// Every parameter file read since the last reset_inputs_read, in reading
// order: the run's inputs as its manifest lists them.
const std::vector<input_file>& inputs_read();

// Records an input the run read whole into memory (`size` bytes at `bytes`),
// such as the optional physics options, after the parameter files.
void record_input(const char* name, const void* bytes, std::size_t size);

// Forgets the files read, as at program start.
void reset_inputs_read();

#endif
