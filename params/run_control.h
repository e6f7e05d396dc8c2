// Run range, output interval, number of passes and fudge factors: the
// entries of "redshifts.in", "fine_effects.in" and "fudge_factors.in" as
// the march uses them.
#ifndef KELVARN_PARAMS_RUN_CONTROL_H
#define KELVARN_PARAMS_RUN_CONTROL_H

// The control of a run: set once from its parameters (run_parameters),
// read only afterwards.
struct run_control_data {
  // "redshifts.in"
  double z_begin = 0;             // redshift at which each pass starts
  double z_end = 0;               // redshift at which each pass ends
  double step_ln_1_plus_z = 0;    // step of the march in ln(1+z): -D_ln_1_plus_z, negative
                                  // since the march goes down in redshift
  double norm_var = 0;            // convergence norm of the per-step iteration
  int number_of_info_points = 1;  // a history line every this many steps

  // "fine_effects.in"
  int Number_of_levels_for_Resonant_Feedback =
      0;                         // highest hydrogen level in the feedback; 1 = none
  int Number_of_Iterations = 1;  // passes of the march: 1, or 2 with feedback

  // "fudge_factors.in"
  double F_H = 1.0;                 // fudge factor of the hydrogen rates (one <= 0 taken as 1)
  double A_perturbation_H = 0;      // height of the Lorentzian perturbation of the electron table
  double z_perturbation = 0;        // its centre in redshift
  double Delta_z_perturbation = 0;  // its half width in redshift
};

#endif
