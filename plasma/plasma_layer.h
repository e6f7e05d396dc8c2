// The plasma layer of a run: the run's set-up, held const; the records of
// the five ionization states and the free electrons, the implicit update of
// their abundances over a step, the matter temperature, and the energy
// injected into the gas.
#ifndef KELVARN_PLASMA_PLASMA_LAYER_H
#define KELVARN_PLASMA_PLASMA_LAYER_H

#include "atomic/run_setup.h"
#include "params/march_state.h"
#include "plasma/abundance.h"
#include "plasma/components.h"
#include "plasma/energy_injection.h"
#include "plasma/matter_temperature.h"

class plasma_layer : public march_state {
 public:
  // A run of `parameters`, which passed their checks (params/validation.h):
  // its set-up made from them (the calibrated atom's curves from
  // `calibration`) and the chain of species.
  explicit plasma_layer(
      const kelvarn::Parameters& parameters,
      const hydrogen_calibration_table& calibration = fitted_hydrogen_calibration);
  // A run of the set-up `setup` (a copy of it).
  explicit plasma_layer(const run_setup& setup);
  plasma_layer(const plasma_layer&) = delete;
  plasma_layer& operator=(const plasma_layer&) = delete;

  // The set-up of the run: made once, by the constructor, and const for
  // everything the run calls after.
  const run_setup setup;

  // --- The species (plasma/components.cpp)

  comp_of_plasm HydI;   // neutral hydrogen, index 0
  comp_of_plasm HydII;  // ionized hydrogen, index 1
  comp_of_plasm HeI;    // neutral helium, index 2
  comp_of_plasm HeII;   // singly ionized helium, index 3
  comp_of_plasm HeIII;  // doubly ionized helium, index 4
  electrons El;         // free electrons

  // Head of the chain HydI, HydII, HeI, HeII, HeIII.
  comp_of_plasm* first_comp;

  // The record of species i (0 ... 4) in chain order, which is also the
  // order of their indices. The sweeps that the march makes at every
  // iteration and step (saving the abundances, the convergence measure, the
  // history lines) go through the records this way: the same records in the
  // same order as the walk from first_comp, at places in the context known
  // when the program is compiled instead of links read one after the other.
  comp_of_plasm& species(int i);
  const comp_of_plasm& species(int i) const;

  // The index of one of the five records, its place in the chain: the
  // record's own `index`, but known when the program is compiled, for the
  // positions of the rate matrices.
  int index_of(const comp_of_plasm& record) const {
    return &record == &HydI    ? 0
           : &record == &HydII ? 1
           : &record == &HeI   ? 2
           : &record == &HeII  ? 3
                               : 4;
  }

  // Links the five species into their chain.
  void Set_pointers();

  // Number density of a state of abundance x at the z of the march, cm^-3.
  double number_density(double x) const;
  // Reinitialises `record` at the start of a pass with abundance x at the z
  // of the march.
  void Init_plasm_comp(comp_of_plasm& record, double x);

  // --- The abundances (plasma/abundance.cpp)
  //
  // The rates come as two 5x5 rate matrices, `rates` at the current redshift
  // z and `rates_` at the previous step's z_: element (i, j), at flat
  // position 5*i + j (n_species * i + j), is the rate (s^-1) at which one
  // particle of species i (its record's index) turns into species j. Only the
  // six transitions between neighbouring ionization states of one element
  // (H I - H II, He I - He II - He III) enter; every other element is 0 in the
  // network's matrices and is not read.

  // Updates the x of the five species in chain order (species(0) ...
  // species(4)), each solved with the latest x of the others,
  // then El.x from the chain starting at `first`, the head of the chain
  // (always first_comp). Reads z and z_ of the march state, step_ln_1_plus_z,
  // the x and x_ of the records. The composition of the two functions below.
  void abundances(comp_of_plasm* first, const double* rates, const double* rates_);

  // The same split for the march. prepare_abundance_step evaluates what the
  // step fixes: the weights with the expansion rates H_z = H(z) and
  // H_z_ = H(z_) (s^-1), the step step_ln_1_plus_z and the terms of the previous
  // end, from `rates_` and the abundances x_ of the previous step; it keeps
  // them (abundance_of_step) until the next call. abundances_of_step then
  // updates the species and El (the chain starting at `first`) from `rates`
  // and the current abundances.
  void prepare_abundance_step(double H_z, double H_z_, const double* rates_);
  void abundances_of_step(comp_of_plasm* first, const double* rates);

  // What prepare_abundance_step fixed for the step.
  abundance_step abundance_of_step{};

  // --- The matter temperature (plasma/matter_temperature.h)

  // Its departure from the radiation temperature at both ends of the step
  // and the point the adiabatic branch cools from.
  matter_temperature matter;

  // --- Energy injection (plasma/energy_injection.h)

  // The deposited power at both ends of the step.
  energy_deposition deposition;

 private:
  void update_species(int i, const double* rates);
};

// The five records of a context in chain order, as its members.
constexpr comp_of_plasm plasma_layer::*species_in_chain_order[n_species] = {
    &plasma_layer::HydI, &plasma_layer::HydII, &plasma_layer::HeI, &plasma_layer::HeII,
    &plasma_layer::HeIII};

inline comp_of_plasm& plasma_layer::species(int i) { return this->*species_in_chain_order[i]; }
inline const comp_of_plasm& plasma_layer::species(int i) const {
  return this->*species_in_chain_order[i];
}

#endif
