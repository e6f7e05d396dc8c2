#include "program/parameter_files.h"

#include "params/validation.h"
#include "program/physics_options_file.h"
#include "program/reader.h"

kelvarn::Parameters unread_parameters() {
  kelvarn::Parameters p;
  // Five files without "physics.in" are the standard model (the library's
  // own default is the accurate setting).
  p.options = kelvarn::standard_options;
  p.number_of_info_points = 1;
  p.F_H = 1.0;
  return p;
}

void read_redshift_values(FILE* file, kelvarn::Parameters& p) {
  read_real_entry(file, &p.z_begin);
  read_real_entry(file, &p.z_end);
  read_real_entry(file, &p.D_ln_1_plus_z);
  read_real_entry(file, &p.norm);
  read_integer_entry(file, &p.number_of_info_points);
}

void read_fine_effects_values(FILE* file, kelvarn::Parameters& p) {
  read_integer_entry(file, &p.Number_of_levels_for_Resonant_Feedback);
}

void read_fund_values(FILE* file, kelvarn::Parameters& p) {
  read_real_entry(file, &p.G);
  read_real_entry(file, &p.h);
  read_real_entry(file, &p.c);
  read_real_entry(file, &p.m_e);
  read_real_entry(file, &p.m_p);
  read_real_entry(file, &p.e);
  read_last_real_entry(file, &p.kB);
}

void read_fudge_values(FILE* file, kelvarn::Parameters& p) {
  read_real_entry(file, &p.F_H);
  read_real_entry(file, &p.A_perturbation_H);
  read_real_entry(file, &p.z_perturbation);
  read_real_entry(file, &p.Delta_z_perturbation);
}

void read_cosmological_values(FILE* file, kelvarn::Parameters& p) {
  read_real_entry(file, &p.H0);
  read_real_entry(file, &p.omega_m);
  read_real_entry(file, &p.omega_lambda);
  read_integer_entry(file, &p.nu_number);
  read_real_entry(file, &p.omega_b);
  read_real_entry(file, &p.X_M);
  read_real_entry(file, &p.T0);
}

namespace {

// Prints the messages of a refusal as the program gives them.
int refused(const message_list& messages) {
  for (const kelvarn::Message& message : messages) std::printf("%s", message.text.c_str());
  return 1;
}

}  // namespace

int read_parameters(kelvarn::Parameters& p) {
  const struct {
    const char* name;
    void (*read_values)(FILE*, kelvarn::Parameters&);
    bool (*check)(const kelvarn::Parameters&, message_list&);
  } files[] = {
      {"redshifts.in", read_redshift_values, check_redshift_range},
      {"fine_effects.in", read_fine_effects_values, check_fine_effects},
      {"fund.in", read_fund_values, check_fund_const},
      {"fudge_factors.in", read_fudge_values, check_fudge_factors},
      {"cosm_p.in", read_cosmological_values, check_cosmological_const},
  };
  message_list messages;
  for (const auto& file : files) {
    if (read_parameter_file(file.name, file.read_values, p)) return 1;
    if (!file.check(p, messages)) return refused(messages);
  }
  // The optional physics options, after the five.
  if (init_physics_options(p.options)) return 1;
  if (!check_physics_options(p, messages)) return refused(messages);
  if (!check_march_has_steps(p, messages)) return refused(messages);
  return 0;
}
