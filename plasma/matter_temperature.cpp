#include "plasma/matter_temperature.h"

#include <cmath>

#include "plasma/energy_injection.h"

compton_coupling compton_coupling_at(double zz, double x_ionized_at_start, const run_setup& setup) {
  return compton_coupling_at(zz, setup.H(zz), x_ionized_at_start, setup);
}

compton_coupling compton_coupling_at(double zz, double H_zz, double x_ionized_at_start,
                                     const run_setup& setup) {
  return {std::pow(setup.T_br(zz), 4) * (((8 * setup.sigma_t) * 4) * setup.a_St_B_stand) /
              (H_zz * ((3 * setup.me) * setup.c) * setup.c),
          x_ionized_at_start * setup.N_nuclear(zz) / setup.N_e_tot(zz)};
}

double matter_temperature::T_matter(double zz, const compton_coupling& coupling, double x_e,
                                    const run_setup& setup) {
  const double u = 1 + zz;
  // Free electrons among all free particles, nuclei counted as at the pass start.
  const double xe = x_e;
  const double fe = xe / (coupling.nuclei + xe);
  const double R = fe * coupling.K;
  const double eps = 1 / (1 + R);
  epsT0 = eps;
  if (eps <= coupled_eps_max) {
    // Quasi-static T_m = T_br (1 - eps) with the drift of eps over the step.
    const double T =
        (1 - (((eps - epsT0_) * u) / (u * setup.step_ln_1_plus_z) / R + eps)) * (u * setup.T0);
    z_decoup = zz;
    T_decoup = T;
    return T;
  }
  return std::pow((zz + 1) / (1 + z_decoup), 2) * T_decoup;
}

namespace {

// dT_m/d ln(1+z) without its 2 T_m + R T_m part: the Compton term toward
// the radiation and the heating, -R T_r - q (K), for R and the heating's
// electron and particle shares at xe and x_ion.
struct energy_terms {
  double R;       // Compton-to-expansion ratio of all free particles
  double source;  // R T_r + q, K
};

energy_terms energy_terms_at(double K, double nuclei, double T_r, double heating, double xe,
                             double x_ion) {
  const double particles = nuclei + xe;  // free particles per electron (free or bound)
  const double R = xe / particles * K;
  double source = R * T_r;
  if (heating != 0) source = source + heat_share(x_ion) * heating / particles;
  return {R, source};
}

}  // namespace

namespace {

// eps_dep / (1.5 kB N_e_tot H) at zz, K.
double heating_at(double zz, double H_zz, double deposited, const run_setup& setup) {
  return deposited / (1.5 * setup.kB * setup.N_e_tot(zz) * H_zz);
}

}  // namespace

matter_energy_step matter_energy_step_at(double zz, double H_zz, double zz_, double H_zz_, double h,
                                         double T_, double xe_, double x_ion_, double xe,
                                         double deposited, double deposited_, bool first,
                                         const run_setup& setup) {
  matter_energy_step s{};
  s.h = h;
  s.K = compton_coupling_at(zz, H_zz, 0, setup).K;
  s.nuclei = setup.N_nuclear(zz) / setup.N_e_tot(zz);
  s.T_r = setup.T_br(zz);
  s.heating = heating_at(zz, H_zz, deposited, setup);
  s.T_previous = T_;
  s.stiff = first || -h * (xe / (s.nuclei + xe) * s.K) >= 1;
  if (!s.stiff) {
    const energy_terms previous = energy_terms_at(
        compton_coupling_at(zz_, H_zz_, 0, setup).K, setup.N_nuclear(zz_) / setup.N_e_tot(zz_),
        setup.T_br(zz_), heating_at(zz_, H_zz_, deposited_, setup), xe_, x_ion_);
    s.previous_slope = (2 + previous.R) * T_ - previous.source;
  }
  return s;
}

double integrated_T_matter(const matter_energy_step& s, double xe, double x_ion) {
  const energy_terms now = energy_terms_at(s.K, s.nuclei, s.T_r, s.heating, xe, x_ion);
  if (s.stiff) return (s.T_previous - s.h * now.source) / (1 - s.h * (2 + now.R));
  const double half = 0.5 * s.h;
  return (s.T_previous + half * (s.previous_slope - now.source)) / (1 - half * (2 + now.R));
}
