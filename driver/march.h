// The march down in redshift and its per-step convergence loop. The state
// it advances (z, z_, the matter temperatures) is in params/march_state.h.
#ifndef KELVARN_DRIVER_MARCH_H
#define KELVARN_DRIVER_MARCH_H

// Iterations after which a step is left unconverged.
constexpr int max_iterations_per_step = 1000;

// One pass of the march. Pass 0 writes "Hyd_Rad_Overheat.dat" and puts it
// under its name at the end of the pass (overheating_table_complete says
// whether that succeeded); a later pass loads it only when it did. The last
// pass writes the table lines. Returns 0, or 1 when the abundances stopped
// being finite (message printed; the run must end).
int Iteration_of_Process(int pass, int number_of_passes);
int Set_Initial_Conditions(double z0);
int Set_redshifts(double l);
void set_xi();
void save_iter();
void save_step();
void Init_matrix();
double norm();

#endif
