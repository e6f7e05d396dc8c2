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
  double line_opacity;       // line-centre opacity per unit fraction_guarded(x_HeI)
  double continuum_opacity;  // hydrogen continuum opacity at the line per unit fraction_guarded(x_HydI)
  escape_line escape;        // damping parameter a and share p of the upper level's decays
  double A_line;             // Einstein coefficient the network uses, s^-1
};

#endif
