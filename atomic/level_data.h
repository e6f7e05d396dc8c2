// Level energies, statistical weights, decay rates, ionization energies and
// resonance-line wavelengths of hydrogen, He II and the singlet ("para") and
// triplet ("ortho", also "orto") systems of He I.
//
// Units: ionization energies I* and gaps E_2p2s* in erg; He I level energies
// E_HeI_* in eV above the ground state, times V_energy; weights g = 2J + 1;
// decay rates A_* in s^-1; wavelengths lambd_a* in cm.
#ifndef KELVARN_ATOMIC_LEVEL_DATA_H
#define KELVARN_ATOMIC_LEVEL_DATA_H

// The level data of a run: written once from its constants
// (run_setup::HydI_atomic_data, HeII_atomic_data, HeI_atomic_data), const
// in the run's set-up afterwards; 0 before.
struct atomic_data {
  // Hydrogen
  double A_2s1sHydI;   // two-photon decay 2s -> 1s
  double I1_HydI;      // ionization energy from n = 1
  double I2s_HydI;     // ionization energy from n = 2
  double lambd_aHydI;  // Lyman-alpha wavelength

  // He II
  double I2s_HeII;     // ionization energy from n = 2
  double I1_HeII;      // ionization energy from n = 1
  double A_2s1sHeII;   // two-photon decay 2s -> 1s
  double lambd_aHeII;  // 2p -> 1s wavelength

  // He I level energies (eV, times V_energy) and weights
  double E_HeI_para_1s_0, E_HeI_para_2s_0, E_HeI_para_2p_1, E_HeI_para_3s_0, E_HeI_para_3d_2,
      E_HeI_para_4s_0, E_HeI_para_4d_2, E_HeI_para_5s_0, E_HeI_para_5d_2;
  double g_HeI_para_1s_0, g_HeI_para_2s_0, g_HeI_para_2p_1, g_HeI_para_3s_0, g_HeI_para_3d_2,
      g_HeI_para_4s_0, g_HeI_para_4d_2, g_HeI_para_5s_0, g_HeI_para_5d_2;
  double E_HeI_ortho_2s_1, E_HeI_ortho_2p_1, E_HeI_ortho_3s_1, E_HeI_ortho_3d_1, E_HeI_ortho_3d_2;
  double g_HeI_ortho_2s_1, g_HeI_ortho_2p_1, g_HeI_ortho_2p, g_HeI_ortho_3s_1, g_HeI_ortho_3d_1,
      g_HeI_ortho_3d_2;

  // He I decay rates, upper level then lower level
  double A_HeI_para_2p_1_1s_0, A_HeI_para_2p_1_2s_0, A_HeI_para_3s_0_2p_1, A_HeI_para_3d_2_2p_1,
      A_HeI_para_4s_0_2p_1, A_HeI_para_4d_2_2p_1, A_HeI_para_5s_0_2p_1, A_HeI_para_5d_2_2p_1;
  double A_HeI_ortho_2p_1_2s_1, A_HeI_ortho_3s_1_2p_1, A_HeI_ortho_3d_2_2p_1, A_HeI_ortho_3d_1_2p_1;
  double A_HeI_ortho_2p_1_para_1s_0;  // intercombination line 2^3P_1 -> 1^1S_0

  // He I ionization energies and the constants the network uses
  double I1_HeI;           // from the ground state
  double I2s_HeI;          // from para 2s
  double I2p_HeI;          // from para 2p
  double I2s_orto_HeI;     // from ortho 2s
  double I2p_orto_HeI;     // from ortho 2p
  double E_2p2sHeI;        // para 2p above para 2s
  double E_2p2sHeI_orto;   // ortho 2p above ortho 2s
  double A_2s1sHeI;        // two-photon decay para 2s -> ground
  double A_2p1s_paraHeI;   // resonance decay para 2p -> ground
  double A_2p1s_ortoHeI;   // intercombination decay averaged over the ortho 2p term
  double lambd_aHeI;       // para 2p -> ground wavelength
  double lambd_a_ortoHeI;  // ortho 2p -> ground wavelength
};

#endif
