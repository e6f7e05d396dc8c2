/* The free-electron fraction at z = 1100 of the Planck 2018 cosmology,
 * computed by the kelvarn library: the few lines a Boltzmann code needs to
 * take its recombination history from kelvarn.
 *
 * Build against a kelvarn installed under PREFIX (cmake --install build
 * --prefix PREFIX; README.md beside this file tells more, and how with CMake):
 *     export PKG_CONFIG_PATH=PREFIX/lib/pkgconfig
 *     cc x_e_at_1100.c $(pkg-config --cflags --libs kelvarn) -Wl,-rpath,$(pkg-config --variable=libdir kelvarn) -o x_e_at_1100
 * The rpath lets the program find libkelvarn.so.1 under PREFIX when it runs.
 */
#include <kelvarn/kelvarn.h>
#include <stdio.h>

int main(void) {
  kelvarn_parameters parameters;
  /* The accurate setting (calibrated hydrogen, integrated matter temperature),
   * z from 8000 down to 1e-3; kelvarn_parameters_planck2018_standard gives the
   * standard model of the bundled example instead. */
  kelvarn_parameters_planck2018(&parameters);
  /* Change what your cosmology needs, e.g. parameters.H0 = 70; */

  kelvarn_history* history = NULL;
  kelvarn_code status = kelvarn_run(&parameters, NULL, &history);
  if (status != KELVARN_OK) {
    /* The messages say why: a parameter refused (and which), no step, ... */
    size_t i;
    for (i = 0; i < kelvarn_history_message_count(history); ++i)
      fprintf(stderr, "%s", kelvarn_history_message(history, i).text);
    if (status == KELVARN_OUT_OF_MEMORY) fprintf(stderr, "out of memory\n");
    kelvarn_history_free(history);
    return 1;
  }

  /* The whole history: kelvarn_history_length(history) steps, z descending. */
  const double* z = kelvarn_history_column(history, KELVARN_Z);
  const double* x_e = kelvarn_history_column(history, KELVARN_X_E);
  size_t n = kelvarn_history_length(history);
  printf("kelvarn %s: %zu steps from z = %g to %g\n", kelvarn_version(), n, z[0], z[n - 1]);
  printf("first step: z = %.8g, x_e = %.8g\n", z[0], x_e[0]);

  /* Or a value at any redshift, linear in ln(1+z) between the steps. */
  printf("x_e(z = 1100) = %.17g\n", kelvarn_history_value_at(history, KELVARN_X_E, 1100));

  kelvarn_history_free(history);
  return 0;
}
