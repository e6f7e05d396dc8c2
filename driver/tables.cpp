#include "driver/tables.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atomic/rate_coefficients.h"
#include "driver/output_file.h"
#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/overheating_table.h"
#include "params/reader.h"
#include "params/run_control.h"
#include "plasma/components.h"
#include "transfer/overheating.h"

namespace {

constexpr const char* table_creation_message = "error of creation of file ";

// The table of each species record, by its index; the electron table; the
// matter-temperature table; the overheating table; the manifest.
output_file species_tables[n_species];
output_file electron_table;
output_file T_matter_table;
output_file overheating;
output_file manifest;
// A later pass reads the overheating table back.
bool overheating_read_back = false;

// Every file of the run but the manifest, in the order the manifest lists
// them (the order of creation).
std::vector<output_file*> run_files() {
  std::vector<output_file*> files;
  for (comp_of_plasm* r = first_comp; r; r = r->next) files.push_back(&species_tables[r->index]);
  files.push_back(&electron_table);
  files.push_back(&T_matter_table);
  files.push_back(&overheating);
  return files;
}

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

int create_tables(bool keep_overheating_lines) {
  int status = 0;
  for (comp_of_plasm* r = first_comp; r; r = r->next)
    if (species_tables[r->index].create(r->file_name, table_creation_message)) status = 1;
  if (electron_table.create(El.file_name, table_creation_message)) status = 1;
  if (T_matter_table.create(T_matter_file_name, table_creation_message)) status = 1;
  if (overheating.create(overheating_file_name, overheating_creation_message)) status = 1;
  if (manifest.create(manifest_file_name, table_creation_message)) status = 1;
  if (status != 0) {
    for (output_file* file : run_files()) file->discard();
    manifest.discard();
    return 1;
  }
  overheating_read_back = keep_overheating_lines;
  if (keep_overheating_lines) overheating.keep_copy();
  return 0;
}

output_file& overheating_table() { return overheating; }

int complete_overheating_table() {
  if (overheating.complete() != 0) return 1;
  if (overheating_read_back) Init_HydRO_from_text(overheating.copy());
  return 0;
}

// The formatting of the fields is compiled into the lines' writing
// (flatten): about a tenth fewer instructions for the tables.
[[gnu::flatten]] void streams_out_data(int j) {
  if (j % number_of_info_points != 0) return;
  // The redshift field is the same on every table's line.
  char z_field[table_field_width];
  format_table_field(z_field, z);
  // Free electrons per hydrogen nucleus, times the Lorentzian perturbation.
  const double perturbation = Hydrogen_fudge_fun(z) + 1;
  electron_table.write_line(z_field, perturbation * ((N0_e * El.x) / N0_H));
  for (const comp_of_plasm* r : species_in_chain_order)
    species_tables[r->index].write_line(z_field, r->x);
  T_matter_table.write_line(z_field, T_matter_var);
}

int complete_tables() {
  int status = 0;
  if (T_matter_table.complete()) status = 1;
  if (electron_table.complete()) status = 1;
  for (int index = n_species - 1; index >= 0; --index)
    if (species_tables[index].complete()) status = 1;
  // Completed at the end of the first pass, unless the run ended in it.
  if (overheating.is_open() && overheating.complete()) status = 1;
  return status;
}

int write_manifest() {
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

void discard_manifest() { manifest.discard(); }

int publish_tables() {
  if (before_rename_hook) before_rename_hook(manifest_file_name);
  if (manifest.rename_into_place() != 0) return 1;
  int status = 0;
  for (output_file* file : {&T_matter_table, &electron_table}) {
    if (before_rename_hook) before_rename_hook(file->name());
    if (file->rename_into_place()) status = 1;
  }
  for (int index = n_species - 1; index >= 0; --index) {
    if (before_rename_hook) before_rename_hook(species_tables[index].name());
    if (species_tables[index].rename_into_place()) status = 1;
  }
  if (before_rename_hook) before_rename_hook(overheating.name());
  if (overheating.rename_into_place()) status = 1;
  return status;
}

void Out_of_Hydrogen_radiation_overheating_ln(output_file& table, const sobolev_line& lyman_alpha) {
  if (z <= overheating_z_max) {
    const double ln_overheating = std::log(
        Hydrogen_radiation_overheating(z, lyman_alpha, recomb_HydII_var, ion_HydI_var));
    // A line with a non-finite logarithm would cut the table short when it is
    // read back; it is left out, and the interpolation bridges the gap.
    if (std::isfinite(ln_overheating)) table.write_line(z, ln_overheating);
  }
}
