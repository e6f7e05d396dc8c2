// Output files that appear whole, and the "%-20.8g" fields of their lines.
//
// Every table of a run is written under a temporary name in the run directory
// ("<name>.partial") and renamed to its own name once it is complete, so that
// the name never shows a file cut short by a killed run, and whatever sits
// under the name (an earlier table, a symbolic link, a FIFO) is replaced
// rather than written through or waited on. The lines go through a buffer of
// the file's own and reach the file with plain write calls; the size and
// CRC-32 of the bytes are taken as they go out, for the run's manifest.
#ifndef KELVARN_PROGRAM_OUTPUT_FILE_H
#define KELVARN_PROGRAM_OUTPUT_FILE_H

#include <cstddef>
#include <memory>
#include <string>

#include "driver/table_field.h"
#include "program/checksum.h"

class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Starts the file `name` (its own name in the current directory): removes
  // a temporary of that name left by a killed run, then creates the
  // temporary afresh (never through a link). 0 when created; 1 when it
  // cannot be, or when a directory sits under `name` (no file could ever be
  // put there), after printing `creation_message`, `name` and "\n" (for
  // example "error of creation of file "); the file then takes no lines and
  // no temporary of it is left. Both texts must outlive the file.
  int create(const char* name, const char* creation_message);

  // Whether create(name, ...) can succeed, found without changing anything:
  // 1 (after printing `creation_message`, `name` and "\n") when a directory
  // sits under `name` or under its temporary's name, or the current
  // directory is not writable; else 0. A run checks every file this way
  // before it creates any, so that a refused run removes nothing, not even
  // the temporaries a killed run left.
  static int check_creatable(const char* name, const char* creation_message);

  // Whether the completed temporary can be renamed to the file's name now:
  // 1 (after printing the creation message) when a directory has been put
  // under the name since create(); else 0. Changes nothing.
  int check_renamable() const;

  // True between a successful create() and complete() or discard().
  bool is_open() const { return descriptor >= 0; }

  // Keeps a copy of every byte written from now on (copy()).
  void keep_copy() { copying = true; }
  const std::string& copy() const { return copied; }

  // Appends one line: the first field already formatted (table_field_width
  // characters, as format_table_field gives them), the second formatted
  // here, then "\n". Nothing happens when the file is not open.
  void write_line(const char* first_field, double second);
  // The same with both fields formatted here.
  void write_line(double first, double second);
  // Appends `text` as it is.
  void write_text(const std::string& text) { write_text(text.data(), text.size()); }
  // The `size` bytes at `text` as they are.
  void write_text(const char* text, std::size_t size);

  // Writes out the buffer and closes the temporary. A write or close that
  // failed prints "error of writing file <name>\n". 0 when the file was
  // created and written completely; 1 otherwise, also for a file never
  // created (whose failure create() reported) or already completed.
  int complete();

  // Renames the completed temporary to the file's own name. When that fails
  // (a directory put under the name since), prints the creation message
  // and leaves the temporary in place; returns 1. 0 when renamed.
  int rename_into_place();

  // complete(), then rename_into_place() when the file was written
  // completely; a file that was not stays under its temporary name.
  int publish();

  // Closes the temporary, if open, and removes it.
  void discard();

  const char* name() const { return file_name; }
  const std::string& temporary_name() const { return temporary; }
  // Size and CRC-32 of the bytes written so far.
  const file_checksum& checksum() const { return written; }

 private:
  static constexpr std::size_t buffer_size = 1 << 16;  // bytes
  static constexpr std::size_t line_size = 2 * table_field_width + 1;

  const char* file_name = nullptr;         // the file's own name
  const char* creation_message = nullptr;  // text before the name when creation fails
  std::string temporary;                   // "<name>.partial"
  int descriptor = -1;                     // of the temporary, -1 when not open
  bool write_failed = false;               // a write did not go through; later lines are dropped
  bool completed = false;                  // complete() found every byte written
  file_checksum written;                   // of the bytes handed to the file
  bool copying = false;                    // keep_copy() was called
  std::string copied;                      // the bytes handed to the file, when copying
  std::unique_ptr<char[]> buffer;          // lines not yet written, buffer_size bytes
  std::size_t used = 0;                    // bytes of them

  void write_buffer();
};

#endif
