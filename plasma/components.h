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
  double x;       // abundance: number density of this state over that of all nuclei
  double x_;      // abundance at the previous redshift step
  double xi;      // abundance before the latest iteration update
  double x0;      // abundance given at the latest (re)initialisation
  int index;      // row and column of this state in the rate matrices, 0..4
  double N;       // number density at (re)initialisation, cm^-3
  double charge;  // free electrons per nucleus in this state
  const char* file_name;  // name of the output table
  comp_of_plasm* prev;    // previous record of the chain
  comp_of_plasm* next;    // next record of the chain, nullptr at its end

  comp_of_plasm(int index, double x, double charge, const char* file_name);
  comp_of_plasm(const comp_of_plasm&) = delete;
  comp_of_plasm& operator=(const comp_of_plasm&) = delete;

  // Reinitialisation at the start of a pass with abundance x at the global z.
  void Init_plasm_comp(double x);
};

class electrons {
 public:
  double x;      // free electrons over all electrons, bound and free
  double x_;     // the same at the previous redshift step
  double N;      // number density of all electrons at construction, cm^-3
  const char* file_name;  // name of the output table, "el.dat"

  explicit electrons(const char* file_name);
  electrons(const electrons&) = delete;
  electrons& operator=(const electrons&) = delete;

  // Sets x, the free electrons over all electrons, from the x and charge of
  // the species of the chain starting at `first` and delta_el
  // (plasma/abundance.cpp).
  void abundance(comp_of_plasm* first);
};

extern comp_of_plasm HydI;   // neutral hydrogen, index 0
extern comp_of_plasm HydII;  // ionized hydrogen, index 1
extern comp_of_plasm HeI;    // neutral helium, index 2
extern comp_of_plasm HeII;   // singly ionized helium, index 3
extern comp_of_plasm HeIII;  // doubly ionized helium, index 4
extern electrons El;         // free electrons

// Head of the chain HydI, HydII, HeI, HeII, HeIII.
extern comp_of_plasm* first_comp;

// The five records in chain order, which is also the order of their indices.
// The sweeps that the march makes at every iteration and step (saving the
// abundances, the convergence measure, the table lines) go through this
// fixed list: the same records in the same order as the walk from
// first_comp, at addresses known when the program is linked instead of links
// read one after the other.
inline constexpr comp_of_plasm* species_in_chain_order[n_species] = {&HydI, &HydII, &HeI, &HeII,
                                                                      &HeIII};

// The index of one of the five records, its place in species_in_chain_order:
// the record's own `index`, but known when the program is compiled, for the
// positions of the rate matrices.
constexpr int index_of(const comp_of_plasm& record) {
  int k = 0;
  while (k < n_species && species_in_chain_order[k] != &record) ++k;
  return k;
}

// Links the five species into their chain.
void Set_pointers();

// Sets the five species records and El back to their state at program
// start (as constructed: abundances, xi, N = 0, no links); Set_pointers
// links the chain again.
void reset_species();

#endif
