/*
 * Reads the range, step and norm of the march, the feedback levels and the fudge factors into
 * globals and checks them. Each init function reads its file through read_parameter_file and then
 * runs its check; both return 0 when accepted and 1 after a message. check_redshift_range also
 * turns the step negative, so it must run once per reading and before check_march_has_steps.
 */
#include "params/run_control.h"

#include <cmath>

#include "params/reader.h"

double z_begin = 0, z_end = 0, D_ln_1_plus_z = 0, norm_var = 0;
int number_of_info_points = 1;
int Number_of_levels_for_Resonant_Feedback = 0;
int Number_of_Iterations = 1;
double F_H = 1.0, A_perturbation_H = 0, z_perturbation = 0, Delta_z_perturbation = 0;

void read_redshift_values(FILE* file) {
  // The reader skips to the next '=' and ignores the name before it, so these calls must follow
  // the order of the entries in the file.
  read_real_entry(file, &z_begin);
  read_real_entry(file, &z_end);
  read_real_entry(file, &D_ln_1_plus_z);
  read_real_entry(file, &norm_var);
  read_integer_entry(file, &number_of_info_points);
}

namespace {

void report_unusable_step() {
  printf("absolute value of integration step and convergence norm should be positive and double\n");
}

}  // namespace

int check_redshift_range() {
  if (!positive_finite(z_begin) || !positive_finite(z_end) || z_end >= z_begin ||
      number_of_info_points <= 0) {
    printf("redshifts should be positive, double, and z_begin>=z_end\n");
    printf("number_of_info_points should be positive and integer");
    return 1;
  }
  // A step lost in the rounding of ln(1+z_begin), or one that needs more
  // steps than the march can count, would never end the march.
  const double ln_begin = std::log(1 + z_begin);
  // With z_begin = 8000, ln(1+z_begin) is about 8.99: a step of 1e-17 vanishes in the subtraction,
  // and a step of 1e-9 down to z_end = 1 needs over 8e9 steps. Both are refused; a step of 0 fails
  // the first test before the division.
  const bool step_ends_march =
      ln_begin - D_ln_1_plus_z < ln_begin &&
      (ln_begin - std::log(z_end + 1)) / D_ln_1_plus_z <= max_march_steps;
  if (!positive_finite(D_ln_1_plus_z) || !positive_finite(norm_var) || !step_ends_march) {
    report_unusable_step();
    return 1;
  }
  D_ln_1_plus_z = -D_ln_1_plus_z;  // the march goes down in redshift
  // The bounds 5000 and 7000 themselves pass.
  if (5000 < z_begin && z_begin < 7000) {
    printf("z_begin should be larger than 7000 (i.e. including HeIII->HeII recombination)\n");
    printf("or less than 5000 (i.e. excluding HeIII->HeII recombination)\n");
    return 1;
  }
  if (z_begin < 3000) {
    printf("z_begin should be larger than 3000 (i.e. exclusion of HeIII->HeII recombination is impossible)\n");
    return 1;
  }
  return 0;
}

int check_march_has_steps() {
  // The step is negative here. From z_begin = 8000 to z_end = 7999 ln(1+z) falls by about
  // 0.000125, so a step of 0.001 overshoots and is refused.
  if (std::log(1 + z_begin) + D_ln_1_plus_z >= std::log(z_end + 1)) return 0;
  report_unusable_step();
  return 1;
}

int init_redshift_range() {
  if (read_parameter_file("redshifts.in", read_redshift_values)) return 1;
  return check_redshift_range();
}

void read_fine_effects_values(FILE* file) {
  read_integer_entry(file, &Number_of_levels_for_Resonant_Feedback);
}

int check_fine_effects() {
  if (Number_of_levels_for_Resonant_Feedback <= 0) {
    printf("Number of levels for resonant feedback should be integer and positive");
    return 1;
  }
  if (Number_of_levels_for_Resonant_Feedback > 1) Number_of_Iterations = 2;
  return 0;
}

int init_fine_effects() {
  if (read_parameter_file("fine_effects.in", read_fine_effects_values)) return 1;
  return check_fine_effects();
}

void read_fudge_values(FILE* file) {
  read_real_entry(file, &F_H);
  read_real_entry(file, &A_perturbation_H);
  read_real_entry(file, &z_perturbation);
  read_real_entry(file, &Delta_z_perturbation);
}

int check_fudge_factors() {
  // The amplitude may have any sign, but must be a number: a NaN or infinite
  // amplitude would turn the whole electron table into garbage.
  if (!positive_finite(F_H) || !positive_finite(z_perturbation) ||
      !positive_finite(Delta_z_perturbation) || !std::isfinite(A_perturbation_H)) {
    printf("F_H should be positive and double");
    return 1;
  }
  return 0;
}

int init_fudge_factors() {
  if (read_parameter_file("fudge_factors.in", read_fudge_values)) return 1;
  return check_fudge_factors();
}

// Brings Number_of_Iterations back to 1 too, which check_fine_effects raises to 2 but does not
// lower.
void reset_run_control() {
  z_begin = z_end = D_ln_1_plus_z = norm_var = 0;
  number_of_info_points = 1;
  Number_of_levels_for_Resonant_Feedback = 0;
  Number_of_Iterations = 1;
  F_H = 1.0;
  A_perturbation_H = z_perturbation = Delta_z_perturbation = 0;
}
