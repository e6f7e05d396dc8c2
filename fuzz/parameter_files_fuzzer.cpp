// libFuzzer target for the parameter files: every input is handed, as the
// whole content of the file, to the reader and the check of each of the five
// parameter files in turn, and to the reader of "physics.in", through the
// same functions the program uses.
//
// Besides the sanitizers, it holds the checks to their word: whatever a check
// accepts must be a value the physics can start from.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "params/run_parameters.h"
#include "params/validation.h"
#include "program/parameter_files.h"
#include "program/physics_options_file.h"

namespace {

// The constants of the examples, for an input that fund.in rejects.
void set_reference_constants(kelvarn::Parameters& p) {
  p.G = 6.67428e-8;
  p.h = 1.054571628e-27;
  p.c = 2.99792458e10;
  p.m_e = 9.10938215e-28;
  p.m_p = 1.672621637e-24;
  p.e = 4.80320427e-10;
  p.kB = 1.3806504e-16;
}

void require(bool holds) {
  if (!holds) abort();
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

// Reads `content` as a parameter file with `read_values` into `p` and
// returns whether `check` accepts it.
bool read_and_check(const std::vector<char>& content,
                    void (*read_values)(FILE*, kelvarn::Parameters&),
                    bool (*check)(const kelvarn::Parameters&, message_list&),
                    kelvarn::Parameters& p) {
  // An exact-size copy, so that a read beyond the content would leave it.
  std::vector<char> copy(content);
  FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
  if (!file) file = fopen("/dev/null", "rb");  // an empty file
  if (!file) abort();
  read_values(file, p);
  fclose(file);
  message_list messages;
  const bool accepted = check(p, messages);
  require(accepted == messages.empty());
  return accepted;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The messages of the readers are not the point here.
  if (!freopen("/dev/null", "w", stdout)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> content(data, data + size);
  kelvarn::Parameters p = unread_parameters();

  if (read_and_check(content, read_redshift_values, check_redshift_range, p)) {
    require(positive(p.z_end) && p.z_end < p.z_begin && std::isfinite(p.z_begin));
    require(p.z_begin >= 3000 && (p.z_begin <= 5000 || p.z_begin >= 7000));
    require(std::isfinite(p.D_ln_1_plus_z) && p.D_ln_1_plus_z > 0 && positive(p.norm));
    require(p.number_of_info_points >= 1);
    // The march advances and ends within the steps it can count.
    const double ln_begin = std::log(1 + p.z_begin);
    require(ln_begin - p.D_ln_1_plus_z < ln_begin);
    require((ln_begin - std::log(1 + p.z_end)) / p.D_ln_1_plus_z <= max_march_steps);
  }

  if (read_and_check(content, read_fine_effects_values, check_fine_effects, p))
    require(p.Number_of_levels_for_Resonant_Feedback >= 1);

  if (read_and_check(content, read_fund_values, check_fund_const, p)) {
    for (double value : {p.G, p.h, p.c, p.m_e, p.m_p, p.e, p.kB}) require(positive(value));
  } else {
    set_reference_constants(p);  // so that the background below can be derived
  }
  require(run_parameters(p).pi == 3.14159265359);

  if (read_and_check(content, read_fudge_values, check_fudge_factors, p))
    require(positive(p.F_H) && positive(p.z_perturbation) && positive(p.Delta_z_perturbation) &&
            std::isfinite(p.A_perturbation_H));

  if (read_and_check(content, read_cosmological_values, check_cosmological_const, p)) {
    require(positive(p.H0) && positive(p.omega_m) && positive(p.omega_lambda) && p.nu_number >= 1 &&
            positive(p.omega_b) && positive(p.X_M) && positive(p.T0));
    // The background derived from them, for the sanitizers to watch.
    const volatile double derived = run_parameters(p).N0_nuclear;
    (void)derived;
  }

  PhysicsOptions options = default_physics_options;
  if (parse_physics_options_text(content.data(), content.size(), options) == 0) {
    require(std::isfinite(options.p_ann) && options.p_ann >= 0);
    require(std::isfinite(options.decay_rate) && options.decay_rate >= 0);
    require(!injects_energy(options) ||
            options.matter_temperature == matter_temperature_model::integrated);
    require(options.hydrogen == hydrogen_model::three_level ||
            options.hydrogen == hydrogen_model::calibrated);
    // What the file accepts, the library accepts.
    kelvarn::Parameters with_options = p;
    with_options.options = options;
    message_list messages;
    require(check_physics_options(with_options, messages));
  }
  return 0;
}
