// Removal of He I resonance-line photons by photoionization of neutral
// hydrogen, as an extra escape rate of the line (s^-1 per upper-level atom).
#ifndef KELVARN_TRANSFER_HELIUM_LINE_ESCAPE_H
#define KELVARN_TRANSFER_HELIUM_LINE_ESCAPE_H

#include "transfer/escape_probability.h"

// The entries in which the singlet and the triplet line differ.
struct helium_line {
  bool singlet;        // the singlet line (its opacity and width), else the triplet
  double I_upper;      // ionization energy of the upper level, erg
  double A_to_ground;  // decay rate of the upper level in the line, s^-1
  double A_line;       // Einstein coefficient the network uses, s^-1
};

// What the run fixes of a He I line: its frequency and the hydrogen
// continuum opacity there, and the powers of pi of the escape probability.
// The march evaluates it once a pass.
struct helium_line_of_run {
  double nu;                 // line frequency, Hz
  double continuum_opacity;  // hydrogen continuum opacity at nu per unit fraction_guarded(x_HydI)
  pi_powers powers;
};

// What a redshift adds: everything the removal rate needs but the two
// fractions, which alone change while a step iterates.
struct helium_line_at_z {
  double line_opacity;  // line-centre opacity per unit fraction_guarded(x_HeI)
  double
      continuum_opacity;  // hydrogen continuum opacity at the line per unit fraction_guarded(x_HydI)
  escape_line escape;     // damping parameter a and share p of the upper level's decays
  double A_line;          // Einstein coefficient the network uses, s^-1
};

// What `setup` fixes of each He I line (evaluated once a pass by the
// march), what the redshift z adds, and the removal rate from both and the
// two fractions, which alone change while a step iterates.
helium_line_of_run para_heliumI_line_of_run(const run_setup& setup);
helium_line_of_run ortho_heliumI_line_of_run(const run_setup& setup);
helium_line_at_z para_heliumI_line_at(double z, const helium_line_of_run& run,
                                      const run_setup& setup);
helium_line_at_z ortho_heliumI_line_at(double z, const helium_line_of_run& run,
                                       const run_setup& setup);
double hydrogen_removal_rate(const helium_line_at_z& line, double x_HeI, double x_HydI);

// The removal rate of each line at redshift z with the fractions x_HeI and
// x_HydI, all in one.
double A_H_para_heliumI(double z, double x_HeI, double x_HydI, const run_setup& setup);
double A_H_ortho_heliumI(double z, double x_HeI, double x_HydI, const run_setup& setup);

#endif
