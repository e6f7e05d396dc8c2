// The 5x5 rate matrices at both ends of a step and the inhibition
// coefficients. Element (i, j), at flat position 5*i + j, is the rate (s^-1)
// at which one particle of species i turns into species j.
#ifndef KELVARN_NETWORK_RATE_MATRIX_H
#define KELVARN_NETWORK_RATE_MATRIX_H

#include "atomic/escape_rates.h"
#include "params/physics_options.h"
#include "plasma/components.h"

extern double matrix[n_species * n_species];   // rates at z
extern double matrix_[n_species * n_species];  // rates at z_

// Share of the atoms arriving in the first excited level that reach the
// ground state, per channel; and their values saved at the previous step.
extern double CHeIII, CHeII, CHeII_orto, CHydII;
extern double CHeIII_, CHeII_, CHeII_orto_, CHydII_;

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
template <hydrogen_model atom> void prepare_matrix_step_for(double H_z);
template <hydrogen_model atom> void compute_current_matrix_for();

// The Sobolev line of Lyman-alpha at the z of the step prepared last, as
// its escape rate uses it: sobolev_line_at(z, lambd_aHydI, 3) to the last
// bit (atomic/escape_rates.h).
const sobolev_line& lyman_alpha_line_of_step();

// Builds the inhibition coefficients and both matrices from nothing kept:
// the three above in turn. `pass` is not used.
void compute_matrix(int pass);

// Sets both matrices back to 0 and the eight inhibition coefficients to 1,
// and forgets the ground-state factors and He I escape terms kept from a
// step, as at program start.
void reset_rate_matrices();

#endif
