// Level energies, statistical weights, decay rates, ionization energies and
// resonance-line wavelengths of hydrogen, He II and the singlet ("para") and
// triplet ("ortho", also "orto") systems of He I.
//
// Units: ionization energies I* and gaps E_2p2s* in erg; He I level energies
// E_HeI_* in eV above the ground state, times V_energy; weights g = 2J + 1;
// decay rates A_* in s^-1; wavelengths lambd_a* in cm.
#ifndef KELVARN_ATOMIC_LEVEL_DATA_H
#define KELVARN_ATOMIC_LEVEL_DATA_H

// Hydrogen
extern double A_2s1sHydI;   // two-photon decay 2s -> 1s
extern double I1_HydI;      // ionization energy from n = 1
extern double I2s_HydI;     // ionization energy from n = 2
extern double lambd_aHydI;  // Lyman-alpha wavelength

// He II
extern double I2s_HeII;     // ionization energy from n = 2
extern double I1_HeII;      // ionization energy from n = 1
extern double A_2s1sHeII;   // two-photon decay 2s -> 1s
extern double lambd_aHeII;  // 2p -> 1s wavelength

// He I level energies (eV, times V_energy) and weights
extern double E_HeI_para_1s_0, E_HeI_para_2s_0, E_HeI_para_2p_1, E_HeI_para_3s_0,
    E_HeI_para_3d_2, E_HeI_para_4s_0, E_HeI_para_4d_2, E_HeI_para_5s_0, E_HeI_para_5d_2;
extern double g_HeI_para_1s_0, g_HeI_para_2s_0, g_HeI_para_2p_1, g_HeI_para_3s_0,
    g_HeI_para_3d_2, g_HeI_para_4s_0, g_HeI_para_4d_2, g_HeI_para_5s_0, g_HeI_para_5d_2;
extern double E_HeI_ortho_2s_1, E_HeI_ortho_2p_1, E_HeI_ortho_3s_1, E_HeI_ortho_3d_1,
    E_HeI_ortho_3d_2;
extern double g_HeI_ortho_2s_1, g_HeI_ortho_2p_1, g_HeI_ortho_2p, g_HeI_ortho_3s_1,
    g_HeI_ortho_3d_1, g_HeI_ortho_3d_2;

// He I decay rates, upper level then lower level
extern double A_HeI_para_2p_1_1s_0, A_HeI_para_2p_1_2s_0, A_HeI_para_3s_0_2p_1,
    A_HeI_para_3d_2_2p_1, A_HeI_para_4s_0_2p_1, A_HeI_para_4d_2_2p_1, A_HeI_para_5s_0_2p_1,
    A_HeI_para_5d_2_2p_1;
extern double A_HeI_ortho_2p_1_2s_1, A_HeI_ortho_3s_1_2p_1, A_HeI_ortho_3d_2_2p_1,
    A_HeI_ortho_3d_1_2p_1;
extern double A_HeI_ortho_2p_1_para_1s_0;  // intercombination line 2^3P_1 -> 1^1S_0

// He I ionization energies and the constants the network uses
extern double I1_HeI;           // from the ground state
extern double I2s_HeI;          // from para 2s
extern double I2p_HeI;          // from para 2p
extern double I2s_orto_HeI;     // from ortho 2s
extern double I2p_orto_HeI;     // from ortho 2p
extern double E_2p2sHeI;        // para 2p above para 2s
extern double E_2p2sHeI_orto;   // ortho 2p above ortho 2s
extern double A_2s1sHeI;        // two-photon decay para 2s -> ground
extern double A_2p1s_paraHeI;   // resonance decay para 2p -> ground
extern double A_2p1s_ortoHeI;   // intercombination decay averaged over the ortho 2p term
extern double lambd_aHeI;       // para 2p -> ground wavelength
extern double lambd_a_ortoHeI;  // ortho 2p -> ground wavelength

// Frequency (Hz) of the He I resonance line to the ground state from the
// upper level whose ionization energy is I_upper (erg): (I1_HeI - I_upper)
// / (2 pi hbar), formed as (I1_HeI - I_upper) * 0.5 / pi / h.
double HeI_line_frequency(double I_upper);

// Write the level data of each atom or ion from the constants (I, V_*,
// eV_erg, h, c, pi).
void HydI_atomic_data();
void HeII_atomic_data();
void HeI_atomic_data();

#endif
