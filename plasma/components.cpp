#include "plasma/components.h"

#include "plasma/plasma_layer.h"

comp_of_plasm::comp_of_plasm(int index, double x, double charge, const char* file_name, double N)
    : x(x),
      x_(x),
      xi(xi_sentinel),
      x0(x),
      index(index),
      N(N),
      charge(charge),
      file_name(file_name),
      prev(nullptr),
      next(nullptr) {}

void comp_of_plasm::Init_plasm_comp(double x_start, double N_start) {
  x = x_start;
  x_ = x_start;
  x0 = x_start;
  xi = xi_sentinel;
  N = N_start;
}

electrons::electrons(const char* file_name, double N) : x(1.0), x_(0), N(N), file_name(file_name) {}

// Number density of a state of abundance x at the redshift z of the march, cm^-3.
double plasma_layer::number_density(double x) const {
  return x * ((1 + z) * (1 + z) * (1 + z) * setup.N0_nuclear);
}

void plasma_layer::Init_plasm_comp(comp_of_plasm& record, double x) {
  record.Init_plasm_comp(x, number_density(x));
}

// The set-up first, then the records in chain order, with their densities
// today (z of the march 0), and their links.
plasma_layer::plasma_layer(const kelvarn::Parameters& parameters,
                           const hydrogen_calibration_table& calibration)
    : plasma_layer(run_setup(parameters, calibration)) {}

plasma_layer::plasma_layer(const run_setup& run_setup)
    : setup(run_setup),
      HydI(0, 0, 0, "HydI.dat", number_density(0)),
      HydII(1, 1, 1, "HydII.dat", number_density(1)),
      HeI(2, 0, 0, "HeI.dat", number_density(0)),
      HeII(3, 0, 1, "HeII.dat", number_density(0)),
      HeIII(4, 0, 2, "HeIII.dat", number_density(0)),
      El("el.dat", (1 + z) * (1 + z) * (1 + z) * setup.N0_e),
      first_comp(&HydI) {
  Set_pointers();
}

void plasma_layer::Set_pointers() {
  comp_of_plasm* chain[] = {&HydI, &HydII, &HeI, &HeII, &HeIII};
  const int n = sizeof chain / sizeof chain[0];
  for (int k = 0; k < n; ++k) {
    chain[k]->prev = k > 0 ? chain[k - 1] : nullptr;
    chain[k]->next = k + 1 < n ? chain[k + 1] : nullptr;
  }
}
