// The context of a run: every layer's state (the parameters' structures
// derived once, the atomic data, the species, rates, matrices, inhibition
// coefficients, matter temperature, feedback and injection that a march
// changes), the march itself, and the history it records. Each run has its
// own: runs on several threads at once share nothing but constant tables.
#ifndef KELVARN_DRIVER_RUN_CONTEXT_H
#define KELVARN_DRIVER_RUN_CONTEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "driver/table_field.h"
#include "kelvarn/kelvarn.hpp"
#include "network/network_layer.h"

// Who follows a run as it goes (the program writes its tables from it, the
// library hands progress and cancellation to the callbacks): told of each
// message when it arises, after each step, and after the first pass.
class run_observer {
 public:
  virtual ~run_observer() = default;
  // A message of the run (also kept in the history), when it arises.
  virtual void message(const kelvarn::Message&) {}
  // After every `step_interval`-th step of pass `pass` (from 0) of
  // `passes`, at ln(1+z) = ln_1_plus_z, with the history's lines recorded so
  // far. False stops the run (Code::cancelled).
  virtual bool step_done(int pass, int passes, double ln_1_plus_z,
                         const kelvarn::History& history) {
    (void)pass, (void)passes, (void)ln_1_plus_z, (void)history;
    return true;
  }
  int step_interval = 1;
  // After the first pass, its overheating table complete in the history;
  // false stops the run (Code::cancelled). (A run that ends in its first
  // pass has the table's lines up to there in its history when it ends.)
  virtual bool first_pass_done(const kelvarn::History&) { return true; }
};

// The step functions of a pass, which prepare_pass decides: the standard
// model (prepare_step, iterate_step), the calibrated hydrogen atom
// (..._calibrated), the other options with either atom (..._with_options,
// ..._calibrated_with_options). The march calls the pair throughout the
// pass, so that no step of the standard model tests an option.
enum class step_kind { standard, calibrated, with_options, calibrated_with_options };

class run_context : public network_layer {
 public:
  using network_layer::network_layer;

  // Runs every pass, then the history holds the run: its status, messages,
  // lines and overheating table. `observer` (may be null) follows it.
  void run_passes(run_observer* observer);

  // What the run has recorded so far.
  kelvarn::History history;

  // --- The march (driver/march.cpp)

  // One pass of the march. Pass 0 writes the lines of the overheating table
  // into the history; a later pass uses ln_HydRO as loaded from them. The
  // last pass records the history lines. Returns Code::ok, Code::not_finite
  // when the abundances stopped being finite (message given; the run must
  // end) or Code::cancelled when the observer stopped the run.
  kelvarn::Code Iteration_of_Process(int pass, int number_of_passes);

  // The unconverged-step message is given once a run.
  bool convergence_bound_reported = false;

  // The state at the start of a pass at redshift z0: the species records
  // (helium doubly ionized from z0 >= z_HeIII_start on, else singly), El,
  // the matter temperatures T0 (1 + z0), epsT0 and epsT0_, the saved
  // inhibition coefficients, and the caches of the step physics
  // (prepare_pass). Reads the z of the march for the records' N.
  void Set_Initial_Conditions(double z0);
  // Writes z and z_ of the march state for the step at ln(1+z) = l.
  void Set_redshifts(double l);
  // Writes the sentinel into the xi of every species, so that the step
  // iterates at least once.
  void set_xi();
  // Saves the x of every species into its xi (before an iteration's update).
  void save_iter();
  // Saves the values of the converged step as the previous step's: x_ of the
  // species and El, epsT0_, T_matter_var_.
  void save_step();
  // Writes 0 into every element of matrix and matrix_.
  void Init_matrix();
  // The summed relative change of the species' x over their xi (those with
  // x = 0 left out): the convergence measure of a step.
  double norm() const;

  // Records the history line of the step when j is a multiple of
  // number_of_info_points: z, the five species, the free electrons per
  // hydrogen nucleus with the perturbation, and the matter temperature.
  void streams_out_data(int j);

  // Records the overheating table's line "z ln(overheating)" of the current
  // step (z of the march state, Hydrogen_radiation_overheating with the
  // Sobolev line of Lyman-alpha at z, `lyman_alpha`, and the rates
  // recomb_HydII_var and ion_HydI_var) when z <= overheating_z_max and the
  // logarithm is finite: its two numbers in overheating_z and overheating_ln.
  void Out_of_Hydrogen_radiation_overheating_ln(const sobolev_line& lyman_alpha);

  // The numbers of the overheating table's lines recorded by the first pass.
  std::vector<double> overheating_z, overheating_ln;
  // Appends the lines recorded since the last call to the history's
  // overheating bytes, "%-20.8g" each number, as its file holds them.
  void format_overheating();

  // --- The physics of one step (driver/step.cpp), split by what it depends
  // on: what the redshifts z and z_ of the step fix is evaluated once before
  // the iterations, the rest at every iteration.
  //
  // The reference tables of tests/driver/reference are made by a program that
  // links its own definitions of these functions in place of driver/step.cpp:
  // one that calls the whole evaluations at every iteration and keeps nothing.

  // Evaluates what the run fixes and forgets what the steps of an earlier
  // pass left, at the start of every pass, and chooses the step functions of
  // the pass from the physics options.
  void prepare_pass();
  step_kind step_kind_of_pass() const;

  // Evaluates what the step at z (with the previous step at z_) fixes, before
  // its first iteration.
  void prepare_step();
  // One iteration of the step: the reaction rates, the rate matrices, the
  // saving of the abundances as the previous iteration's (save_iter), the
  // abundance update and the matter temperature T_matter_var.
  void iterate_step();
  // The same with the calibrated hydrogen atom; and with the other options,
  // energy injection in the hydrogen ionization of both matrices and the
  // matter temperature the options choose, with either atom.
  void prepare_step_calibrated();
  void iterate_step_calibrated();
  void prepare_step_with_options();
  void iterate_step_with_options();
  void prepare_step_calibrated_with_options();
  void iterate_step_calibrated_with_options();

  // The Sobolev line of Lyman-alpha at the z of the step, for the step's line
  // of the overheating table: sobolev_line_at(z, lambd_aHydI, 3), here the
  // one the step prepared.
  sobolev_line lyman_alpha_of_step() const;

  // The step's state: the expansion rate (s^-1) at both ends of the step and
  // at the z of the step before, which is this step's z_ (then its H is
  // taken over); the Compton coupling of the matter temperature at z; the
  // step functions of the pass, the integrated matter temperature with the
  // step of its energy equation, energy injection, and whether the pass has
  // had a step before.
  double H_z = 0, H_z_ = 0;
  double previous_z = none, previous_H = 0;
  compton_coupling coupling{};
  step_kind kind_of_pass = step_kind::standard;
  bool integrated = false;
  bool injecting = false;
  matter_energy_step energy{};
  bool pass_has_stepped = false;

 private:
  run_observer* observer = nullptr;
  int steps_to_observer = 1;              // steps until the observer's next call
  std::size_t overheating_formatted = 0;  // lines of overheating_z in the history's bytes

  void report(kelvarn::Code code, const char* format, double z);
  bool abundances_finite() const;
  template <void (run_context::*prepare)(), void (run_context::*iterate)()>
  void converge_step_with();
  template <void (run_context::*prepare)(), void (run_context::*iterate)()>
  kelvarn::Code march_pass(int pass, int number_of_passes);
  void prepare_history(std::size_t steps);

  double ionized_hydrogen_share(double x) const;
  template <hydrogen_model atom>
  double deposition_share(double x_HydII, double electrons) const;
  void add_full_atom_injected_ionization(double* rates, double redshift, double deposited,
                                         double x_HydI, double electrons, double C) const;
  void add_injected_ionization(double* rates, double redshift, double deposited, double C) const;
  void expansion_rates_of_step();
  template <hydrogen_model atom>
  void prepare_standard_step();
  template <hydrogen_model atom>
  void iterate_standard_step();
  template <hydrogen_model atom>
  void prepare_options_step();
  template <hydrogen_model atom>
  void iterate_options_step();
};

#endif
