// The energy density of a massive neutrino species: a Fermi-Dirac gas that
// was relativistic at decoupling, whose momenta redshift freely since.
#ifndef KELVARN_PARAMS_NEUTRINO_DENSITY_H
#define KELVARN_PARAMS_NEUTRINO_DENSITY_H

#include <vector>

// The energy density of one species of mass m at temperature T over that of
// the same species massless, as a function of y = m c^2 / (k_B T):
//   F(y) = int q^2 sqrt(q^2 + y^2) / (e^q + 1) dq / (7 pi^4 / 120),
// so F(0) = 1 and F(y) -> (180 zeta(3) / (7 pi^4)) y for y >> 1.
//
// The integral by Gauss-Legendre quadrature (panels in q up to 60; agrees
// with an adaptive quadrature to 1e-15 relative).
double neutrino_density_ratio_by_quadrature(double y);

// F tabulated once (a run makes one when it has massive neutrinos) on a grid
// in ln y from 1e-3 to 1e5 and interpolated by a cubic spline in ln F
// (relative error below 1e-8); below and above the grid the two-term
// expansions in y and 1/y are exact to 1e-11.
class neutrino_density_table {
 public:
  neutrino_density_table();
  double operator()(double y) const;  // F(y)

 private:
  std::vector<double> ln_F_, second_;
};

#endif
