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
 *   kelvarn_parameters_planck2018(&p);
 *   p.H0 = 70;
 *   kelvarn_history* h = NULL;
 *   if (kelvarn_run(&p, NULL, &h) == KELVARN_OK)
 *     printf("%g\n", kelvarn_history_value_at(h, KELVARN_X_E, 1100));
 *   kelvarn_history_free(h);
 */
#ifndef KELVARN_KELVARN_H
#define KELVARN_KELVARN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every entry of the five parameter files, named as in the files, with the
 * physics options. CGS units unless stated. */
typedef struct kelvarn_parameters {
  /* redshifts.in */
  double z_begin;             /* redshift at which each pass starts */
  double z_end;               /* redshift at which each pass ends (> 0) */
  double D_ln_1_plus_z;       /* step in ln(1+z), positive */
  double norm;                /* convergence norm of each step's iteration */
  int number_of_info_points;  /* a history line every this many steps */
  /* fine_effects.in */
  int Number_of_levels_for_Resonant_Feedback; /* 1: no feedback; > 1: two passes */
  /* fund.in */
  double G;    /* gravitational constant, cm^3 g^-1 s^-2 */
  double h;    /* reduced Planck constant hbar, erg s */
  double c;    /* speed of light, cm s^-1 */
  double m_e;  /* electron mass, g */
  double m_p;  /* proton mass, g */
  double e;    /* elementary charge, esu */
  double kB;   /* Boltzmann constant, erg K^-1 */
  /* fudge_factors.in */
  double F_H;                  /* fudge factor of the hydrogen rates */
  double A_perturbation_H;     /* height of the Lorentzian bump on x_e */
  double z_perturbation;       /* its centre in redshift */
  double Delta_z_perturbation; /* its half width in redshift */
  /* cosm_p.in */
  double H0;            /* Hubble constant, km s^-1 Mpc^-1 */
  double omega_m;       /* density parameter of all matter */
  double omega_lambda;  /* density parameter of the cosmological constant */
  int nu_number;        /* relativistic neutrino species */
  double omega_b;       /* density parameter of baryons (not omega_b h^2) */
  double X_M;           /* hydrogen mass fraction */
  double T0;            /* radiation temperature today, K */
  /* physics options ("physics.in"); all 0 is the standard model */
  int matter_temperature; /* KELVARN_QUASI_STATIC or KELVARN_INTEGRATED */
  double p_ann;           /* f <sigma v> / m_chi, cm^3 s^-1 GeV^-1; 0: none */
  double decay_rate;      /* decay rate times injected share, s^-1; 0: none */
  int deposition;         /* KELVARN_ON_THE_SPOT or KELVARN_DELAYED */
  int hydrogen;           /* KELVARN_THREE_LEVEL or KELVARN_CALIBRATED */
} kelvarn_parameters;

enum { KELVARN_QUASI_STATIC = 0, KELVARN_INTEGRATED = 1 };
enum { KELVARN_ON_THE_SPOT = 0, KELVARN_DELAYED = 1 };
enum { KELVARN_THREE_LEVEL = 0, KELVARN_CALIBRATED = 1 };

/* The Planck 2018 set of the bundled example (examples/planck2018): z from
 * 8000 to 200 at step 1e-3, no feedback, the standard model. */
void kelvarn_parameters_planck2018(kelvarn_parameters* parameters);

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
  KELVARN_OUTSIDE_CALIBRATION = 7 /* the calibrated atom outside the domain it was checked on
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
 * number_of_info_points-th step of the last pass), z descending. The species
 * are per nucleus of all kinds; KELVARN_X_E is free electrons per hydrogen
 * nucleus (with the Lorentzian bump of the fudge factors), as "el.dat". */
typedef enum kelvarn_column {
  KELVARN_Z = 0,
  KELVARN_HYD_I, KELVARN_HYD_II, KELVARN_HE_I, KELVARN_HE_II, KELVARN_HE_III,
  KELVARN_X_E,
  KELVARN_T_MATTER /* K */
} kelvarn_column;

typedef struct kelvarn_history kelvarn_history;

/* A message of a run, in the order the program prints them. */
typedef struct kelvarn_message {
  kelvarn_code code;
  const char* file;      /* the parameter file concerned ("cosm_p.in", ...), "" when none */
  const char* parameter; /* the parameter concerned, "" when none */
  const char* text;      /* the text exactly as the program prints it */
} kelvarn_message;

/* Runs the history of `parameters`. Returns KELVARN_OK, or the code of the
 * message that ended the run. *history receives the history (also when the
 * run failed: it then holds the messages and the steps before the failure;
 * NULL only when out of memory); free it with kelvarn_history_free.
 * `callbacks` may be NULL. */
kelvarn_code kelvarn_run(const kelvarn_parameters* parameters,
                         const kelvarn_callbacks* callbacks,
                         kelvarn_history** history);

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
