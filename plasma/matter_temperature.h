// Matter temperature: Compton-coupled to the radiation, then adiabatic.
#ifndef KELVARN_PLASMA_MATTER_TEMPERATURE_H
#define KELVARN_PLASMA_MATTER_TEMPERATURE_H

// What the redshift fixes for the matter temperature, so that the march can
// evaluate it once a step while the electron fraction iterates.
struct compton_coupling {
  double K;       // Compton heating rate 32 sigma_T sigma_SB T^4 / (3 me c^2) over H
  double nuclei;  // nuclei that were ionized at the pass start, per electron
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

// T_m at z for the free electrons xe (of all electrons) and the ionized
// hydrogen share x_ion at z.
double integrated_T_matter(const matter_energy_step& s, double xe, double x_ion);

#endif
