#include "atomic/level_data.h"

#include <cmath>

#include "atomic/run_setup.h"

namespace {

// Two-photon decay rate 2s -> 1s of hydrogen at the reference constants, s^-1.
constexpr double hydrogen_two_photon_rate = 8.22458;

}  // namespace

// Wavelength (cm) of the line between two levels, from their ionization
// energies (erg): lambda = 2 pi hbar c / (photon energy).
double run_setup::line_wavelength(double I_lower, double I_upper) const {
  return (pi + pi) * h * c / (I_lower - I_upper);
}

// An ionization energy measured in eV at the reference constants, in erg.
double run_setup::ionization_energy(double eV) const { return eV * eV_erg * V_energy; }

double run_setup::HeI_line_frequency(double I_upper) const {
  return (I1_HeI - I_upper) * 0.5 / pi / h;
}

void run_setup::HydI_atomic_data() {
  A_2s1sHydI = hydrogen_two_photon_rate * V_two_photon;
  I1_HydI = I;
  I2s_HydI = 0.25 * I;
  lambd_aHydI = line_wavelength(I1_HydI, I2s_HydI);
}

void run_setup::HeII_atomic_data() {
  I2s_HeII = I;
  I1_HeII = I * 4;
  // Hydrogen-like with Z = 2: the two-photon rate scales as Z^6.
  A_2s1sHeII = std::pow(2.0, 6.0) * hydrogen_two_photon_rate * V_two_photon;
  lambd_aHeII = line_wavelength(I1_HeII, I2s_HeII);
}

void run_setup::HeI_atomic_data() {
  // Level energies above the ground state, eV.
  E_HeI_para_1s_0 = 0.0;
  E_HeI_para_2s_0 = 20.6157736 * V_energy;
  E_HeI_para_2p_1 = 21.2180214 * V_energy;
  E_HeI_para_3s_0 = 22.9203161 * V_energy;
  E_HeI_para_3d_2 = 23.0740734 * V_energy;
  E_HeI_para_4s_0 = 23.6735693 * V_energy;
  E_HeI_para_4d_2 = 23.7363336 * V_energy;
  E_HeI_para_5s_0 = 24.0112136 * V_energy;
  E_HeI_para_5d_2 = 24.042802 * V_energy;
  E_HeI_ortho_2s_1 = 19.8196134 * V_energy;
  E_HeI_ortho_2p_1 = 20.9640951 * V_energy;
  E_HeI_ortho_3s_1 = 22.7184651 * V_energy;
  E_HeI_ortho_3d_1 = 23.0736551 * V_energy;  // J = 1 lies above J = 2
  E_HeI_ortho_3d_2 = 23.0736496 * V_energy;

  // Statistical weights 2J + 1; the ortho 2p term counts J = 0, 1, 2 together.
  g_HeI_para_1s_0 = 1;
  g_HeI_para_2s_0 = 1;
  g_HeI_para_2p_1 = 3;
  g_HeI_para_3s_0 = 1;
  g_HeI_para_3d_2 = 5;
  g_HeI_para_4s_0 = 1;
  g_HeI_para_4d_2 = 5;
  g_HeI_para_5s_0 = 1;
  g_HeI_para_5d_2 = 5;
  g_HeI_ortho_2s_1 = 3;
  g_HeI_ortho_2p_1 = 3;
  g_HeI_ortho_2p = 9;
  g_HeI_ortho_3s_1 = 3;
  g_HeI_ortho_3d_1 = 3;
  g_HeI_ortho_3d_2 = 5;

  // Einstein A coefficients, s^-1. Only the intercombination line follows the
  // scaling of one-photon rates with the fundamental constants.
  A_HeI_para_2p_1_1s_0 = 1.799e9;
  A_HeI_para_2p_1_2s_0 = 1.976e6;
  A_HeI_para_3s_0_2p_1 = 1.81e7;
  A_HeI_para_3d_2_2p_1 = 6.38e7;
  A_HeI_para_4s_0_2p_1 = 6.55e6;
  A_HeI_para_4d_2_2p_1 = 2.02e7;
  A_HeI_para_5s_0_2p_1 = 3.13e6;
  A_HeI_para_5d_2_2p_1 = 9.07e6;
  A_HeI_ortho_2p_1_2s_1 = 1.022e7;
  A_HeI_ortho_3s_1_2p_1 = 9.25e6;
  A_HeI_ortho_3d_2_2p_1 = 5.29e7;
  A_HeI_ortho_3d_1_2p_1 = 2.94e7;
  A_HeI_ortho_2p_1_para_1s_0 = 177.58 * V_one_photon;

  // Ionization energies are measured values of their own, not differences of
  // the level energies above (they agree only to about 1e-5 eV).
  I1_HeI = ionization_energy(24.5874);
  I2s_HeI = ionization_energy(3.9716);
  I2p_HeI = ionization_energy(3.3694);
  I2s_orto_HeI = ionization_energy(4.7678);
  I2p_orto_HeI = ionization_energy(3.6233);
  E_2p2sHeI = I2s_HeI - I2p_HeI;
  E_2p2sHeI_orto = I2s_orto_HeI - I2p_orto_HeI;

  A_2s1sHeI = 51.3 * V_two_photon;
  A_2p1s_paraHeI = 1.799e9;
  // Only the J = 1 level of the ortho 2p term decays to the ground state:
  // its rate weighted by its share g(J=1)/g(term) of the term population.
  A_2p1s_ortoHeI = A_HeI_ortho_2p_1_para_1s_0 * g_HeI_ortho_2p_1 / g_HeI_ortho_2p;
  lambd_aHeI = line_wavelength(I1_HeI, I2p_HeI);
  lambd_a_ortoHeI = line_wavelength(I1_HeI, I2p_orto_HeI);
}

run_setup::run_setup(const kelvarn::Parameters& parameters,
                     const hydrogen_calibration_table& calibration)
    : run_parameters(parameters),
      atomic_data(),
      hydrogen_calibration(calibration),
      helium_T_1(std::pow(10.0, 5.114)),
      singlet_fit{std::pow(10.0, -16.744), 0.711},
      triplet_fit{std::pow(10.0, -16.306), 0.761} {
  HeII_atomic_data();
  HeI_atomic_data();
  HydI_atomic_data();
}
