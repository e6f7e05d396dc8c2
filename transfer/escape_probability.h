// Closed-form approximations to the probability that a photon of a He I
// resonance line is absorbed by the hydrogen continuum before it is
// reabsorbed in the line. gamma: line-centre over continuum opacity;
// a: damping parameter; p: share of the upper level's decays in this line.
#ifndef KELVARN_TRANSFER_ESCAPE_PROBABILITY_H
#define KELVARN_TRANSFER_ESCAPE_PROBABILITY_H

double P_H(double gamma, double a, double p);
double P_D(double gamma);
double P_W(double a, double gamma);
double P_W1(double a, double gamma, double p);
double P_Ch_G(double p, double a, double gamma);
double hgf_approx(double t);
double Gamma_ratio_appr(double t);

#endif
