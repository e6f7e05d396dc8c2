// Bound-free Gaunt factor and photoionization cross-section of hydrogen, and
// the continuum and line-centre opacities that decide how much of a He I
// resonance line the hydrogen continuum absorbs. The opacities share the
// factor 8 pi nu^2 / c^2 and use fractions for densities: only their ratios
// are meaningful.
#ifndef KELVARN_ATOMIC_CROSS_SECTIONS_H
#define KELVARN_ATOMIC_CROSS_SECTIONS_H

// A species fraction x that stands in a denominator, as x + 1e-128: an
// empty level gives a tiny but positive density, so that no escape rate or
// opacity ratio divides by zero.
inline double fraction_guarded(double x) { return x + 1e-128; }

// Thermal Doppler width of a helium line at temperature T (K), relative to
// the line frequency: sqrt(T 2 kB / (mH He_to_H)) / c, the thermal speed of
// a helium atom over c.
double relative_Dopler_line_width(double T);

double gaunt_ion(double n, double nu);
double hydrogen_ion_crs_sctn(double n, double nu);  // cm^2
double kappa_H(double a, double nu, double x);      // a does not enter
double kappa_He_para(double z, double x);
double kappa_He_orto(double z, double x);

// The same opacities per unit fraction_guarded(x): everything but the
// fraction, which is the only part that changes while a step iterates.
// kappa_H(a, nu, x) = kappa_H_per_fraction(nu) * fraction_guarded(x) and
// kappa_He_*(z, x) = fraction_guarded(x) * kappa_He_*_per_fraction(z).
double kappa_H_per_fraction(double nu);
double kappa_He_para_per_fraction(double z);
double kappa_He_orto_per_fraction(double z);

#endif
