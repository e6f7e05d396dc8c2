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

#endif
