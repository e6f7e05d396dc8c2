// Matter temperature: Compton-coupled to the radiation, then adiabatic.
#ifndef KELVARN_PLASMA_MATTER_TEMPERATURE_H
#define KELVARN_PLASMA_MATTER_TEMPERATURE_H

extern double epsT0;   // relative departure of the matter from the radiation temperature
extern double epsT0_;  // the same at the previous step

// Matter temperature at redshift zz (the current step), K.
double T_matter(double zz);

#endif
