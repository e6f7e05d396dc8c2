#include "plasma/abundance.h"

#include "driver/march.h"
#include "network/rate_matrix.h"
#include "params/cosmology.h"
#include "params/run_control.h"

double ww = 0.5;
double ww_ = 1 - ww;

// One implicit step of dX_i/dt = sum_j (M[j][i] X_j - M[i][j] X_i) in
// ln(1+z), dt = -d ln(1+z) / H: the rates at z weighted by ww, those at z_ by
// ww_, solved for the new X_i with every other X_j at its latest value.
void comp_of_plasm::abundance(comp_of_plasm* first) { abundance(first, H(z), H(z_)); }

void comp_of_plasm::abundance(comp_of_plasm* first, double hc, double hp) {
  const int i = index;
  double S1 = 0;  // inflow
  double S2 = 0;  // outflow coefficient at z
  for (comp_of_plasm* r = first; r; r = r->next) {
    const int j = r->index;
    S1 = S1 + (ww / hc) * matrix[n_species * j + i] * r->x;
    S1 = S1 + (ww_ / hp) * (r->x_ * matrix_[n_species * j + i] - x_ * matrix_[n_species * i + j]);
    S2 = S2 + (ww / hc) * matrix[n_species * i + j];
  }
  const double a = -1 / D_ln_1_plus_z;
  x = (a * x_ + S1) / (a + S2);
}

void electrons::abundance(comp_of_plasm* first) {
  double free_per_nucleus = 0;
  for (comp_of_plasm* r = first; r; r = r->next) free_per_nucleus = free_per_nucleus + r->x * r->charge;
  x = free_per_nucleus * delta_el;
}

int abundances(comp_of_plasm* first) { return abundances(first, H(z), H(z_)); }

int abundances(comp_of_plasm* first, double hc, double hp) {
  for (comp_of_plasm* r = first; r; r = r->next) r->abundance(first, hc, hp);
  El.abundance(first);
  return 0;
}
