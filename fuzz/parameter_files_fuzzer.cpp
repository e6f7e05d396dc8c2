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
#include <vector>

#include "params/constants.h"
#include "params/cosmology.h"
#include "params/physics_options.h"
#include "params/run_control.h"

namespace {

// The values of the program before any parameter file is read.
void reset_parameters() {
  reset_constants();
  reset_cosmology();
  reset_run_control();
}

// The constants of the examples, for an input that fund.in rejects.
void set_reference_constants() {
  G = 6.67428e-8;
  h = 1.054571628e-27;
  c = 2.99792458e10;
  me = 9.10938215e-28;
  mp = 1.672621637e-24;
  e = 4.80320427e-10;
  kB = 1.3806504e-16;
}

void require(bool holds) {
  if (!holds) abort();
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

// Reads `content` as a parameter file with `read_values` and returns the
// result of `check`.
int read_and_check(const std::vector<char>& content, void (*read_values)(FILE*), int (*check)()) {
  // An exact-size copy, so that a read beyond the content would leave it.
  std::vector<char> copy(content);
  FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
  if (!file) file = fopen("/dev/null", "rb");  // an empty file
  if (!file) abort();
  read_values(file);
  fclose(file);
  return check();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The messages of the checks are not the point here.
  if (!freopen("/dev/null", "w", stdout)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> content(data, data + size);
  reset_parameters();

  if (read_and_check(content, read_redshift_values, check_redshift_range) == 0) {
    require(positive(z_end) && z_end < z_begin && std::isfinite(z_begin));
    require(z_begin >= 3000 && (z_begin <= 5000 || z_begin >= 7000));
    require(std::isfinite(D_ln_1_plus_z) && D_ln_1_plus_z < 0 && positive(norm_var));
    require(number_of_info_points >= 1);
    // The march advances and ends within the steps it can count.
    const double ln_begin = std::log(1 + z_begin);
    require(ln_begin + D_ln_1_plus_z < ln_begin);
    require((ln_begin - std::log(1 + z_end)) / -D_ln_1_plus_z <= max_march_steps);
  }

  if (read_and_check(content, read_fine_effects_values, check_fine_effects) == 0) {
    require(Number_of_levels_for_Resonant_Feedback >= 1);
    require(Number_of_Iterations == (Number_of_levels_for_Resonant_Feedback > 1 ? 2 : 1));
  }

  if (read_and_check(content, read_fund_values, check_fund_const) == 0) {
    for (double value : {G, h, c, me, mp, e, kB}) require(positive(value));
  } else {
    set_reference_constants();  // so that the background below can be derived
  }
  require(pi == 3.14159265359);
  init_general_assist_const();

  if (read_and_check(content, read_fudge_values, check_fudge_factors) == 0)
    require(positive(F_H) && positive(z_perturbation) && positive(Delta_z_perturbation) &&
            std::isfinite(A_perturbation_H));

  if (read_and_check(content, read_cosmological_values, check_cosmological_const) == 0) {
    require(positive(H0) && positive(omega_m) && positive(omega_lambda) && nu_number >= 1 &&
            positive(omega_b) && positive(X_M) && positive(T0));
    derive_cosmological_const();
  }

  PhysicsOptions options = default_physics_options;
  if (parse_physics_options_text(content.data(), content.size(), options) == 0) {
    require(std::isfinite(options.p_ann) && options.p_ann >= 0);
    require(std::isfinite(options.decay_rate) && options.decay_rate >= 0);
    require(!injects_energy(options) ||
            options.matter_temperature == matter_temperature_model::integrated);
    require(options.hydrogen == hydrogen_model::three_level ||
            options.hydrogen == hydrogen_model::calibrated);
  }
  return 0;
}
