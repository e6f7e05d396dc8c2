// background_values: the cosmological background of the parameter files in
// the current directory, as the program computes it, for the Python front's
// tests to compare with.
//
// Usage: background_values Z...
// "fund.in" and "cosm_p.in" are read and checked by the program's own
// readers. Prints, with "%.17g" (enough digits to give back every double
// exactly):
//   one line "name value" for each derived constant of the background;
//   then one line "z H(z) N_e_tot(z) N_nuclear(z) T_br(z)" for each Z given.
// Exit status 0, or 1 when a file is missing or refused (after its message),
// 2 for a Z that is not a number.
#include <cstdio>
#include <cstdlib>

#include "params/constants.h"
#include "params/cosmology.h"

int main(int argc, char** argv) {
  if (init_fund_const()) return 1;
  init_general_assist_const();
  if (init_cosmological_const()) return 1;
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"H0", H0},
      {"omega_gamma", omega_gamma},
      {"omega_nu_rel", omega_nu_rel},
      {"omega_k", omega_k},
      {"N0_H", N0_H},
      {"N0_e", N0_e},
      {"N0_nuclear", N0_nuclear},
      {"sigma_t", sigma_t},
      {"c", c},
  };
  for (const auto& constant : constants) printf("%s %.17g\n", constant.name, constant.value);
  for (int i = 1; i < argc; ++i) {
    char* end;
    const double z = std::strtod(argv[i], &end);
    if (end == argv[i] || *end != '\0') {
      fprintf(stderr, "background_values: %s is not a redshift\n", argv[i]);
      return 2;
    }
    printf("%.17g %.17g %.17g %.17g %.17g\n", z, H(z), N_e_tot(z), N_nuclear(z), T_br(z));
  }
  return 0;
}
