#include "driver/tables.h"

#include "atomic/rate_coefficients.h"
#include "driver/march.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "plasma/components.h"

FILE* T_matter_stream = nullptr;

namespace {
constexpr const char* T_matter_file_name = "T_matter.dat";
}

void create_T_matter_table() { T_matter_stream = create_table(T_matter_file_name); }

void streams_out_data(int j) {
  if (j % number_of_info_points != 0) return;
  // Free electrons per hydrogen nucleus, times the Lorentzian perturbation.
  const double perturbation = Hydrogen_fudge_fun(z) + 1;
  write_table_line(El.stream, z, perturbation * ((N0_e * El.x) / N0_H));
  for (comp_of_plasm* r = first_comp; r; r = r->next) write_table_line(r->stream, z, r->x);
  write_table_line(T_matter_stream, z, T_matter_var);
}

bool close_tables() {
  bool complete = close_table(T_matter_stream, T_matter_file_name);
  complete = close_table(El.stream, El.file_name) && complete;
  comp_of_plasm* reverse_chain[] = {&HeIII, &HeII, &HeI, &HydII, &HydI};
  for (comp_of_plasm* r : reverse_chain) complete = close_table(r->stream, r->file_name) && complete;
  return complete;
}
