#include "atomic/level_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "params/constants.h"
#include "params/cosmology.h"
#include "planck_example.h"
#include "support/fixtures.h"

class AtomicLevelData : public PlanckExample {};

// Hydrogen ionization energy mu e^4 / (2 hbar^2) with the reduced mass and the
// constants of the example (13.598 eV), computed by hand in extended precision.
const double rydberg_energy = 2.1786854188785344e-11;  // erg

TEST_F(AtomicLevelData, HydrogenLikeLevelsScaleWithNuclearCharge) {
  // Ionization energy from level n of a nucleus of charge Z: Z^2 / n^2 Ry.
  struct level {
    const char* name;
    const double* energy;
    double Z2_over_n2;
  };
  for (const level& l : std::vector<level>{{"H n=1", &setup.I1_HydI, 1},
                                           {"H n=2", &setup.I2s_HydI, 0.25},
                                           {"He II n=1", &setup.I1_HeII, 4},
                                           {"He II n=2", &setup.I2s_HeII, 1}})
    EXPECT_TRUE(
        relatively_near(*l.energy, l.Z2_over_n2 * rydberg_energy, tolerance::many_roundings))
        << l.name;

  // Two-photon decay: 8.2246 s^-1 for hydrogen (the published value, five
  // digits), Z^6 times that for He II.
  constexpr double five_digits = 1e-4;  // s^-1
  EXPECT_NEAR(setup.A_2s1sHydI, 8.2246, five_digits);
  EXPECT_DOUBLE_EQ(setup.A_2s1sHeII, 64 * setup.A_2s1sHydI);
}

TEST_F(AtomicLevelData, ResonanceWavelengthsFollowFromIonizationEnergies) {
  // lambda = 2 pi hbar c / (I_1 - I_2p); reference values by hand in extended
  // precision: Lyman-alpha 1215.684 A, He II 303.92 A, He I 584.33 A and the
  // intercombination line 591.41 A.
  struct line {
    const char* name;
    const double* wavelength;
    double expected;  // cm
  };
  for (const line& l :
       std::vector<line>{{"H", &setup.lambd_aHydI, 1.2156844567578988e-5},
                         {"He II", &setup.lambd_aHeII, 1.2156844567578988e-5 / 4},
                         {"He I singlet", &setup.lambd_aHeI, 5.8433493499106532e-6},
                         {"He I triplet", &setup.lambd_a_ortoHeI, 5.9141192088572483e-6}})
    EXPECT_TRUE(relatively_near(*l.wavelength, l.expected, tolerance::hand_value)) << l.name;
}

TEST_F(AtomicLevelData, HeliumIonizationEnergiesAgreeWithLevelEnergies) {
  // The measured ionization energies and level energies are independent
  // tables; the ionization energy of an excited level is I1 less the level's
  // energy to within 1e-4 eV.
  constexpr double tables_agree = 1e-4;  // eV
  struct level {
    const char* name;
    const double* ionization_energy;  // erg
    const double* level_energy;       // eV
  };
  const double I1 = setup.I1_HeI / setup.eV_erg;
  for (const level& l :
       std::vector<level>{{"para 2s", &setup.I2s_HeI, &setup.E_HeI_para_2s_0},
                          {"para 2p", &setup.I2p_HeI, &setup.E_HeI_para_2p_1},
                          {"ortho 2s", &setup.I2s_orto_HeI, &setup.E_HeI_ortho_2s_1},
                          {"ortho 2p", &setup.I2p_orto_HeI, &setup.E_HeI_ortho_2p_1}})
    EXPECT_NEAR(I1 - *l.ionization_energy / setup.eV_erg, *l.level_energy, tables_agree) << l.name;
  EXPECT_TRUE(relatively_near(I1, 24.5874, tolerance::few_roundings));  // eV to erg and back
  EXPECT_NEAR(setup.E_2p2sHeI / setup.eV_erg, setup.E_HeI_para_2p_1 - setup.E_HeI_para_2s_0,
              tables_agree);
  EXPECT_NEAR(setup.E_2p2sHeI_orto / setup.eV_erg, setup.E_HeI_ortho_2p_1 - setup.E_HeI_ortho_2s_1,
              tables_agree);
  // Triplet levels lie below their singlet partners; the ortho 3d J=1 level
  // lies above J=2.
  EXPECT_LT(setup.E_HeI_ortho_2s_1, setup.E_HeI_para_2s_0);
  EXPECT_LT(setup.E_HeI_ortho_2p_1, setup.E_HeI_para_2p_1);
  EXPECT_GT(setup.E_HeI_ortho_3d_1, setup.E_HeI_ortho_3d_2);
}

TEST_F(AtomicLevelData, HeliumDecaysToTheGroundState) {
  // Two-photon decay of the singlet 2s level: 51.3 s^-1.
  EXPECT_TRUE(relatively_near(setup.A_2s1sHeI, 51.3, tolerance::few_roundings));
  // Only J = 1 of the 2^3P term (weights 1 + 3 + 5) decays to the ground
  // state: the term's rate is a third of the level's.
  EXPECT_DOUBLE_EQ(setup.A_2p1s_ortoHeI, setup.A_HeI_ortho_2p_1_para_1s_0 / 3);
  EXPECT_DOUBLE_EQ(setup.A_2p1s_ortoHeI, 177.58 / 3);
  EXPECT_EQ(setup.g_HeI_ortho_2p, setup.g_HeI_ortho_2p_1 + 1 + 5);
  EXPECT_EQ(setup.A_2p1s_paraHeI, setup.A_HeI_para_2p_1_1s_0);
}

// Each constant scales as V_energy^E V_one_photon^O V_two_photon^T when the
// fundamental constants change; doubling one factor at a time must change
// each constant by exactly 2^(its exponent).
TEST_F(AtomicLevelData, ScaleFactorsReachExactlyTheirConstants) {
  // A copy of the run's set-up, whose level data are written anew.
  run_setup scaled = setup;
  struct constant {
    const char* name;
    const double* value;
    int E, O, T;
  };
  const std::vector<constant> constants = {
      {"A_2s1sHydI", &scaled.A_2s1sHydI, 0, 0, 1},
      {"I1_HydI", &scaled.I1_HydI, 0, 0, 0},
      {"I2s_HydI", &scaled.I2s_HydI, 0, 0, 0},
      {"lambd_aHydI", &scaled.lambd_aHydI, 0, 0, 0},
      {"I2s_HeII", &scaled.I2s_HeII, 0, 0, 0},
      {"I1_HeII", &scaled.I1_HeII, 0, 0, 0},
      {"A_2s1sHeII", &scaled.A_2s1sHeII, 0, 0, 1},
      {"lambd_aHeII", &scaled.lambd_aHeII, 0, 0, 0},
      {"E_HeI_para_1s_0", &scaled.E_HeI_para_1s_0, 0, 0, 0},
      {"E_HeI_para_2s_0", &scaled.E_HeI_para_2s_0, 1, 0, 0},
      {"E_HeI_para_2p_1", &scaled.E_HeI_para_2p_1, 1, 0, 0},
      {"E_HeI_para_3s_0", &scaled.E_HeI_para_3s_0, 1, 0, 0},
      {"E_HeI_para_3d_2", &scaled.E_HeI_para_3d_2, 1, 0, 0},
      {"E_HeI_para_4s_0", &scaled.E_HeI_para_4s_0, 1, 0, 0},
      {"E_HeI_para_4d_2", &scaled.E_HeI_para_4d_2, 1, 0, 0},
      {"E_HeI_para_5s_0", &scaled.E_HeI_para_5s_0, 1, 0, 0},
      {"E_HeI_para_5d_2", &scaled.E_HeI_para_5d_2, 1, 0, 0},
      {"E_HeI_ortho_2s_1", &scaled.E_HeI_ortho_2s_1, 1, 0, 0},
      {"E_HeI_ortho_2p_1", &scaled.E_HeI_ortho_2p_1, 1, 0, 0},
      {"E_HeI_ortho_3s_1", &scaled.E_HeI_ortho_3s_1, 1, 0, 0},
      {"E_HeI_ortho_3d_1", &scaled.E_HeI_ortho_3d_1, 1, 0, 0},
      {"E_HeI_ortho_3d_2", &scaled.E_HeI_ortho_3d_2, 1, 0, 0},
      {"g_HeI_para_2p_1", &scaled.g_HeI_para_2p_1, 0, 0, 0},
      {"g_HeI_ortho_2p", &scaled.g_HeI_ortho_2p, 0, 0, 0},
      {"A_HeI_para_2p_1_1s_0", &scaled.A_HeI_para_2p_1_1s_0, 0, 0, 0},
      {"A_HeI_para_2p_1_2s_0", &scaled.A_HeI_para_2p_1_2s_0, 0, 0, 0},
      {"A_HeI_para_3s_0_2p_1", &scaled.A_HeI_para_3s_0_2p_1, 0, 0, 0},
      {"A_HeI_para_3d_2_2p_1", &scaled.A_HeI_para_3d_2_2p_1, 0, 0, 0},
      {"A_HeI_para_4s_0_2p_1", &scaled.A_HeI_para_4s_0_2p_1, 0, 0, 0},
      {"A_HeI_para_4d_2_2p_1", &scaled.A_HeI_para_4d_2_2p_1, 0, 0, 0},
      {"A_HeI_para_5s_0_2p_1", &scaled.A_HeI_para_5s_0_2p_1, 0, 0, 0},
      {"A_HeI_para_5d_2_2p_1", &scaled.A_HeI_para_5d_2_2p_1, 0, 0, 0},
      {"A_HeI_ortho_2p_1_2s_1", &scaled.A_HeI_ortho_2p_1_2s_1, 0, 0, 0},
      {"A_HeI_ortho_3s_1_2p_1", &scaled.A_HeI_ortho_3s_1_2p_1, 0, 0, 0},
      {"A_HeI_ortho_3d_2_2p_1", &scaled.A_HeI_ortho_3d_2_2p_1, 0, 0, 0},
      {"A_HeI_ortho_3d_1_2p_1", &scaled.A_HeI_ortho_3d_1_2p_1, 0, 0, 0},
      {"A_HeI_ortho_2p_1_para_1s_0", &scaled.A_HeI_ortho_2p_1_para_1s_0, 0, 1, 0},
      {"I1_HeI", &scaled.I1_HeI, 1, 0, 0},
      {"I2s_HeI", &scaled.I2s_HeI, 1, 0, 0},
      {"I2p_HeI", &scaled.I2p_HeI, 1, 0, 0},
      {"I2s_orto_HeI", &scaled.I2s_orto_HeI, 1, 0, 0},
      {"I2p_orto_HeI", &scaled.I2p_orto_HeI, 1, 0, 0},
      {"E_2p2sHeI", &scaled.E_2p2sHeI, 1, 0, 0},
      {"E_2p2sHeI_orto", &scaled.E_2p2sHeI_orto, 1, 0, 0},
      {"A_2s1sHeI", &scaled.A_2s1sHeI, 0, 0, 1},
      {"A_2p1s_paraHeI", &scaled.A_2p1s_paraHeI, 0, 0, 0},
      {"A_2p1s_ortoHeI", &scaled.A_2p1s_ortoHeI, 0, 1, 0},
      {"lambd_aHeI", &scaled.lambd_aHeI, -1, 0, 0},
      {"lambd_a_ortoHeI", &scaled.lambd_a_ortoHeI, -1, 0, 0},
  };
  std::vector<double> reference;
  for (const constant& k : constants) reference.push_back(*k.value);

  struct factor {
    const char* name;
    double* value;
    int constant::*exponent;
  };
  for (const factor& f :
       std::vector<factor>{{"V_energy", &scaled.V_energy, &constant::E},
                           {"V_one_photon", &scaled.V_one_photon, &constant::O},
                           {"V_two_photon", &scaled.V_two_photon, &constant::T}}) {
    ASSERT_EQ(*f.value, 1.0) << f.name;
    *f.value = 2;
    scaled.HeII_atomic_data();
    scaled.HeI_atomic_data();
    scaled.HydI_atomic_data();
    for (size_t i = 0; i < constants.size(); ++i)
      EXPECT_EQ(*constants[i].value, std::ldexp(reference[i], constants[i].*f.exponent))
          << constants[i].name << " with " << f.name << " = 2";
    *f.value = 1;
  }
}
