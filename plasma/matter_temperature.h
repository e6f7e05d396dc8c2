// Matter temperature: Compton-coupled to the radiation, then adiabatic.
#ifndef KELVARN_PLASMA_MATTER_TEMPERATURE_H
#define KELVARN_PLASMA_MATTER_TEMPERATURE_H

#include "atomic/run_setup.h"

// What the redshift fixes for the matter temperature, so that the march can
// evaluate it once a step while the electron fraction iterates.
struct compton_coupling {
  double K;       // Compton heating rate 32 sigma_T sigma_SB T^4 / (3 me c^2) over H
  double nuclei;  // nuclei that were ionized at the pass start, per electron
};

// The coupling at redshift zz, where the expansion rate is H_zz (s^-1), with
// x_ionized_at_start nuclei per nucleus ionized at the pass start (the x0
// of HeIII plus that of HydII); the same with H(zz) evaluated here.
compton_coupling compton_coupling_at(double zz, double H_zz, double x_ionized_at_start,
                                     const run_setup& setup);
compton_coupling compton_coupling_at(double zz, double x_ionized_at_start, const run_setup& setup);

// The quasi-static matter temperature of a pass: the relative departure of
// the matter from the radiation temperature at the current and the previous
// step, and the matter temperature (K) and redshift of the latest coupled
// call, kept for the whole run, from which the adiabatic branch cools. The
// march owns it.
struct matter_temperature {
  double epsT0 = 0;   // relative departure of the matter from the radiation temperature
  double epsT0_ = 0;  // the same at the previous step
  double T_decoup = 0;
  double z_decoup = 0;

  // Matter temperature at redshift zz (the current step), K, for the
  // free electrons x_e (of all electrons) and the coupling of zz. Reads
  // epsT0_ and, of the set-up, step_ln_1_plus_z and T0; writes epsT0, the
  // relative departure at zz. A coupled call (epsT0 <= 0.5) also keeps zz
  // and its temperature in z_decoup and T_decoup, from which a later
  // uncoupled call cools adiabatically.
  double T_matter(double zz, const compton_coupling& coupling, double x_e, const run_setup& setup);
};

// The integrated matter temperature: the matter energy equation
//   dT_m/d ln(1+z) = 2 T_m - R (T_r - T_m) - q,
// R = K n_e / (n_e + n_nuclei) the Compton-to-expansion ratio of all free
// particles (every nucleus and the free electrons), q the heating by
// deposited energy over the expansion rate, in K,
//   q = heat_share(x_ion) eps_dep / (1.5 kB (n_nuclei + n_e) H),
// over one step of ln(1+z) from z_ to z. The step is implicit in T_m and
// in the free electrons at z, so that the march iterates T_m with the
// abundances: backward Euler where the equation is stiff (|h| R >= 1 at
// the step's start, and on the first step of a pass), the trapezoidal rule
// (second order) elsewhere.
struct matter_energy_step {
  double h;               // the step in ln(1+z), negative
  double K;               // Compton heating rate over H at z, as in compton_coupling
  double nuclei;          // all nuclei per electron (free or bound)
  double T_r;             // radiation temperature at z, K
  double heating;         // eps_dep / (1.5 kB N_e_tot H) at z, K (0 without injection)
  double T_previous;      // T_m at z_, K
  double previous_slope;  // dT_m/d ln(1+z) at z_, K (trapezoidal steps only)
  bool stiff;             // backward Euler when set, trapezoidal otherwise
};

// The step from z_ (expansion rate H_zz_) to zz (H_zz) with the matter
// temperature T_ and the free electrons xe_ (of all electrons) and ionized
// hydrogen share x_ion_ at z_, and the electrons xe at the step's start.
// `first` marks the first step of a pass (no slope at z_ known). deposited
// and deposited_ are the deposited powers at zz and zz_ (erg cm^-3 s^-1).
matter_energy_step matter_energy_step_at(double zz, double H_zz, double zz_, double H_zz_, double h,
                                         double T_, double xe_, double x_ion_, double xe,
                                         double deposited, double deposited_, bool first,
                                         const run_setup& setup);

// T_m at z for the free electrons xe (of all electrons) and the ionized
// hydrogen share x_ion at z.
double integrated_T_matter(const matter_energy_step& s, double xe, double x_ion);

#endif
