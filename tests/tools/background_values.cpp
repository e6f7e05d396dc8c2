// background_values: the cosmological background of the parameter files in
// the current directory, as the program computes it, for the Python front's
// tests to compare with.
//
// Usage: background_values Z...
// "fund.in" and "cosm_p.in" are read and checked by the program's own
// readers. Prints, with "%.17g" (enough digits to give back every double
// exactly):
//   one line "name value" for each derived constant of the background;
//   then one line "z H(z) N_e_tot(z) N_nuclear(z) T_br(z)" for each Z given.
// Exit status 0, or 1 when a file is missing or refused (after its message),
// 2 for a Z that is not a number.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "params/run_parameters.h"
#include "params/validation.h"
#include "program/parameter_files.h"
#include "program/reader.h"

namespace {

// Reads `name` into `parameters` with `read_values` and checks it with
// `check`; 0, or 1 after the message.
int read_checked(const char* name, void (*read_values)(FILE*, kelvarn::Parameters&),
                 bool (*check)(const kelvarn::Parameters&, message_list&),
                 kelvarn::Parameters& parameters) {
  if (read_parameter_file(name, read_values, parameters)) return 1;
  message_list messages;
  if (check(parameters, messages)) return 0;
  for (const kelvarn::Message& message : messages) printf("%s", message.text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  kelvarn::Parameters parameters = unread_parameters();
  if (read_checked("fund.in", read_fund_values, check_fund_const, parameters)) return 1;
  if (read_checked("cosm_p.in", read_cosmological_values, check_cosmological_const, parameters))
    return 1;
  const std::unique_ptr<const run_parameters> run(new run_parameters(parameters));
  const run_parameters& p = *run;
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"H0", p.H0_per_s},  // s^-1
      {"omega_gamma", p.omega_gamma},
      {"omega_nu_rel", p.omega_nu_rel},
      {"omega_k", p.omega_k},
      {"N0_H", p.N0_H},
      {"N0_e", p.N0_e},
      {"N0_nuclear", p.N0_nuclear},
      {"sigma_t", p.sigma_t},
      {"c", p.c},
  };
  for (const auto& constant : constants) printf("%s %.17g\n", constant.name, constant.value);
  for (int i = 1; i < argc; ++i) {
    char* end;
    const double z = std::strtod(argv[i], &end);
    if (end == argv[i] || *end != '\0') {
      fprintf(stderr, "background_values: %s is not a redshift\n", argv[i]);
      return 2;
    }
    printf("%.17g %.17g %.17g %.17g %.17g\n", z, p.H(z), p.N_e_tot(z), p.N_nuclear(z), p.T_br(z));
  }
  return 0;
}
