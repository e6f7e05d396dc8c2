#include "driver/tables.h"

#include <cmath>

#include "atomic/rate_coefficients.h"
#include "driver/output_file.h"
#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/run_control.h"
#include "plasma/components.h"
#include "transfer/overheating.h"

namespace {

constexpr const char* table_creation_message = "error of creation of file ";

// The table of each species record, by its index; the electron table; the
// matter-temperature table.
output_file species_tables[n_species];
output_file electron_table;
output_file T_matter_table;

}  // namespace

bool overheating_table_complete = false;

int create_tables() {
  int status = 0;
  for (comp_of_plasm* r = first_comp; r; r = r->next)
    if (species_tables[r->index].create(r->file_name, table_creation_message)) status = 1;
  if (electron_table.create(El.file_name, table_creation_message)) status = 1;
  if (T_matter_table.create(T_matter_file_name, table_creation_message)) status = 1;
  return status;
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

int publish_tables() {
  int status = 0;
  if (T_matter_table.publish()) status = 1;
  if (electron_table.publish()) status = 1;
  for (int index = n_species - 1; index >= 0; --index)
    if (species_tables[index].publish()) status = 1;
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
