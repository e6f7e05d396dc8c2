#include "driver/run.h"

#include <csignal>
#include <cstdio>

#include "atomic/level_data.h"
#include "driver/march.h"
#include "driver/tables.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "plasma/components.h"

namespace {

// Reads the five parameter files in their fixed order; the first that is
// missing or rejected ends the start-up (its reader has printed why).
int read_parameters() {
  if (init_redshift_range()) return 1;
  if (init_fine_effects()) return 1;
  if (init_fund_const()) return 1;
  if (init_fudge_factors()) return 1;
  init_general_assist_const();
  if (init_cosmological_const()) return 1;
  return 0;
}

}  // namespace

int run_kelvarn() {
  // A write beyond the file-size limit then fails (EFBIG) and is reported
  // like any failed write, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
  create_T_matter_table();
  // A range without a step is refused after all five files were read.
  int status = read_parameters() != 0 || check_march_has_steps() != 0 ? 1 : 0;
  if (status == 0) {
    HeII_atomic_data();
    HeI_atomic_data();
    HydI_atomic_data();
    Set_pointers();
    for (int pass = 0; pass <= Number_of_Iterations - 1; ++pass) {
      if (Iteration_of_Process(pass, Number_of_Iterations) != 0) {
        status = 1;
        break;
      }
    }
  }
  if (!close_tables()) status = 1;
  return status;
}
