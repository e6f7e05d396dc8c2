// A probe for the compiler: each numbered case writes the run's set-up
// through what the physics of a layer receives, and must not compile; with
// no case chosen the probe must compile, so that a refusal is the compiler's
// verdict on the write and not on the probe. Compiled (never linked) by
// check_setup_read_only.cmake.
#include "driver/run_context.h"

#ifndef PROBE
#define PROBE 0
#endif

// What a function of the network layer reaches: its own layer and those
// below it.
void network_physics(network_layer& network) {
  (void)network.setup.omega_b;  // reading is allowed
#if PROBE == 1
  network.setup.omega_b = 0;  // the background
#elif PROBE == 2
  network.setup.A_2s1sHydI = 0;  // the level data
#elif PROBE == 3
  network.setup.physics_options.hydrogen = hydrogen_model::calibrated;  // the options
#elif PROBE == 4
  network.setup.HydI_atomic_data();  // a writer of the level data
#elif PROBE == 5
  run_setup& writable = network.setup;  // a writable view of it
  (void)writable;
#endif
}

// What a function of transfer/ is given, e.g. the removal of He I line
// photons by hydrogen (transfer/helium_line_escape.h): the set-up, by const
// reference.
void transfer_physics(const run_setup& setup) {
  (void)setup.omega_b;
#if PROBE == 8
  setup.omega_b = 0;  // the background
#elif PROBE == 9
  setup.HeI_atomic_data();       // a writer of the level data
#endif
}

// What the march (driver/) owns: the run's whole context.
void march(run_context& run) {
  run.T_matter_var = 0;  // its state is its own to write
#if PROBE == 6
  run.setup.step_ln_1_plus_z = -1;  // the control of the run
#elif PROBE == 7
  run.setup.F_H = 2;             // the hydrogen fudge factor
#endif
}
