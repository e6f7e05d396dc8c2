#include "params/constants.h"

#include <cmath>
#include <initializer_list>

#include "params/reader.h"

double G = 0, h = 0, c = 0, me = 0, mp = 0, e = 0, kB = 0;
double pi = 0;
double me_reduced = 0, I = 0, freq1 = 0, a_St_B = 0, sigma_t = 0, mH = 0;
double V_energy = 0, V_one_photon = 0, V_two_photon = 0, V_recombination = 0;

namespace {

// pi^2 with pi = 3.14159265359.
constexpr double pi_squared_literal = 9.869604401090658;

}  // namespace

const double a_St_B_stand =
    std::pow(k_ref, 4) * pi_squared_literal / 60 / c_ref / c_ref / std::pow(h_ref, 3);

void read_fund_values(FILE* file) {
  read_real_entry(file, &G);
  read_real_entry(file, &h);
  read_real_entry(file, &c);
  read_real_entry(file, &me);
  read_real_entry(file, &mp);
  read_real_entry(file, &e);
  read_last_real_entry(file, &kB);
}

int check_fund_const() {
  pi = 3.14159265359;
  for (double value : {G, h, c, me, mp, e, kB}) {
    if (!positive_finite(value)) {
      printf("G, h, c, m_e, m_p, e, kB values have to be positive and double");
      return 1;
    }
  }
  return 0;
}

int init_fund_const() {
  if (read_parameter_file("fund.in", read_fund_values)) return 1;
  return check_fund_const();
}

void reset_constants() {
  G = h = c = me = mp = e = kB = 0;
  pi = 0;
  me_reduced = I = freq1 = a_St_B = sigma_t = mH = 0;
  V_energy = V_one_photon = V_two_photon = V_recombination = 0;
}

void init_general_assist_const() {
  me_reduced = me / (me / mp + 1);
  I = e * me_reduced * e * e * e / h / h * 0.5;  // mu e^4 / (2 hbar^2)
  freq1 = I * 0.5 / pi / h;
  a_St_B = std::pow(kB, 4) * (pi * pi) / 60 / c / c / h / h / h;
  const double r_e = e * e / me / c / c;  // classical electron radius, cm
  sigma_t = r_e * ((8 * pi / 3) * r_e);
  mH = me + mp;
  V_energy = std::pow(e / e_ref, 4) * (me / me_ref) / std::pow(h / h_ref, 2);
  V_one_photon =
      (me / me_ref) * std::pow(e / e_ref, 10) / std::pow(h / h_ref, 6) / std::pow(c / c_ref, 3);
  V_two_photon =
      (me / me_ref) * std::pow(e / e_ref, 16) / std::pow(h / h_ref, 9) / std::pow(c / c_ref, 6);
  V_recombination = std::pow(e / e_ref, 6) / std::pow(me / me_ref, 1.5) / (h / h_ref) /
                    std::pow(c / c_ref, 3) / std::pow(kB / k_ref, 0.5);
}
