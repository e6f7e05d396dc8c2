// Matter temperature: Compton-coupled to the radiation, then adiabatic.
#ifndef KELVARN_PLASMA_MATTER_TEMPERATURE_H
#define KELVARN_PLASMA_MATTER_TEMPERATURE_H

extern double epsT0;   // relative departure of the matter from the radiation temperature
extern double epsT0_;  // the same at the previous step

// Matter temperature at redshift zz (the current step), K. Reads El.x, the
// x0 of HydII and HeIII, epsT0_, D_ln_1_plus_z and T0; writes epsT0, the
// relative departure at zz. A coupled call (epsT0 <= 0.5) also keeps zz and
// its temperature, from which a later uncoupled call cools adiabatically;
// reset_matter_temperature forgets them.
double T_matter(double zz);

// What the redshift fixes for the matter temperature, so that the march can
// evaluate it once a step while the electron fraction iterates.
struct compton_coupling {
  double K;       // Compton heating rate 32 sigma_T sigma_SB T^4 / (3 me c^2) over H
  double nuclei;  // nuclei that were ionized at the pass start, per electron
};
compton_coupling compton_coupling_at(double zz);
// The same with the expansion rate H(zz) (s^-1) already known.
compton_coupling compton_coupling_at(double zz, double H_zz);
// T_matter(zz) with the coupling of zz already known.
double T_matter(double zz, const compton_coupling& coupling);

// Forgets the latest coupled temperature and sets epsT0 and epsT0_ back to
// 0, as at program start.
void reset_matter_temperature();

#endif
