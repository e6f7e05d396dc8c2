#include "program/tables.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "program/reader.h"

namespace {

constexpr const char* table_creation_message = "error of creation of file ";

// The species tables' names, in chain order.
constexpr const char* species_file_names[] = {"HydI.dat", "HydII.dat", "HeI.dat", "HeII.dat",
                                              "HeIII.dat"};
constexpr int species_count = 5;

// Appends the line "<kind> <name> <size> <crc>\n" of the manifest to
// `text`: the size in decimal, the CRC-32 as eight lowercase hexadecimal
// digits (printf's " %llu %08x\n", without printf).
void append_manifest_line(std::string& text, const char* kind, const char* name,
                          const file_checksum& checksum) {
  // " ", at most 20 decimal digits, " ", 8 hexadecimal digits, "\n".
  char numbers[32];
  char* const end = numbers + sizeof numbers;
  char* out = end;
  *--out = '\n';
  for (int k = 0; k < 8; ++k) *--out = "0123456789abcdef"[(checksum.crc >> (4 * k)) & 0xfu];
  *--out = ' ';
  std::uint64_t size = checksum.size;
  do {
    *--out = static_cast<char>('0' + size % 10);
    size = size / 10;
  } while (size != 0);
  *--out = ' ';
  text.append(kind).append(" ", 1).append(name).append(out, static_cast<std::size_t>(end - out));
}

}  // namespace

void (*before_rename_hook)(const char* name) = nullptr;
void (*after_first_pass_hook)() = nullptr;

std::array<output_file*, 8> run_tables::run_files() {
  return {&species_tables[0], &species_tables[1], &species_tables[2], &species_tables[3],
          &species_tables[4], &electron_table,    &T_matter_table,    &overheating};
}

int run_tables::create() {
  // Every file is checked before any is created: creating one removes the
  // temporary a killed run left under its name, which a refused run must
  // leave in place.
  int status = 0;
  for (int index = 0; index < species_count; ++index)
    if (output_file::check_creatable(species_file_names[index], table_creation_message)) status = 1;
  if (output_file::check_creatable("el.dat", table_creation_message)) status = 1;
  if (output_file::check_creatable(T_matter_file_name, table_creation_message)) status = 1;
  if (output_file::check_creatable(overheating_file_name, overheating_creation_message)) status = 1;
  if (output_file::check_creatable(manifest_file_name, table_creation_message)) status = 1;
  if (status != 0) return 1;
  for (int index = 0; index < species_count; ++index)
    if (species_tables[index].create(species_file_names[index], table_creation_message)) status = 1;
  if (electron_table.create("el.dat", table_creation_message)) status = 1;
  if (T_matter_table.create(T_matter_file_name, table_creation_message)) status = 1;
  if (overheating.create(overheating_file_name, overheating_creation_message)) status = 1;
  if (manifest.create(manifest_file_name, table_creation_message)) status = 1;
  if (status != 0) {
    for (output_file* file : run_files()) file->discard();
    manifest.discard();
    return 1;
  }
  return 0;
}

int run_tables::complete_overheating_table() { return overheating.complete(); }

// The formatting of the fields is compiled into the lines' writing
// (flatten): about a tenth fewer instructions for the tables.
[[gnu::flatten]] void run_tables::write_lines(const kelvarn::History& history, std::size_t from,
                                              std::size_t to) {
  const double* const species[species_count] = {history.HydI.data(), history.HydII.data(),
                                                history.HeI.data(), history.HeII.data(),
                                                history.HeIII.data()};
  const double *const z = history.z.data(), *const el = history.el.data(),
                      *const T_matter = history.T_matter.data();
  for (std::size_t k = from; k < to; ++k) {
    // The redshift field is the same on every table's line.
    char z_field[table_field_width];
    format_table_field(z_field, z[k]);
    electron_table.write_line(z_field, el[k]);
    for (int index = 0; index < species_count; ++index)
      species_tables[index].write_line(z_field, species[index][k]);
    T_matter_table.write_line(z_field, T_matter[k]);
  }
}

void run_tables::write_overheating(const std::string& bytes, std::size_t from, std::size_t to) {
  overheating.write_text(bytes.data() + from, to - from);
}

int run_tables::complete_tables() {
  int status = 0;
  if (T_matter_table.complete()) status = 1;
  if (electron_table.complete()) status = 1;
  for (int index = species_count - 1; index >= 0; --index)
    if (species_tables[index].complete()) status = 1;
  // Completed at the end of the first pass, unless the run ended in it.
  if (overheating.is_open() && overheating.complete()) status = 1;
  return status;
}

int run_tables::write_manifest() {
  std::string text;
  text.reserve(1024);
  text.append("kelvarn manifest 1\nversion " KELVARN_VERSION "\n");
  for (const input_file& input : inputs_read())
    append_manifest_line(text, "input", input.name.c_str(), input.checksum);
  for (const output_file* file : run_files())
    append_manifest_line(text, "table", file->name(), file->checksum());
  text.append("end\n");
  manifest.write_text(text);
  return manifest.complete();
}

void run_tables::discard_manifest() { manifest.discard(); }

int run_tables::publish_tables() {
  // A directory put under a name during the march would stop its rename
  // after the manifest's: found first, and then nothing is renamed.
  int blocked = manifest.check_renamable();
  for (output_file* file : run_files())
    if (file->check_renamable()) blocked = 1;
  if (blocked) return 2;
  if (before_rename_hook) before_rename_hook(manifest_file_name);
  if (manifest.rename_into_place() != 0) return 1;
  int status = 0;
  for (output_file* file : {&T_matter_table, &electron_table}) {
    if (before_rename_hook) before_rename_hook(file->name());
    if (file->rename_into_place()) status = 1;
  }
  for (int index = species_count - 1; index >= 0; --index) {
    if (before_rename_hook) before_rename_hook(species_tables[index].name());
    if (species_tables[index].rename_into_place()) status = 1;
  }
  if (before_rename_hook) before_rename_hook(overheating.name());
  if (overheating.rename_into_place()) status = 1;
  return status;
}
