// The cosmological background: expansion rate, number densities and radiation
// temperature, from the cosmological parameters ("cosm_p.in") and the
// constants.
#ifndef KELVARN_PARAMS_COSMOLOGY_H
#define KELVARN_PARAMS_COSMOLOGY_H

#include <functional>
#include <memory>

#include "params/neutrino_density.h"

namespace kelvarn {
struct Parameters;
}

// The background of a run: set once from its parameters and constants
// (run_parameters::derive_cosmological_const), const afterwards in the run's set-up. All 0
// before.
struct cosmology_data {
  // As given ("cosm_p.in"), but the Hubble constant, which is here in s^-1
  // under a name of its own (the parameter H0 is in km s^-1 Mpc^-1).
  double H0_per_s = 0;      // Hubble constant, s^-1 (the parameter H0 times km_Mp)
  double omega_m = 0;       // density parameter of all matter
  double omega_lambda = 0;  // density parameter of the cosmological constant
  int nu_number = 0;        // number of relativistic neutrino species
  double omega_b = 0;       // density parameter of baryons
  double X_M = 0;           // hydrogen mass fraction
  double T0 = 0;            // radiation temperature today, K

  // Derived.
  double km_Mp = 0;         // km per Mpc as conversion factor, 3.2407765e-20
  double He_to_H = 0;       // helium atom mass in hydrogen atom masses, 3.9715
  double X_N = 0;           // share of hydrogen among all nuclei
  double Y_N = 0;           // share of helium among all nuclei
  double delta_el = 0;      // nuclei per electron, 1/(X_N + 2 Y_N)
  double ro_crit = 0;       // critical density today, g cm^-3
  double N0_b = 0;          // baryons today in hydrogen atom masses, cm^-3
  double N0_H = 0;          // hydrogen nuclei today, cm^-3
  double N0_e = 0;          // electrons today (free and bound), cm^-3
  double N0_nuclear = 0;    // nuclei today, cm^-3
  double eV_erg = 0;        // erg per eV, 1.6021765e-12
  double omega_gamma = 0;   // density parameter of the background radiation
  double omega_nu_rel = 0;  // density parameter of the relativistic neutrinos
  double omega_k = 0;       // curvature density parameter

  // Beyond flat LambdaCDM with whole massless neutrinos (set by
  // derive_background_extensions; none of it in the standard background,
  // whose H(z) is then the sum of the terms above, bit for bit).
  bool extended_expansion = false;  // H(z) takes the terms below
  int massive_neutrinos = 0;        // massive species, 0 to 3
  double y_nu[3] = {0, 0, 0};       // m c^2 / (k_B T_nu) of each massive species today
  double omega_nu_species = 0;      // density parameter of one such species were it massless
  std::shared_ptr<const neutrino_density_table> nu_density;  // their F(y), made once a run
  double w0 = -1, wa = 0;                                    // dark energy: w(a) = w0 + wa (1 - a)
  // An expansion history of one's own, H(z) in s^-1, in place of the terms
  // (empty when none).
  std::function<double(double)> given_H;

  // The neutrinos, dark energy and expansion of `parameters` beyond the
  // seven entries of the standard background, over the background that
  // derive_cosmological_const made: the massless neutrinos' share of N_eff,
  // the massive species, the curvature that closes the sum with them.
  void derive_background_extensions(const kelvarn::Parameters& parameters);
  // H(z) from the density terms with the extensions (s^-1).
  double extended_H(double z) const;
  // H(z) beyond the standard background: the given history, or the terms
  // with the extensions (s^-1). Kept out of line, so that the standard
  // march, which calls H at every step, carries none of it.
  [[gnu::cold, gnu::noinline]] double H_beyond_standard(double z) const;

  // Expansion rate at redshift z, s^-1.
  double H(double z) const {
    return __builtin_expect(extended_expansion, 0) ? H_beyond_standard(z) : standard_H(z);
  }
  double standard_H(double z) const;  // from the seven entries' terms alone
  static double redshift(double x);   // the redshift whose ln(1+z) is x
  double N_nuclear(double z) const;   // nuclei per cm^3 at z
  double N_e_tot(double z) const;     // electrons (free and bound) per cm^3 at z
  double T_br(double z) const;        // background radiation temperature at z, K
  static double Hav(double x);        // step function: 1 for x >= 0, else 0 (also for NaN)
};

#endif
