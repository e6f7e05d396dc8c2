// Widths of the He I 2p levels and Sobolev escape rates (s^-1 per atom in the
// upper level) of the four resonance lines.
#ifndef KELVARN_ATOMIC_ESCAPE_RATES_H
#define KELVARN_ATOMIC_ESCAPE_RATES_H

double relative_Dopler_line_width(double T);  // thermal Doppler width of a He line over its frequency
double Gamma_HeI_para_2p(double z);           // total width of para 2p, s^-1
double Gamma_HeI_orto_2p(double z);           // total width of ortho 2p J=1, s^-1
double A_r_hydrogen(double z, double x);
double A_r_heliumII(double z, double x);
double A_r_para_heliumI(double z, double x);
double A_r_ortho_heliumI(double z, double x, double y);  // y: neutral hydrogen fraction

#endif
