// Widths of the He I 2p levels and Sobolev escape rates (s^-1 per atom in the
// upper level) of the four resonance lines: the parts that need no constant
// of the run. The rest are members of the set-up of a run
// (atomic/run_setup.h).
#ifndef KELVARN_ATOMIC_ESCAPE_RATES_H
#define KELVARN_ATOMIC_ESCAPE_RATES_H

// The Sobolev rate of an optically thick line split into what the redshift
// fixes and the lower-level fraction x, which alone changes while a step
// iterates: R = numerator / (denominator * fraction_guarded(x)), with numerator
// 8 pi H(z) (s^-1) and denominator g lambda^3 N_nuclear(z) (weight of the
// upper term over the ground state, line wavelength, nuclei per cm^3).
struct sobolev_line {
  double numerator;
  double denominator;
};
// The Sobolev rate at the lower-level fraction x, s^-1.
double sobolev_rate(const sobolev_line& line, double x);

// The escape rates from their Sobolev rate R (s^-1): a He I line of decay
// rate A keeps A (1 - e^-tau) / tau, tau = A / R; the triplet line further
// loses the photons the hydrogen continuum absorbs, given the line-centre
// opacity k_He and the continuum opacity k_H at the line.
double thin_or_thick_escape_rate(double A, double R);
double continuum_shared_escape_rate(double A, double R, double k_He, double k_H);

// Their factors, for the march, which keeps what the He I fraction alone
// fixes: thin_or_thick_escape_rate(A, R) = thick_line_share(A, R) * R, the
// share 1 - e^-tau; continuum_shared_escape_rate(A, R, k_He, k_H) =
// continuum_share(k_He, k_H) * thick_line_share(A, R) * R, the first factor
// (1 + k_H / k_He)^-2. Each product to the last bit.
double thick_line_share(double A, double R);
double continuum_share(double k_He, double k_H);

#endif
