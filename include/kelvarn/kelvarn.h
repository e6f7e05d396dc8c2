/* kelvarn: the recombination history of hydrogen and helium, as a library.
 *
 * The C interface. Fill a kelvarn_parameters (kelvarn_parameters_planck2018
 * gives a complete set to start from), call kelvarn_run, read the columns of
 * the history it returns, free it. Nothing here touches a file, the current
 * directory, the standard streams, signals or the process: a run is a
 * function of its parameters, and runs on several threads at once give the
 * same bits as one at a time.
 *
 *   kelvarn_parameters p;
 *   kelvarn_parameters_planck2018(&p);   (the accurate setting, to z = 1e-3)
 *   p.H0 = 70;
 *   kelvarn_history* h = NULL;
 *   if (kelvarn_run(&p, NULL, &h) == KELVARN_OK)
 *     printf("%g\n", kelvarn_history_value_at(h, KELVARN_EL, 1100));
 *   kelvarn_history_free(h);
 */
#ifndef KELVARN_KELVARN_H
#define KELVARN_KELVARN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every entry of the five parameter files, named as in the files, with the
 * physics options: the fields, in this order, their meaning and units (CGS
 * unless stated) are those of kelvarn/parameter_list.def. A physics option of
 * two words is an int holding one of its two constants below (0 or 1).
 */
typedef struct kelvarn_parameters {
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) type name;
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  int name;
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) double name;
#include "kelvarn/parameter_list.def"
} kelvarn_parameters;

#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  enum { C_word0 = 0, C_word1 = 1 };
#include "kelvarn/parameter_list.def"

/* The layout of kelvarn_parameters as this header makes it, for the check
 * below: the type and name of every field, in order ("double z_begin;..."). */
static inline const char* kelvarn_parameters_layout(void) {
  return ""
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) \
#type " " #name ";"
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  "int " #name ";"
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) "double " #name ";"
#include "kelvarn/parameter_list.def"
      ;
}

/* What a run reports: the status of kelvarn_run, and the code of each
 * message. */
typedef enum kelvarn_code {
  KELVARN_OK = 0,
  KELVARN_PARAMETER_REFUSED = 1, /* a value is refused; message names it */
  KELVARN_NO_STEP = 2,           /* the range from z_begin to z_end holds no step */
  KELVARN_NOT_CONVERGED = 3,     /* a step reached the iteration cap (a warning: the run goes on) */
  KELVARN_NOT_FINITE = 4,        /* the abundances stopped being finite; the run ended */
  KELVARN_CANCELLED = 5,         /* the cancel callback asked to stop */
  KELVARN_OUT_OF_MEMORY = 6,
  KELVARN_LAYOUT_MISMATCH = 7,    /* the program was built against another kelvarn_parameters */
  KELVARN_OUTSIDE_CALIBRATION = 8 /* the calibrated atom outside the domain it was checked on
                                     (a warning: the run goes on); message names the parameter */
} kelvarn_code;

/* Optional callbacks; any member may be NULL. */
typedef struct kelvarn_callbacks {
  /* Called after each step: the pass (0-based), the number of passes and
   * the redshift of the step. */
  void (*progress)(void* user, int pass, int passes, double z);
  /* Called after each step; a nonzero return ends the run with
   * KELVARN_CANCELLED. */
  int (*cancel)(void* user);
  void* user;
} kelvarn_callbacks;

/* The columns of a history: one value per written step (every
 * number_of_info_points-th step of the last pass), z descending. Each is
 * named as its table file and as the field of kelvarn::History (z, HydI,
 * HydII, HeI, HeII, HeIII, el, T_matter). The species are per nucleus of all
 * kinds; KELVARN_EL is x_e, free electrons per hydrogen nucleus (with the
 * Lorentzian bump of the fudge factors), as "el.dat". */
typedef enum kelvarn_column {
  KELVARN_Z = 0,
  KELVARN_HYD_I,
  KELVARN_HYD_II,
  KELVARN_HE_I,
  KELVARN_HE_II,
  KELVARN_HE_III,
  KELVARN_EL,
  KELVARN_T_MATTER,        /* K */
  KELVARN_X_E = KELVARN_EL /* the former name of KELVARN_EL, kept for existing callers */
} kelvarn_column;

typedef struct kelvarn_history kelvarn_history;

/* A message of a run, in the order the program prints them. */
typedef struct kelvarn_message {
  kelvarn_code code;
  const char* file;      /* the parameter file concerned ("cosm_p.in", ...), "" when none */
  const char* parameter; /* the parameter concerned, "" when none */
  const char* text;      /* the text exactly as the program prints it */
} kelvarn_message;

/* A kelvarn_parameters is allocated by the caller, so the library must know
 * which layout the caller was compiled with: a later library may have more
 * parameters, or its fields in another order. The rule, after zlib's
 * deflateInit: the three functions that take one are macros that pass the
 * header's kelvarn_parameters_layout() and sizeof(kelvarn_parameters) along,
 * and the library compares both with its own before it reads or writes a
 * field. A program built against a header of another layout gets
 * KELVARN_LAYOUT_MISMATCH, with a message that names the first field where
 * the layouts part and tells to build the program again against the header
 * installed with the library. Call the functions by the names below (the
 * macros), never the _checked ones directly. Programs built before this
 * check, which call kelvarn_run and kelvarn_parameters_planck2018 as
 * functions, are taken as built against the layout of version 1.0.0.
 */

/* Writes the Planck 2018 cosmology in the accurate setting
 * (KELVARN_CALIBRATED hydrogen, KELVARN_INTEGRATED matter temperature) into
 * *parameters: z from 8000 down to 1e-3 (the present, one step short of
 * z = 0) at step 1e-3, no feedback. KELVARN_OK, or KELVARN_LAYOUT_MISMATCH
 * (nothing written) or KELVARN_PARAMETER_REFUSED (NULL). */
kelvarn_code kelvarn_parameters_planck2018_checked(kelvarn_parameters* parameters,
                                                   const char* layout, size_t size);
#define kelvarn_parameters_planck2018(parameters)                                  \
  kelvarn_parameters_planck2018_checked((parameters), kelvarn_parameters_layout(), \
                                        sizeof(kelvarn_parameters))

/* Writes the set of the bundled example (examples/planck2018), what the
 * program runs from those five files: the same cosmology and march down to
 * z = 200, in the standard model (all options 0). Statuses as above. */
kelvarn_code kelvarn_parameters_planck2018_standard_checked(kelvarn_parameters* parameters,
                                                            const char* layout, size_t size);
#define kelvarn_parameters_planck2018_standard(parameters)                                  \
  kelvarn_parameters_planck2018_standard_checked((parameters), kelvarn_parameters_layout(), \
                                                 sizeof(kelvarn_parameters))

/* Runs the history of `parameters`. Returns KELVARN_OK, or the code of the
 * message that ended the run. *history receives the history (also when the
 * run failed: it then holds the messages and the steps before the failure;
 * NULL only when out of memory); free it with kelvarn_history_free.
 * `callbacks` may be NULL. */
kelvarn_code kelvarn_run_checked(const kelvarn_parameters* parameters,
                                 const kelvarn_callbacks* callbacks, kelvarn_history** history,
                                 const char* layout, size_t size);
#define kelvarn_run(parameters, callbacks, history)                                      \
  kelvarn_run_checked((parameters), (callbacks), (history), kelvarn_parameters_layout(), \
                      sizeof(kelvarn_parameters))

/* kelvarn_run with an expansion history of one's own: H(z) in km s^-1
 * Mpc^-1 (the unit of H0) at the n redshifts z, ascending from at most
 * z_end to at least z_begin, interpolated by a cubic spline in ln H against
 * ln(1 + z), in place of the H(z) the cosmological parameters make (they
 * still give the densities of baryons and radiation). Refused
 * (KELVARN_PARAMETER_REFUSED, the message naming "expansion") when z or H
 * is NULL, when there are fewer than 4 points, z not ascending, H not
 * positive and finite, the run not covered, or H(z_begin) more than 20 %
 * from the parameters' own. The table is copied; n = 0 is kelvarn_run. */
kelvarn_code kelvarn_run_with_expansion_checked(const kelvarn_parameters* parameters,
                                                const double* z, const double* H, size_t n,
                                                const kelvarn_callbacks* callbacks,
                                                kelvarn_history** history, const char* layout,
                                                size_t size);
#define kelvarn_run_with_expansion(parameters, z, H, n, callbacks, history)               \
  kelvarn_run_with_expansion_checked((parameters), (z), (H), (n), (callbacks), (history), \
                                     kelvarn_parameters_layout(), sizeof(kelvarn_parameters))

/* The refusals of `parameters`, as kelvarn_run would give them, without
 * running: KELVARN_OK when every value is accepted, else the code of the
 * first refusal; *history receives the messages only (no steps). */
kelvarn_code kelvarn_check_checked(const kelvarn_parameters* parameters, kelvarn_history** history,
                                   const char* layout, size_t size);
#define kelvarn_check(parameters, history)                                    \
  kelvarn_check_checked((parameters), (history), kelvarn_parameters_layout(), \
                        sizeof(kelvarn_parameters))

size_t kelvarn_history_length(const kelvarn_history* history);
/* The column's kelvarn_history_length values; valid until freed. */
const double* kelvarn_history_column(const kelvarn_history* history, kelvarn_column column);
/* The column at redshift z, interpolated linearly in ln(1+z) between the
 * written steps; NaN outside them. */
double kelvarn_history_value_at(const kelvarn_history* history, kelvarn_column column, double z);
size_t kelvarn_history_message_count(const kelvarn_history* history);
/* The i-th message; its strings are valid until the history is freed. */
kelvarn_message kelvarn_history_message(const kelvarn_history* history, size_t i);
void kelvarn_history_free(kelvarn_history* history);

/* The library's version, "MAJOR.MINOR.PATCH". */
const char* kelvarn_version(void);

#ifdef __cplusplus
}
#endif

#endif
