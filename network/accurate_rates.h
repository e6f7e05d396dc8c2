// The right-hand side of the recombination history in the accurate setting
// (the calibrated hydrogen atom, the integrated matter temperature, energy
// injection when asked) as functions of explicit inputs, for an integrator
// that chooses its own redshifts: d y / d ln(1+z) for the state
//   y = (x_HI, x_HII, x_HeI, x_HeII, x_HeIII, T_m [, eps_dep])
// (abundances per nucleus of all kinds, the matter temperature in K, and
// the deposited power in erg cm^-3 s^-1 when its deposition is delayed).
//
// The physics is the same as the fixed-step march's: the six transitions
// of the network with their inhibition coefficients, the Sobolev escape of
// the four resonance lines with the He I lines' removal by the hydrogen
// continuum, the calibration's factors, the Compton and injection terms of
// the matter energy equation, the deposition of injected energy. What the
// redshift alone fixes is evaluated once a redshift (rates_at_z), the rest
// at every evaluation of the right-hand side (accurate_derivative).
#ifndef KELVARN_NETWORK_ACCURATE_RATES_H
#define KELVARN_NETWORK_ACCURATE_RATES_H

#include "atomic/run_setup.h"
#include "network/rate_matrix.h"

// Places in the state.
enum accurate_index { i_HI = 0, i_HII, i_HeI, i_HeII, i_HeIII, i_Tm, i_deposited };
constexpr int accurate_max_size = 7;

// What a run fixes once: the line wavelengths cubed, the He I lines as
// their removal by hydrogen needs them, the options.
struct accurate_run {
  matrix_run lines;
  bool injecting;
  bool delayed;  // delayed deposition: the deposited power is a state variable
  int size;      // 6, or 7 with delayed deposition
};
accurate_run accurate_run_of(const run_setup& setup);

// What the redshift z fixes.
struct accurate_at_z {
  double z;
  double H;        // expansion rate, s^-1
  double T_r;      // radiation temperature, K
  double N_e_tot;  // all electrons, cm^-3
  double n_H;      // hydrogen nuclei, cm^-3
  radiation_rates rates;
  ground_state_factors ground;
  double boltzmann_2p2s, boltzmann_2p2s_orto;  // with the calibration's s and t
  sobolev_line HeII_line, para_line, ortho_line, hydrogen_line;
  helium_line_at_z para_removal, ortho_removal;
  calibration_at_step calibration;
  recombination_heating heating_curves;  // the calibrated atom's heating term at T_r
  double compton;                        // Compton heating rate over H (K of the energy equation)
  double heating;    // 1 / (1.5 kB N_e_tot H): heating in K per deposited erg cm^-3 s^-1
  double injected;   // injected power, erg cm^-3 s^-1 (0 without injection)
  double delayed_k;  // k / H of the delayed deposition
};
accurate_at_z rates_at_z(double z, const run_setup& setup, const accurate_run& run);

// What an evaluation keeps for the next ones at the same redshift: the
// hydrogen recombination coefficient at a matter temperature, and the He I
// lines' escape terms (their Sobolev escape and removal by hydrogen, the
// pow and exp of a run) at the fractions of He I and H I they were taken
// for. The columns of a Jacobian taken by differences move one entry of the
// state at a time, and most leave both as they were. Nothing kept at first.
struct accurate_cache {
  double z = -1;
  double T_m = -1, recomb_HydII = 0;
  double x_HeI = -1, x_HI = -1;
  double para = 0, ortho = 0;  // the singlet's and the triplet's escape and removal, s^-1
};

// dy / d ln(1+z) at the redshift of `at` for the state y; `cache` is read
// and updated (its values are those evaluated here anew, to the last bit).
void accurate_derivative(const accurate_at_z& at, const double* y, double* dy,
                         const run_setup& setup, const accurate_run& run, accurate_cache& cache);

// ln of the radiation overheating at Lyman-alpha
// (Hydrogen_radiation_overheating, transfer/overheating.h) for the state y
// at the redshift of `at`, the recombination coefficient taken from `cache`
// when it holds the one at y's T_m.
double accurate_overheating_ln(const accurate_at_z& at, const double* y, const run_setup& setup,
                               accurate_cache& cache);

#endif
