// The five ionization states of the plasma and the free electrons: one
// record each, with its abundance and the name of its output table (the
// tables themselves are written by the driver).
#ifndef KELVARN_PLASMA_COMPONENTS_H
#define KELVARN_PLASMA_COMPONENTS_H

// Number of species, and of rows and columns of a rate matrix.
constexpr int n_species = 5;

// Sentinel put into xi so that every step iterates at least once.
constexpr double xi_sentinel = 100000000.0;

class comp_of_plasm {
 public:
  double x;               // abundance: number density of this state over that of all nuclei
  double x_;              // abundance at the previous redshift step
  double xi;              // abundance before the latest iteration update
  double x0;              // abundance given at the latest (re)initialisation
  int index;              // row and column of this state in the rate matrices, 0..4
  double N;               // number density at (re)initialisation, cm^-3
  double charge;          // free electrons per nucleus in this state
  const char* file_name;  // name of the output table
  comp_of_plasm* prev;    // previous record of the chain
  comp_of_plasm* next;    // next record of the chain, nullptr at its end

  // With abundance x and the number density N (cm^-3) it stands for.
  comp_of_plasm(int index, double x, double charge, const char* file_name, double N);
  comp_of_plasm(const comp_of_plasm&) = delete;
  comp_of_plasm& operator=(const comp_of_plasm&) = delete;

  // Reinitialisation at the start of a pass with abundance x, number
  // density N (cm^-3).
  void Init_plasm_comp(double x, double N);
};

class electrons {
 public:
  double x;               // free electrons over all electrons, bound and free
  double x_;              // the same at the previous redshift step
  double N;               // number density of all electrons at construction, cm^-3
  const char* file_name;  // name of the output table, "el.dat"

  // N: all electrons per cm^3.
  electrons(const char* file_name, double N);
  electrons(const electrons&) = delete;
  electrons& operator=(const electrons&) = delete;

  // Sets x, the free electrons over all electrons, from the x and charge of
  // the species of the chain starting at `first` and delta_el, the nuclei
  // per electron (plasma/abundance.cpp).
  void abundance(comp_of_plasm* first, double delta_el);
};

#endif
