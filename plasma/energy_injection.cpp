#include "plasma/energy_injection.h"

#include <cmath>

#include "params/constants.h"

namespace {

// eV in a GeV: p_ann is given per GeV of dark-matter mass.
constexpr double eV_per_GeV = 1e9;

// Compton scattering of the ~MeV photons that carry delayed energy, as a
// share of the Thomson rate n_H sigma_T c.
constexpr double delayed_scattering_share = 0.1;

// The Thomson rate coefficient sigma_T c of that rate, cm^3 s^-1, under the
// reference constants whatever the run's: the share stands for the
// Klein-Nishina losses of MeV photons, a fixed recipe (HYREC-2's), not a
// cross-section of the run's electrons. With the run's sigma_T (which goes
// as alpha^4 / m_e^2) a run with m_e / m_e0 = 0.90 had x_e 2 % off HYREC-2's.
constexpr double delayed_thomson_rate =
    (e_ref * e_ref / me_ref / c_ref / c_ref) *
    ((8 * 3.14159265359 / 3) * (e_ref * e_ref / me_ref / c_ref / c_ref)) * c_ref;

// Lyman-alpha energy over the ionization energy of hydrogen.
constexpr double lyman_alpha_share = 0.75;

// Energy density of the cold dark matter at zz, erg cm^-3.
double dark_matter_energy_density(double zz, const run_setup& setup) {
  const double a = 1 + zz;
  return (setup.omega_m - setup.omega_b) * setup.ro_crit * setup.c * setup.c * a * a * a;
}

}  // namespace

double delayed_coupling(double zz, double H_zz, const run_setup& setup) {
  const double a = 1 + zz;
  return delayed_scattering_share * setup.N0_H * a * a * a * delayed_thomson_rate / H_zz;
}

double injected_power(double zz, const run_setup& setup) {
  const double rho = dark_matter_energy_density(zz, setup);
  const double GeV = eV_per_GeV * setup.eV_erg;
  return setup.physics_options.p_ann * rho * rho / GeV + setup.physics_options.decay_rate * rho;
}

void energy_deposition::prepare_injection_pass(double z0, const run_setup& setup) {
  deposited_power =
      setup.physics_options.deposition == deposition_model::delayed ? 0 : injected_power(z0, setup);
  deposited_power_ = deposited_power;
}

void energy_deposition::prepare_injection_step(double zz, double H_zz, double zz_, double H_zz_,
                                               const run_setup& setup) {
  deposited_power_ = deposited_power;
  const double injected = injected_power(zz, setup);
  if (setup.physics_options.deposition == deposition_model::on_the_spot) {
    deposited_power = injected;
    return;
  }
  // Trapezoidal step of the linear equation in ln(1+z), backward Euler where
  // the coupling makes it stiff (never at the usual steps).
  const double h = std::log((1 + zz) / (1 + zz_));
  const double k = delayed_coupling(zz, H_zz, setup), k_ = delayed_coupling(zz_, H_zz_, setup);
  const double rate = delayed_dilution + k;
  if (-h * rate < 1) {
    const double slope_ =
        (delayed_dilution + k_) * deposited_power_ - k_ * injected_power(zz_, setup);
    deposited_power = (deposited_power_ + 0.5 * h * (slope_ - k * injected)) / (1 - 0.5 * h * rate);
  } else {
    deposited_power = (deposited_power_ - h * k * injected) / (1 - h * rate);
  }
}

double heat_share(double x_ion) {
  const double x = x_ion < 1 ? x_ion : 1;
  return (1 + 2 * x) / 3;
}

double full_atom_injected_ionization_rate(double deposited, double n_HI, double x_e, double C,
                                          const run_setup& setup) {
  if (!(x_e < 1) || !(n_HI > 0)) return 0;
  // Ionizations and excitations counted in the energies of the standard
  // atom (13.6 and 10.2 eV), whatever the run's constants: the shares are
  // fits to the cascades of fast electrons in the standard atom, and what
  // they give is a number of ionizations (excitations) per energy deposited.
  const double I_standard = setup.I / setup.V_energy;
  return deposited * (1 - x_e) / (3 * n_HI) *
         (1 / I_standard + (1 - C) / (lyman_alpha_share * I_standard));
}

double injected_ionization_rate(double deposited, double n_H, double C, const run_setup& setup) {
  return deposited / (3 * n_H) * (1 / setup.I + (1 - C) / (lyman_alpha_share * setup.I));
}
