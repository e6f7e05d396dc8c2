#include "params/run_parameters.h"

run_parameters::run_parameters(const kelvarn::Parameters& p) {
  z_begin = p.z_begin;
  z_end = p.z_end;
  step_ln_1_plus_z = -p.D_ln_1_plus_z;  // the march goes down in redshift
  norm_var = p.norm;
  number_of_info_points = p.number_of_info_points;
  Number_of_levels_for_Resonant_Feedback = p.Number_of_levels_for_Resonant_Feedback;
  Number_of_Iterations = Number_of_levels_for_Resonant_Feedback > 1 ? 2 : 1;
  set_fundamental_constants(p);
  // A non-positive hydrogen fudge factor is taken as 1 (a NaN is left as it
  // is); the check of the parameters refuses both.
  F_H = p.F_H <= 0 ? 1.0 : p.F_H;
  A_perturbation_H = p.A_perturbation_H;
  z_perturbation = p.z_perturbation;
  Delta_z_perturbation = p.Delta_z_perturbation;
  set_cosmology(p);
  physics_options = p.options;
}

void run_parameters::set_fundamental_constants(const kelvarn::Parameters& p) {
  G = p.G;
  h = p.h;
  c = p.c;
  me = p.m_e;
  mp = p.m_p;
  e = p.e;
  kB = p.kB;
  init_general_assist_const();
}

void run_parameters::set_cosmology(const kelvarn::Parameters& p) {
  omega_m = p.omega_m;
  omega_lambda = p.omega_lambda;
  nu_number = p.nu_number;
  omega_b = p.omega_b;
  X_M = p.X_M;
  T0 = p.T0;
  derive_cosmological_const(p.H0);
  derive_background_extensions(p);
}
