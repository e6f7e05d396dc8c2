// Removal of He I resonance-line photons by photoionization of neutral
// hydrogen, as an extra escape rate of the line (s^-1 per upper-level atom).
#ifndef KELVARN_TRANSFER_HELIUM_LINE_ESCAPE_H
#define KELVARN_TRANSFER_HELIUM_LINE_ESCAPE_H

double A_H_para_heliumI(double z, double x_HeI, double x_HydI);
double A_H_ortho_heliumI(double z, double x_HeI, double x_HydI);

// A He I line at a given redshift, with everything the removal rate needs
// but the two fractions, which alone change while a step iterates.
struct helium_line_at_z {
  double line_opacity;       // line-centre opacity per unit (x_HeI + 1e-128)
  double continuum_opacity;  // hydrogen continuum opacity at the line per unit (x_HydI + 1e-128)
  double a;                  // damping parameter of the line profile
  double p;                  // share of the upper level's decays that go into the line
  double A_line;             // Einstein coefficient the network uses, s^-1
};
helium_line_at_z para_heliumI_line_at(double z);
helium_line_at_z ortho_heliumI_line_at(double z);
double hydrogen_removal_rate(const helium_line_at_z& line, double x_HeI, double x_HydI);

#endif
