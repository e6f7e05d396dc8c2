// Output files that appear whole, and the "%-20.8g" fields of their lines.
//
// Every table of a run is written under a temporary name in the run directory
// ("<name>.partial") and renamed to its own name once it is complete, so that
// the name never shows a file cut short by a killed run, and whatever sits
// under the name (an earlier table, a symbolic link, a FIFO) is replaced
// rather than written through or waited on. The lines go through a buffer of
// the file's own and reach the file with plain write calls.
#ifndef KELVARN_DRIVER_OUTPUT_FILE_H
#define KELVARN_DRIVER_OUTPUT_FILE_H

#include <cstddef>
#include <memory>
#include <string>

// Characters of one field of a table line.
constexpr int table_field_width = 20;

// Writes `value` as printf's "%-20.8g" does (eight significant digits,
// fixed notation for decimal exponents -4 to 7, else exponential, trailing
// zeros removed, left-justified and padded with blanks) into the 20
// characters at `field`; no terminating NUL. The same characters as printf
// for every double, found without printf for all finite values but those
// within a millionth of a unit of a rounding tie or within one unit of a
// power of ten (for those, and for infinities and NaN, printf decides).
void format_table_field(char* field, double value);

class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Starts the file `name` (its own name in the current directory): removes
  // a temporary of that name left by a killed run, then creates the
  // temporary afresh (never through a link). 0 when created; 1 when it
  // cannot be, after printing `creation_message`, `name` and "\n" (for
  // example "error of creation of file "); the file then takes no lines.
  // Both texts must outlive the file.
  int create(const char* name, const char* creation_message);

  // True between a successful create() and publish().
  bool is_open() const { return descriptor >= 0; }

  // Appends one line: the first field already formatted (table_field_width
  // characters, as format_table_field gives them), the second formatted
  // here, then "\n". Nothing happens when the file is not open.
  void write_line(const char* first_field, double second);
  // The same with both fields formatted here.
  void write_line(double first, double second);

  // Writes out the buffer, closes the temporary and renames it to the
  // file's own name. A write or close that failed prints "error of writing
  // file <name>\n" (the lines that reached the file are kept and renamed
  // all the same); a rename that failed (a directory under the name)
  // prints the creation message and removes the temporary. 0 when the
  // file was created, written completely and renamed; 1 otherwise, also for
  // a file never created (whose failure create() reported).
  int publish();

 private:
  static constexpr std::size_t buffer_size = 1 << 16;  // bytes
  static constexpr std::size_t line_size = 2 * table_field_width + 1;

  const char* file_name = nullptr;         // the file's own name
  const char* creation_message = nullptr;  // text before the name when creation fails
  std::string temporary;         // "<name>.partial"
  int descriptor = -1;           // of the temporary, -1 when not open
  bool write_failed = false;     // a write did not go through; later lines are dropped
  std::unique_ptr<char[]> buffer;  // lines not yet written, buffer_size bytes
  std::size_t used = 0;            // bytes of them

  void write_buffer();
};

#endif
