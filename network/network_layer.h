// The network layer of a run: the eight rate coefficients at both ends of a
// step, the 5x5 rate matrices built from them and the inhibition
// coefficients; and the resonant feedback of the Lyman lines, whose
// correction of the Lyman-alpha escape the matrices take.
#ifndef KELVARN_NETWORK_NETWORK_LAYER_H
#define KELVARN_NETWORK_NETWORK_LAYER_H

#include <limits>

#include "network/rate_matrix.h"
#include "network/reaction_rates.h"
#include "plasma/plasma_layer.h"
#include "transfer/escape_probability.h"
#include "transfer/feedback.h"
#include "transfer/helium_line_escape.h"
#include "transfer/overheating.h"

class network_layer : public plasma_layer {
 public:
  using plasma_layer::plasma_layer;

  // --- Resonant feedback between the hydrogen Lyman lines (transfer/feedback.h)

  // The overheating table of the first pass and the lines kept.
  lyman_feedback feedback;
  // Correction of the Lyman-alpha escape rate at the current step.
  double Hydrogen_FeedBack_Correction_var = 0.0;
  // Writes Hydrogen_FeedBack_Correction_var, the correction at the z of the
  // march state in pass `pass`.
  void Init_Additional_Kinetic_Coefficients(int pass) {
    Hydrogen_FeedBack_Correction_var = feedback.Hydrogen_FeedBack_Correction(z, pass, setup);
  }

  // Stands for no value (and no temperature) in the caches: equal to none.
  static constexpr double none = std::numeric_limits<double>::quiet_NaN();

  // --- The reaction rates (network/reaction_rates.cpp)
  //
  // The eight rate coefficients at the current redshift z and (names ending
  // in an underscore) at the previous step's z_. Recombination coefficients
  // in cm^3 s^-1, photoionization rates in s^-1.
  double recomb_HeIII_var = 0.0, recomb_HeIII_var_ = 0.0;
  double ion_HeII_var = 0.0, ion_HeII_var_ = 0.0;
  double recomb_HeII_var = 0.0, recomb_HeII_var_ = 0.0;
  double ion_HeI_var = 0.0, ion_HeI_var_ = 0.0;
  double recomb_orto_HeII_var = 0.0, recomb_orto_HeII_var_ = 0.0;
  double ion_orto_HeI_var = 0.0, ion_orto_HeI_var_ = 0.0;
  double recomb_HydII_var = 0.0, recomb_HydII_var_ = 0.0;
  double ion_HydI_var = 0.0, ion_HydI_var_ = 0.0;

  // The march's caches, emptied at the start of every pass: the rates at the
  // radiation temperature (K) of the latest step's z, which the next step,
  // whose z_ is that z, takes over; and the latest hydrogen recombination
  // coefficient at a matter temperature, with that temperature (K): the
  // first iteration of a step asks for it at the temperature of the step
  // before, and a converging step often again.
  double radiation_T = none;
  radiation_rates at_radiation_T{};
  double matter_T = none;
  double matter_recombination = 0;
  // The calibrated atom's heating term's curves at the radiation
  // temperatures of z (heating_T) and of z_; above heating_top (K) the term
  // is nil and its curves are not evaluated.
  recombination_heating heating_now{0, 0}, heating_before{0, 0};
  double heating_T = none, heating_top = none;
  recombination_heating heating_of(double T) const {
    return T >= heating_top ? recombination_heating{0, 0} : setup.recombination_heating_at(T);
  }

  // The work split by what it depends on, for the march. They read z, z_,
  // T_matter_var and T_matter_var_ of the march state and the constants.
  // Init_step_reaction_rates evaluates all but recomb_HydII_var, which are
  // fixed by z and z_ and the matter temperature of the previous step, once a
  // step; Init_iteration_reaction_rates sets recomb_HydII_var, which follows
  // the matter temperature from iteration to iteration. The rates at z_ are
  // those of the step before at its z when z_ is that z, and a hydrogen
  // recombination coefficient is evaluated anew only when the matter
  // temperature has changed; reset_reaction_rate_caches forgets both, as a
  // pass must do at its start.
  void Init_step_reaction_rates();
  void Init_iteration_reaction_rates();
  void reset_reaction_rate_caches();

  // The two above take the run's hydrogen atom (physics_options.hydrogen) at
  // every call; these the atom given, which the march fixes once a pass.
  template <hydrogen_model atom>
  void step_reaction_rates_for();
  template <hydrogen_model atom>
  void iteration_reaction_rates_for();

  // Evaluates all sixteen from nothing kept: the caches forgotten, then the
  // step's and the iteration's rates.
  void Init_reaction_rates();

  // --- The rate matrices (network/rate_matrix.cpp)
  //
  // Element (i, j), at flat position 5*i + j, is the rate (s^-1) at which one
  // particle of species i turns into species j.
  double matrix[n_species * n_species] = {};   // rates at z
  double matrix_[n_species * n_species] = {};  // rates at z_

  // Share of the atoms arriving in the first excited level that reach the
  // ground state, per channel; and their values saved at the previous step.
  double CHeIII = 1.0, CHeII = 1.0, CHeII_orto = 1.0, CHydII = 1.0;
  double CHeIII_ = 1.0, CHeII_ = 1.0, CHeII_orto_ = 1.0, CHydII_ = 1.0;

  // The march's state: the constants of the pass, the step it prepared, and
  // the radiation temperature (K) of that step with its ground-state factors,
  // which the next step, whose z_ is this z, takes over for its matrix_; the
  // calibrated atom's factors at the step prepared last; the He I escape
  // terms at the fraction of the latest iteration.
  matrix_run march_run{};
  step_at_z march_step{};
  double ground_T = none;
  ground_state_factors ground_at_T{};
  calibration_at_step step_calibration{1, 0, 1, 1};
  helium_escape_at_fraction helium_escape{none, 0, 0, 0};

  // Copies CHeIII ... CHydII into CHeIII_ ... CHydII_ at the end of a step.
  void Save_Inhibition_Coefficients();

  // The work split for the march. prepare_matrix_run evaluates what the run
  // fixes (line wavelengths cubed, the hydrogen continuum opacity at the He I
  // lines, powers of pi), once at the start of every pass, and forgets the
  // ground-state factors kept from a step before. prepare_matrix_step
  // evaluates what the redshifts z and z_ fix (escape-rate factors, Boltzmann
  // factors, densities) and matrix_ (from the rates at z_, El.x_ and
  // CHeIII_ ... CHydII_), which depends on nothing that changes while a step
  // iterates; H_z is the expansion rate at z (s^-1), and the ground-state
  // factors at z_ are those of the step before when z_ is its z.
  // compute_current_matrix then sets CHeIII ... CHydII and matrix from the
  // rates at z, the current x of the species and El, and
  // Hydrogen_FeedBack_Correction_var; the escape terms of the He I lines that
  // the He I fraction alone fixes it evaluates anew only when that fraction
  // has changed since the step's previous iteration.
  void prepare_matrix_run();
  void prepare_matrix_step(double H_z);
  void compute_current_matrix();

  // The two above take the run's hydrogen atom (physics_options.hydrogen) at
  // every call; these the atom given, which the march fixes once a pass.
  template <hydrogen_model atom>
  void prepare_matrix_step_for(double H_z);
  template <hydrogen_model atom>
  void compute_current_matrix_for();

  // The Sobolev line of Lyman-alpha at the z of the step prepared last, as
  // its escape rate uses it: sobolev_line_at(z, lambd_aHydI, 3) to the last
  // bit.
  const sobolev_line& lyman_alpha_line_of_step() const { return march_step.hydrogen_line; }

  // Builds the inhibition coefficients and both matrices from nothing kept:
  // the three above in turn. `pass` is not used.
  void compute_matrix(int pass);

 private:
  void store_at_z(const radiation_rates& r);
  void store_at_previous_z(const radiation_rates& r);
  template <hydrogen_model atom>
  double hydrogen_recombination_at_matter(double T, double T_r,
                                          const recombination_heating& heating);
  ground_state_factors ground_state_factors_at(double T) const;
  double& element(double* rates, const comp_of_plasm& source,
                  const comp_of_plasm& destination) const;
  void fill_transitions(double* rates, double n_e, const ground_state_factors& f,
                        const inhibition_set& C, const rate_set& r) const;
  matrix_run matrix_run_now() const;
  step_at_z step_at(double redshift, double H_z, const matrix_run& run,
                    const ground_state_factors& ground) const;
  void calibrate_step(step_at_z& s, double T);
  void fill_previous_matrix(const ground_state_factors& ground_);
  const helium_escape_at_fraction& helium_escape_at(const step_at_z& s, double x_HeI);
  template <hydrogen_model atom>
  void fill_current_matrix(const step_at_z& s);
};

#endif
