// Bound-free Gaunt factor and photoionization cross-section of hydrogen, and
// the continuum and line-centre opacities that decide how much of a He I
// resonance line the hydrogen continuum absorbs. The opacities share the
// factor 8 pi nu^2 / c^2 and use fractions for densities: only their ratios
// are meaningful.
#ifndef KELVARN_ATOMIC_CROSS_SECTIONS_H
#define KELVARN_ATOMIC_CROSS_SECTIONS_H

double gaunt_ion(double n, double nu);
double hydrogen_ion_crs_sctn(double n, double nu);  // cm^2
double kappa_H(double a, double nu, double x);      // a does not enter
double kappa_He_para(double z, double x);
double kappa_He_orto(double z, double x);

#endif
