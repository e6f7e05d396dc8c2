// Removal of He I resonance-line photons by photoionization of neutral
// hydrogen, as an extra escape rate of the line (s^-1 per upper-level atom).
#ifndef KELVARN_TRANSFER_HELIUM_LINE_ESCAPE_H
#define KELVARN_TRANSFER_HELIUM_LINE_ESCAPE_H

double A_H_para_heliumI(double z, double x_HeI, double x_HydI);
double A_H_ortho_heliumI(double z, double x_HeI, double x_HydI);

#endif
