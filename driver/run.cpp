#include "driver/run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "atomic/level_data.h"
#include "driver/march.h"
#include "driver/progress.h"
#include "driver/tables.h"
#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "params/constants.h"
#include "params/cosmology.h"
#include "params/march_state.h"
#include "params/overheating_table.h"
#include "params/physics_options.h"
#include "params/run_control.h"
#include "plasma/components.h"
#include "plasma/energy_injection.h"
#include "plasma/matter_temperature.h"
#include "transfer/feedback.h"

namespace {

// Takes an exclusive lock on the current directory itself (no lock file),
// held until the process ends. 1 when another process holds it, after
// printing "another run is using this directory\n"; on a file system that
// offers no such lock the run goes on unlocked (0).
int lock_run_directory() {
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  if (flock(directory, LOCK_EX | LOCK_NB) == 0) return 0;  // kept open: the lock lives with it
  const bool held_elsewhere = errno == EWOULDBLOCK;
  close(directory);
  if (!held_elsewhere) return 0;
  printf("another run is using this directory\n");
  return 1;
}

// Reads the five parameter files in their fixed order; the first that is
// missing or rejected ends the start-up (its reader has printed why).
int read_parameters() {
  if (init_redshift_range()) return 1;
  if (init_fine_effects()) return 1;
  if (init_fund_const()) return 1;
  if (init_fudge_factors()) return 1;
  init_general_assist_const();
  if (init_cosmological_const()) return 1;
  // The optional physics options, after the five.
  if (init_physics_options()) return 1;
  return 0;
}

}  // namespace

void reset_run_state() {
  reset_constants();
  reset_cosmology();
  reset_run_control();
  reset_march_state();
  reset_overheating_table();
  reset_species();
  reset_matter_temperature();
  reset_physics_options();
  reset_energy_injection();
  reset_feedback();
  reset_reaction_rates();
  reset_rate_matrices();
  reset_march();
  overheating_table_complete = false;
}

int run_kelvarn() {
  reset_run_state();
  // A write beyond the file-size limit then fails (EFBIG) and is reported
  // like any failed write, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
  if (lock_run_directory()) return 1;
  // Nothing is written before the parameters are read and checked.
  if (read_parameters() != 0 || check_march_has_steps() != 0) return 1;
  HeII_atomic_data();
  HeI_atomic_data();
  HydI_atomic_data();
  Set_pointers();
  int status = create_tables();
  progress_start(Number_of_Iterations);
  for (int pass = 0; pass <= Number_of_Iterations - 1; ++pass) {
    if (Iteration_of_Process(pass, Number_of_Iterations) != 0) {
      status = 1;
      break;
    }
  }
  progress_clear();
  // The second pass of a feedback run had no overheating table of its own.
  if (Number_of_Iterations > 1 && !overheating_table_complete) status = 1;
  if (publish_tables()) status = 1;
  return status;
}
