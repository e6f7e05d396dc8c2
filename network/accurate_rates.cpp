#include "network/accurate_rates.h"

#include <cmath>

#include "plasma/energy_injection.h"
#include "plasma/matter_temperature.h"
#include "transfer/helium_line_escape.h"
#include "transfer/overheating.h"

namespace {

// Share of the atoms arriving in the first excited level that reach the
// ground state (see network/rate_matrix.cpp): 1 where both rates vanish.
double inhibition(double to_ground, double ionization) {
  const double total = to_ground + ionization;
  if (to_ground == 0 && total == 0) return 1.0;
  return to_ground / total;
}

// An abundance as the escape rates take it: an integrator may leave a
// vanishing one a rounding below 0.
double non_negative(double x) { return x > 0 ? x : 0; }

// The cache kept for the redshift of `at`: forgotten when it was another's.
void cache_for(const accurate_at_z& at, accurate_cache& cache) {
  if (cache.z != at.z) {
    cache.z = at.z;
    cache.T_m = cache.x_HeI = cache.x_HI = -1;
  }
}

// The calibrated hydrogen recombination coefficient at T_m with its heating
// term in T_r / T_m (cm^3 s^-1), kept while T_m stays.
double recombination_at(const accurate_at_z& at, double T_m, const run_setup& s,
                        accurate_cache& cache) {
  cache_for(at, cache);
  if (T_m != cache.T_m) {
    cache.T_m = T_m;
    cache.recomb_HydII = s.unheated_calibrated_recomb_HydII(T_m) * s.F_H *
                         heating_factor(T_m, at.T_r, at.heating_curves);
  }
  return cache.recomb_HydII;
}

}  // namespace

accurate_run accurate_run_of(const run_setup& s) {
  accurate_run run{};
  run.lines = {std::pow(s.lambd_aHeII, 3.0),
               std::pow(s.lambd_aHeI, 3.0),
               std::pow(s.lambd_a_ortoHeI, 3.0),
               std::pow(s.lambd_aHydI, 3.0),
               s.kappa_H_per_fraction(s.c / s.lambd_a_ortoHeI),
               para_heliumI_line_of_run(s),
               ortho_heliumI_line_of_run(s)};
  run.injecting = injects_energy(s.physics_options);
  run.delayed = run.injecting && s.physics_options.deposition == deposition_model::delayed;
  run.size = run.delayed ? 7 : 6;
  return run;
}

accurate_at_z rates_at_z(double z, const run_setup& s, const accurate_run& run) {
  accurate_at_z at{};
  at.z = z;
  at.H = s.H(z);
  at.T_r = s.T_br(z);
  at.N_e_tot = s.N_e_tot(z);
  const double N = s.N_nuclear(z);
  const double a = 1 + z;
  at.n_H = s.N0_H * a * a * a;
  const double T = at.T_r, kT = s.kB * T;
  at.rates = s.radiation_rates_for<hydrogen_model::calibrated>(T);
  at.ground = {std::exp((s.I2s_HeII - s.I1_HeII) / kT), std::exp((s.I2s_HeI - s.I1_HeI) / kT),
               std::exp((s.I2s_orto_HeI - s.I1_HeI) / kT), std::exp((s.I2s_HydI - s.I1_HydI) / kT)};
  at.calibration = s.calibration_at(T);
  // The heating term's curves, nil above the temperature where they end.
  if (T < s.recombination_heating_top()) at.heating_curves = s.recombination_heating_at(T);
  at.boltzmann_2p2s = std::exp(-s.E_2p2sHeI / kT) * at.calibration.singlet;
  at.boltzmann_2p2s_orto = std::exp(-s.E_2p2sHeI_orto / kT) * at.calibration.triplet;
  // Weight of the 2p term over the ground state: 3, and 9 for the whole triplet term.
  at.HeII_line = s.sobolev_line_of(at.H, N, run.lines.lambda_cubed_HeII, 3);
  at.para_line = s.sobolev_line_of(at.H, N, run.lines.lambda_cubed_para, 3);
  at.ortho_line = s.sobolev_line_of(at.H, N, run.lines.lambda_cubed_ortho, 9);
  at.hydrogen_line = s.sobolev_line_of(at.H, N, run.lines.lambda_cubed_hydrogen, 3);
  at.para_removal = para_heliumI_line_at(z, run.lines.para, s);
  at.ortho_removal = ortho_heliumI_line_at(z, run.lines.ortho, s);
  // The nuclei of the coupling are not used: R below counts the free
  // particles of the current state.
  at.compton = compton_coupling_at(z, at.H, 0, s).K;
  at.heating = 1 / (1.5 * s.kB * at.N_e_tot * at.H);
  if (run.injecting) at.injected = injected_power(z, s);
  if (run.delayed) at.delayed_k = delayed_coupling(z, at.H, s);
  return at;
}

void accurate_derivative(const accurate_at_z& at, const double* y, double* dy, const run_setup& s,
                         const accurate_run& run, accurate_cache& cache) {
  const double x_HI = non_negative(y[i_HI]), x_HII = non_negative(y[i_HII]);
  const double x_HeI = non_negative(y[i_HeI]), x_HeII = non_negative(y[i_HeII]);
  const double x_HeIII = non_negative(y[i_HeIII]);
  const double T_m = y[i_Tm];
  // Free electrons over all electrons, and per cm^3.
  const double electrons = (x_HII + x_HeII + 2 * x_HeIII) * s.delta_el;
  const double n_e = electrons * at.N_e_tot;
  const radiation_rates& r = at.rates;
  const double recomb_HydII = recombination_at(at, T_m, s, cache);

  // The inhibition coefficients at the current fractions of the lower levels.
  const double CHeIII =
      inhibition(3 * sobolev_rate(at.HeII_line, x_HeII) + s.A_2s1sHeII, r.ion_HeII);
  if (x_HeI != cache.x_HeI || x_HI != cache.x_HI) {
    cache.x_HeI = x_HeI;
    cache.x_HI = x_HI;
    const double para_escape =
        thin_or_thick_escape_rate(s.A_2p1s_paraHeI, sobolev_rate(at.para_line, x_HeI));
    cache.para = para_escape + hydrogen_removal_rate(at.para_removal, x_HeI, x_HI);
    const double ortho_rate = sobolev_rate(at.ortho_line, x_HeI);
    const double ortho_escape =
        continuum_share(fraction_guarded(x_HeI) * at.ortho_removal.line_opacity,
                        run.lines.ortho_continuum_opacity * fraction_guarded(x_HI)) *
        thick_line_share(s.A_2p1s_ortoHeI, ortho_rate) * ortho_rate;
    cache.ortho = ortho_escape + hydrogen_removal_rate(at.ortho_removal, x_HeI, x_HI);
  }
  const double CHeII = inhibition(at.boltzmann_2p2s * 3 * cache.para + s.A_2s1sHeI, r.ion_HeI);
  const double CHeII_orto = inhibition(at.boltzmann_2p2s_orto * 3 * cache.ortho, r.ion_orto_HeI);
  const double CHydII =
      inhibition(calibrated_lyman_alpha_escape(3 * sobolev_rate(at.hydrogen_line, x_HI),
                                               s.A_2s1sHydI, at.calibration) +
                     s.A_2s1sHydI,
                 r.ion_HydI);

  // The six transitions (s^-1 per particle of the source).
  const double HeIII_to_HeII = CHeIII * n_e * r.recomb_HeIII;
  const double HeII_to_HeIII = at.ground.HeII * CHeIII * r.ion_HeII;
  const double HeII_to_HeI = n_e * CHeII_orto * r.recomb_orto_HeII + n_e * CHeII * r.recomb_HeII;
  // 3: weight of the 2^3S level over the ground state.
  const double HeI_to_HeII =
      at.ground.HeI * CHeII * r.ion_HeI + at.ground.HeI_orto * 3 * CHeII_orto * r.ion_orto_HeI;
  const double HII_to_HI = CHydII * n_e * recomb_HydII;
  double HI_to_HII = at.ground.HydI * CHydII * r.ion_HydI;
  const double deposited = !run.injecting ? 0 : run.delayed ? y[i_deposited] : at.injected;
  // x_e = n_e / n_H, the variable of the calibrated atom's split of the
  // deposited energy.
  const double x_e = (s.N0_e * electrons) / s.N0_H;
  if (run.injecting)
    HI_to_HII +=
        full_atom_injected_ionization_rate(deposited, at.n_H * (x_HI / s.X_N), x_e, CHydII, s);

  // d/d ln(1+z) = -(1/H) d/dt.
  const double per_l = -1 / at.H;
  const double hydrogen = (HII_to_HI * y[i_HII] - HI_to_HII * y[i_HI]) * per_l;
  const double helium_I = (HeII_to_HeI * y[i_HeII] - HeI_to_HeII * y[i_HeI]) * per_l;
  const double helium_III = (HeIII_to_HeII * y[i_HeIII] - HeII_to_HeIII * y[i_HeII]) * per_l;
  dy[i_HI] = hydrogen;
  dy[i_HII] = -hydrogen;
  dy[i_HeI] = helium_I;
  dy[i_HeII] = helium_III - helium_I;
  dy[i_HeIII] = -helium_III;

  // The matter energy equation dT_m/d ln(1+z) = 2 T_m - R (T_r - T_m) - q
  // (plasma/matter_temperature.h), R of all free particles.
  const double particles = s.N0_nuclear / s.N0_e + electrons;
  const double R = electrons / particles * at.compton;
  double source = R * at.T_r;
  if (run.injecting) source = source + heat_share(x_e) * (deposited * at.heating) / particles;
  dy[i_Tm] = (2 + R) * T_m - source;
  if (run.delayed)
    dy[i_deposited] =
        (delayed_dilution + at.delayed_k) * y[i_deposited] - at.delayed_k * at.injected;
}

double accurate_overheating_ln(const accurate_at_z& at, const double* y, const run_setup& s,
                               accurate_cache& cache) {
  // Free electrons over all electrons, as the right-hand side counts them.
  const double x_HII = non_negative(y[i_HII]), x_HeII = non_negative(y[i_HeII]);
  const double x_HeIII = non_negative(y[i_HeIII]);
  const double electrons = (x_HII + x_HeII + 2 * x_HeIII) * s.delta_el;
  return std::log(Hydrogen_radiation_overheating(
      at.z, at.hydrogen_line, {y[i_HI], y[i_HII], electrons},
      recombination_at(at, y[i_Tm], s, cache), at.rates.ion_HydI, s));
}
