#include "plasma/components.h"

#include <initializer_list>

#include "params/cosmology.h"
#include "params/march_state.h"

namespace {

// Number density of a state of abundance x at the global redshift z, cm^-3.
double number_density(double x) { return x * ((1 + z) * (1 + z) * (1 + z) * N0_nuclear); }

}  // namespace

comp_of_plasm::comp_of_plasm(int index, double x, double charge, const char* file_name)
    : x(x),
      x_(x),
      xi(xi_sentinel),
      x0(x),
      index(index),
      N(number_density(x)),
      charge(charge),
      file_name(file_name),
      prev(nullptr),
      next(nullptr) {}

void comp_of_plasm::Init_plasm_comp(double x_start) {
  x = x_start;
  x_ = x_start;
  x0 = x_start;
  xi = xi_sentinel;
  N = number_density(x_start);
}

electrons::electrons(const char* file_name)
    : x(1.0),
      x_(0),
      N((1 + z) * (1 + z) * (1 + z) * N0_e),
      file_name(file_name) {}

// Constructed in this order at program start.
comp_of_plasm HydI(0, 0, 0, "HydI.dat");
comp_of_plasm HydII(1, 1, 1, "HydII.dat");
comp_of_plasm HeI(2, 0, 0, "HeI.dat");
comp_of_plasm HeII(3, 0, 1, "HeII.dat");
comp_of_plasm HeIII(4, 0, 2, "HeIII.dat");
electrons El("el.dat");

comp_of_plasm* first_comp = &HydI;

void Set_pointers() {
  comp_of_plasm* chain[] = {&HydI, &HydII, &HeI, &HeII, &HeIII};
  const int n = sizeof chain / sizeof chain[0];
  for (int k = 0; k < n; ++k) {
    chain[k]->prev = k > 0 ? chain[k - 1] : nullptr;
    chain[k]->next = k + 1 < n ? chain[k + 1] : nullptr;
  }
}

void reset_species() {
  for (comp_of_plasm* r : {&HydI, &HydII, &HeI, &HeII, &HeIII}) {
    // Every species starts neutral but HydII, the only one whose x is 1.
    const double x = r == &HydII ? 1 : 0;
    r->x = r->x_ = r->x0 = x;
    r->xi = xi_sentinel;
    r->N = 0;
    r->prev = r->next = nullptr;
  }
  El.x = 1.0;
  El.x_ = 0;
  El.N = 0;
}
