#include "atomic/escape_rates.h"

#include <cmath>

#include "atomic/run_setup.h"

// Boltzmann factor exp(-dE / kT) of two He I levels (energies in eV) at the
// radiation temperature of redshift z.
double run_setup::boltzmann_factor(double E_upper, double E_lower, double z) const {
  return std::exp(-(E_upper - E_lower) * eV_erg / kB / ((1 + z) * T0));
}

// Downward contribution to a level width: spontaneous plus stimulated
// emission, the occupation number of the black body taken in the Wien limit.
double run_setup::emission_width(double E_upper, double E_lower, double A, double z) const {
  return (1 + boltzmann_factor(E_upper, E_lower, z)) * A;
}

// Upward contribution to a level width: absorption of black-body photons,
// (g_upper / g_lower) A exp(-dE / kT).
double run_setup::absorption_width(double g_upper, double g_lower, double A, double E_upper,
                                   double E_lower, double z) const {
  return (g_upper / g_lower) * A * boltzmann_factor(E_upper, E_lower, z);
}

double run_setup::Gamma_HeI_para_2p(double z) const {
  return emission_width(E_HeI_para_2p_1, E_HeI_para_1s_0, A_HeI_para_2p_1_1s_0, z) +
         emission_width(E_HeI_para_2p_1, E_HeI_para_2s_0, A_HeI_para_2p_1_2s_0, z) +
         absorption_width(g_HeI_para_3s_0, g_HeI_para_2p_1, A_HeI_para_3s_0_2p_1, E_HeI_para_3s_0,
                          E_HeI_para_2p_1, z) +
         absorption_width(g_HeI_para_3d_2, g_HeI_para_2p_1, A_HeI_para_3d_2_2p_1, E_HeI_para_3d_2,
                          E_HeI_para_2p_1, z) +
         absorption_width(g_HeI_para_4s_0, g_HeI_para_2p_1, A_HeI_para_4s_0_2p_1, E_HeI_para_4s_0,
                          E_HeI_para_2p_1, z) +
         absorption_width(g_HeI_para_4d_2, g_HeI_para_2p_1, A_HeI_para_4d_2_2p_1, E_HeI_para_4d_2,
                          E_HeI_para_2p_1, z) +
         absorption_width(g_HeI_para_5s_0, g_HeI_para_2p_1, A_HeI_para_5s_0_2p_1, E_HeI_para_5s_0,
                          E_HeI_para_2p_1, z) +
         absorption_width(g_HeI_para_5d_2, g_HeI_para_2p_1, A_HeI_para_5d_2_2p_1, E_HeI_para_5d_2,
                          E_HeI_para_2p_1, z);
}

// The intercombination decay to the singlet ground state is not part of the
// triplet width.
double run_setup::Gamma_HeI_orto_2p(double z) const {
  return emission_width(E_HeI_ortho_2p_1, E_HeI_ortho_2s_1, A_HeI_ortho_2p_1_2s_1, z) +
         absorption_width(g_HeI_ortho_3s_1, g_HeI_ortho_2p_1, A_HeI_ortho_3s_1_2p_1,
                          E_HeI_ortho_3s_1, E_HeI_ortho_2p_1, z) +
         absorption_width(g_HeI_ortho_3d_2, g_HeI_ortho_2p_1, A_HeI_ortho_3d_2_2p_1,
                          E_HeI_ortho_3d_2, E_HeI_ortho_2p_1, z) +
         absorption_width(g_HeI_ortho_3d_1, g_HeI_ortho_2p_1, A_HeI_ortho_3d_1_2p_1,
                          E_HeI_ortho_3d_1, E_HeI_ortho_2p_1, z);
}

sobolev_line run_setup::sobolev_line_of(double H_z, double N_z, double lambda_cubed,
                                        double g) const {
  return {H_z * 8 * pi, lambda_cubed * g * N_z};
}

sobolev_line run_setup::sobolev_line_at(double z, double lambda, double g) const {
  return sobolev_line_of(H(z), N_nuclear(z), std::pow(lambda, 3.0), g);
}

double sobolev_rate(const sobolev_line& line, double x) {
  return line.numerator / (line.denominator * fraction_guarded(x));
}

// Share 1 - e^-tau of the thick-line rate R that a line of decay rate A
// keeps at the Sobolev optical depth tau = A / R; times R it gives the escape
// rate A (1 - e^-tau) / tau, valid for thin lines as well.
double thick_line_share(double A, double R) { return 1 - std::exp(-A / R); }

double thin_or_thick_escape_rate(double A, double R) { return thick_line_share(A, R) * R; }

// The triplet line lies above the hydrogen ionization threshold: photons
// absorbed by the hydrogen continuum before they leave the line do not count,
// which reduces the rate by (1 + k_H / k_He)^-2.
double continuum_share(double k_He, double k_H) { return std::pow(1 + 1 / (k_He / k_H), -2.0); }

double continuum_shared_escape_rate(double A, double R, double k_He, double k_H) {
  return continuum_share(k_He, k_H) * thick_line_share(A, R) * R;
}

// Weight of the 2p term over the ground state: 3 for the hydrogen-like ions
// and the singlet line, 9 for the whole triplet term.
double run_setup::A_r_hydrogen(double z, double x) const {
  return sobolev_rate(sobolev_line_at(z, lambd_aHydI, 3), x);
}

double run_setup::A_r_heliumII(double z, double x) const {
  return sobolev_rate(sobolev_line_at(z, lambd_aHeII, 3), x);
}

double run_setup::A_r_para_heliumI(double z, double x) const {
  return thin_or_thick_escape_rate(A_2p1s_paraHeI,
                                   sobolev_rate(sobolev_line_at(z, lambd_aHeI, 3), x));
}

double run_setup::A_r_ortho_heliumI(double z, double x, double y) const {
  return continuum_shared_escape_rate(A_2p1s_ortoHeI,
                                      sobolev_rate(sobolev_line_at(z, lambd_a_ortoHeI, 9), x),
                                      kappa_He_orto(z, x), kappa_H(z, c / lambd_a_ortoHeI, y));
}
