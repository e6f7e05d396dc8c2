#include "plasma/abundance.h"

#include "plasma/plasma_layer.h"

void electrons::abundance(comp_of_plasm* first, double delta_el) {
  double free_per_nucleus = 0;
  for (comp_of_plasm* r = first; r; r = r->next)
    free_per_nucleus = free_per_nucleus + r->x * r->charge;
  x = free_per_nucleus * delta_el;
}

namespace {

// The rate matrices couple each ionization state only to its neighbours of
// the same element: H I - H II, He I - He II - He III (the six transitions
// of the network). Neighbours by species index, in chain order.
struct neighbours {
  int count;
  int index[2];
};
constexpr neighbours neighbours_of[n_species] = {
    {1, {1, 0}}, {1, {0, 0}}, {1, {3, 0}}, {2, {2, 4}}, {1, {3, 0}}};

}  // namespace

// The new x of the species of index i (chain order): one implicit step of
// dX_i/dt = sum_j (M[j][i] X_j - M[i][j] X_i) in ln(1+z), dt = -d ln(1+z) / H,
// the rates at z weighted by ww, those at z_ by ww_, solved for the new X_i
// with every other X_j at its latest value. Called with a constant i, so
// that the neighbours and their records are known when it is compiled.
[[gnu::always_inline]] inline void plasma_layer::update_species(int i, const double* rates) {
  const abundance_step& step = abundance_of_step;
  comp_of_plasm& record = species(i);
  double S1 = 0;  // inflow
  double S2 = 0;  // outflow coefficient at z
  for (int k = 0; k < neighbours_of[i].count; ++k) {
    const int j = neighbours_of[i].index[k];
    S1 = S1 + step.current_weight * rates[n_species * j + i] * species(j).x;
    S1 = S1 + step.previous_terms[i][k];
    S2 = S2 + step.current_weight * rates[n_species * i + j];
  }
  record.x = (step.a * record.x_ + S1) / (step.a + S2);
}

void plasma_layer::prepare_abundance_step(double H_z, double H_z_, const double* rates_) {
  abundance_step& step = abundance_of_step;
  step.current_weight = ww / H_z;
  const double previous_weight = ww_ / H_z_;
  for (int i = 0; i < n_species; ++i) {
    const double P_i = species(i).x_;
    for (int k = 0; k < neighbours_of[i].count; ++k) {
      const int j = neighbours_of[i].index[k];
      const double P_j = species(j).x_;
      step.previous_terms[i][k] =
          previous_weight * (P_j * rates_[n_species * j + i] - P_i * rates_[n_species * i + j]);
    }
  }
  step.a = -1 / setup.step_ln_1_plus_z;
}

void plasma_layer::abundances_of_step(comp_of_plasm* first, const double* rates) {
  update_species(0, rates);
  update_species(1, rates);
  update_species(2, rates);
  update_species(3, rates);
  update_species(4, rates);
  El.abundance(first, setup.delta_el);
}

void plasma_layer::abundances(comp_of_plasm* first, const double* rates, const double* rates_) {
  prepare_abundance_step(setup.H(z), setup.H(z_), rates_);
  abundances_of_step(first, rates);
}
