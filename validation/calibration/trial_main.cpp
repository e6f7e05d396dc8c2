// The calibration's trial program: kelvarn with a table of trial nodes of
// the calibrated hydrogen atom read from a file in place of the compiled-in
// one, run in each of the directories given (whose physics.in asks for the
// calibrated atom). Built only for the fit
// (-DKELVARN_CALIBRATION=ON); the program kelvarn never reads such a file.
//
// Usage: kelvarn_calibration_trial NODES_FILE DIRECTORY...
//
// NODES_FILE holds one line per curve, in the order of
// hydrogen_calibration_table: y_first y_step nodes value_1 ... value_nodes.
// Exit status: 0 when every run succeeded, 1 otherwise, 2 for a bad call
// or nodes file.
#include <unistd.h>

#include <cstdio>

#include "atomic/hydrogen_calibration.h"
#include "program/run_kelvarn.h"

namespace {

bool read_curve(FILE* file, calibration_curve& curve) {
  if (std::fscanf(file, "%lf %lf %d", &curve.y_first, &curve.y_step, &curve.nodes) != 3)
    return false;
  if (curve.nodes < 1 || curve.nodes > calibration_max_nodes || !(curve.y_step > 0)) return false;
  for (int k = 0; k < curve.nodes; ++k)
    if (std::fscanf(file, "%lf", &curve.value[k]) != 1) return false;
  return true;
}

bool read_table(const char* name, hydrogen_calibration_table& table) {
  FILE* file = std::fopen(name, "r");
  if (!file) return false;
  const bool read =
      read_curve(file, table.recombination) && read_curve(file, table.lyman_alpha) &&
      read_curve(file, table.lyman_alpha_power) && read_curve(file, table.lyman_alpha_alpha) &&
      read_curve(file, table.lyman_alpha_me) && read_curve(file, table.singlet) &&
      read_curve(file, table.triplet) && read_curve(file, table.singlet_alpha) &&
      read_curve(file, table.singlet_me) && read_curve(file, table.triplet_alpha) &&
      read_curve(file, table.triplet_me) && read_curve(file, table.lyman_alpha_alpha2) &&
      read_curve(file, table.lyman_alpha_me2) && read_curve(file, table.heating) &&
      read_curve(file, table.unheated_track) && read_curve(file, table.lyman_alpha_density) &&
      read_curve(file, table.lyman_alpha_alpha_density) &&
      read_curve(file, table.lyman_alpha_me_density);
  std::fclose(file);
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  hydrogen_calibration_table table = fitted_hydrogen_calibration;
  if (argc < 3 || !read_table(argv[1], table)) {
    std::fputs("usage: kelvarn_calibration_trial NODES_FILE DIRECTORY...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int k = 2; k < argc; ++k) {
    if (chdir(argv[k]) != 0) return 1;
    if (run_kelvarn(table) != 0) status = 1;
  }
  return status;
}
