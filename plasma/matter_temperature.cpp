#include "plasma/matter_temperature.h"

#include <cmath>

#include "params/constants.h"
#include "params/cosmology.h"
#include "params/run_control.h"
#include "plasma/components.h"

double epsT0 = 0;
double epsT0_ = 0;

namespace {

// Matter temperature and redshift of the latest coupled call, kept for the
// whole run: the adiabatic branch cools from there.
double T_decoup = 0;
double z_decoup = 0;

// Largest relative departure from the radiation temperature still treated
// as Compton-coupled.
constexpr double coupled_eps_max = 0.5;

}  // namespace

compton_coupling compton_coupling_at(double zz) { return compton_coupling_at(zz, H(zz)); }

compton_coupling compton_coupling_at(double zz, double H_zz) {
  return {std::pow(T_br(zz), 4) * (((8 * sigma_t) * 4) * a_St_B_stand) /
              (H_zz * ((3 * me) * c) * c),
          (HeIII.x0 + HydII.x0) * N_nuclear(zz) / N_e_tot(zz)};
}

double T_matter(double zz) { return T_matter(zz, compton_coupling_at(zz)); }

double T_matter(double zz, const compton_coupling& coupling) {
  const double u = 1 + zz;
  // Free electrons among all free particles, nuclei counted as at the pass start.
  const double xe = El.x;
  const double fe = xe / (coupling.nuclei + xe);
  const double R = fe * coupling.K;
  const double eps = 1 / (1 + R);
  epsT0 = eps;
  if (eps <= coupled_eps_max) {
    // Quasi-static T_m = T_br (1 - eps) with the drift of eps over the step.
    const double T = (1 - (((eps - epsT0_) * u) / (u * D_ln_1_plus_z) / R + eps)) * (u * T0);
    z_decoup = zz;
    T_decoup = T;
    return T;
  }
  return std::pow((zz + 1) / (1 + z_decoup), 2) * T_decoup;
}

void reset_matter_temperature() {
  epsT0 = epsT0_ = 0;
  T_decoup = z_decoup = 0;
}
