// kelvarn: the recombination history of hydrogen and helium. Reads its five
// parameter files from the current directory and writes its tables there;
// answers --help and --version. A run refused at its parameter files is
// followed, on standard error, by a hint of what to do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "program/run_kelvarn.h"

namespace {

const char* const help_text =
    "usage: kelvarn [--help | --version]\n"
    "\n"
    "kelvarn computes the recombination history of the early universe: the\n"
    "abundances of H I, H II, He I, He II and He III, the free electrons and the\n"
    "matter temperature, marching down in redshift from z_begin to z_end.\n"
    "\n"
    "Run it without arguments in a directory that holds the five parameter files\n"
    "  redshifts.in  fine_effects.in  fund.in  fudge_factors.in  cosm_p.in\n"
    "(each a list of \"label = value\" entries in a fixed order; the example sets\n"
    "are examples/planck2018/, examples/feedback/ and examples/dark_ages/ of\n"
    "kelvarn's sources, installed under share/kelvarn/examples/) and,\n"
    "optionally, physics.in with named options (\"name = value\" lines, '#'\n"
    "starts a comment):\n"
    "  matter_temperature = quasi_static (default) | integrated\n"
    "      the matter energy equation integrated at every step (needed below\n"
    "      z ~ 300 and for the 21-cm signal of the dark ages)\n"
    "  p_ann = 0 (default) | a number >= 0\n"
    "      dark-matter annihilation f <sigma v> / m_chi, cm^3 s^-1 GeV^-1\n"
    "  decay_rate = 0 (default) | a number >= 0\n"
    "      dark-matter decay rate times the injected share, s^-1\n"
    "  deposition = on_the_spot (default) | delayed\n"
    "      how the injected energy reaches the gas\n"
    "  hydrogen = three_level (default) | calibrated\n"
    "      the effective three-level atom, or the same atom calibrated to the\n"
    "      full multi-level atom\n"
    "  march_tolerance = 1.5e-7 (default) | a number >= 0\n"
    "      relative error per step of the adaptive march of the calibrated atom\n"
    "      with the integrated temperature; 0: the fixed step D_ln_1_plus_z\n"
    "Injection (p_ann or decay_rate above 0) needs matter_temperature =\n"
    "integrated. The setting recommended for science, the accurate setting of\n"
    "the library and the Python package by default, is hydrogen = calibrated\n"
    "with matter_temperature = integrated (examples/dark_ages/physics.in).\n"
    "Without physics.in the run is the standard model.\n"
    "It writes into the same directory the seven tables (z and the value, one\n"
    "line per written step)\n"
    "  HydI.dat  HydII.dat  HeI.dat  HeII.dat  HeIII.dat  el.dat  T_matter.dat\n"
    "and Hyd_Rad_Overheat.dat (z and the logarithm of the radiation overheating\n"
    "at Lyman-alpha, used by the second pass of a feedback run), and last\n"
    "kelvarn.manifest, which names the version, each parameter file as read and\n"
    "each table with its size and CRC-32, so that a reader can tell the files\n"
    "of one run from a mix. Each file is written as <name>.partial and renamed\n"
    "to its name when the whole run has succeeded, the manifest first; a run\n"
    "refused at its parameters writes nothing, and a run that fails later\n"
    "replaces nothing (its files stay as <name>.partial). Messages go to\n"
    "standard output; a long run shows its progress on standard error when\n"
    "that is a terminal, and a run refused for a missing, empty or short\n"
    "parameter file adds there a hint of what the file should hold.\n"
    "\n"
    "Exit status:\n"
    "  0  the run finished and every table was written completely\n"
    "  1  a parameter file is missing or refused, physics.in is refused, another\n"
    "     run is using the directory, a file of the run could not be created or\n"
    "     written, the abundances stopped being finite, or the memory ran out (the\n"
    "     message says which; nothing of the run is then published)\n"
    "  2  an argument other than --help or --version\n";

// The parameter files in the order they are read, with their entries.
struct parameter_file {
  const char* name;
  int entries;
  const char* labels;
};
const parameter_file parameter_files[] = {
    {"redshifts.in", 5, "z_begin, z_end, D_ln_1_plus_z, norm, number_of_info_points"},
    {"fine_effects.in", 1, "Number_of_levels_for_Resonant_Feedback"},
    {"fund.in", 7, "G, h, c, m_e, m_p, e, kB"},
    {"fudge_factors.in", 4, "F_H, A_perturbation_H, z_perturbation, Delta_z_perturbation"},
    {"cosm_p.in", 7, "H0, omega_m, omega_lambda, nu_number, omega_b, X_M, T0"},
};

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The directory of the Planck 2018 example set: installed beside the
// program (<prefix>/share/kelvarn/examples, also in a Python environment),
// or in the sources the program was built from; "" when neither is there.
std::string example_directory() {
  std::string candidates[2];
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string bin(self, static_cast<std::size_t>(length));
    bin.erase(bin.find_last_of('/') == std::string::npos ? 0 : bin.find_last_of('/'));
    candidates[0] = bin + "/../share/kelvarn/examples/planck2018";
  }
#ifdef KELVARN_SOURCE_EXAMPLES
  candidates[1] = KELVARN_SOURCE_EXAMPLES "/planck2018";
#endif
  for (const std::string& candidate : candidates) {
    if (!candidate.empty() && exists(candidate + "/redshifts.in")) {
      char resolved[4096];
      return realpath(candidate.c_str(), resolved) ? resolved : candidate;
    }
  }
  return "";
}

// The number of '=' in the first bytes of a regular file (an entry's label
// scan needs one each); -1 for no such file, or one that is no regular file
// (a FIFO is not waited on).
int count_equals(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status;
  FILE* file = nullptr;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      !(file = fdopen(descriptor, "rb"))) {
    close(descriptor);
    return -1;
  }
  int count = 0;
  for (int c, read = 0; read < (1 << 20) && (c = std::getc(file)) != EOF; ++read) count += c == '=';
  std::fclose(file);
  return count;
}

// After a run refused at its parameter files, says on standard error what
// to do: where the example files are when the directory has none, which
// entries a file that lacks them should hold. The messages of the run,
// before, stay as they are.
void hint_after_refusal() {
  int present = 0;
  for (const parameter_file& file : parameter_files) present += exists(file.name);
  if (present == 0) {
    const std::string examples = example_directory();
    std::fprintf(stderr,
                 "kelvarn: this directory holds none of the five parameter files; kelvarn "
                 "runs in a directory that holds them:\n");
    if (!examples.empty())
      std::fprintf(stderr, "  cp %s/*.in . && kelvarn\n", examples.c_str());
    else
      std::fprintf(stderr, "  copy them from examples/planck2018/ of kelvarn's sources\n");
    std::fprintf(stderr,
                 "(python3 -m kelvarn run -o DIR writes them into DIR and runs them); "
                 "kelvarn --help tells what they hold\n");
    return;
  }
  for (const parameter_file& file : parameter_files) {
    const int found = count_equals(file.name);
    if (found < 0 && !exists(file.name)) {
      const std::string examples = example_directory();
      std::fprintf(stderr,
                   "kelvarn: %s is missing: it holds %s (\"label = value\" entries, in this "
                   "order)%s%s\n",
                   file.name, file.labels, examples.empty() ? "" : "; an example is ",
                   examples.empty() ? "" : (examples + "/" + file.name).c_str());
      return;
    }
    if (found < 0 || found >= file.entries) continue;
    // The refusal of the values left unread ends without a line end on
    // standard output; on a terminal the hint starts on a line of its own.
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) std::fputs("\n", stdout);
    std::fflush(stdout);
    const std::string examples = example_directory();
    std::fprintf(stderr,
                 "kelvarn: %s holds %d of its %d entries (\"label = value\", in this order: "
                 "%s): the messages above are of the values it lacks. kelvarn --help tells "
                 "what each file holds%s%s\n",
                 file.name, found, file.entries, file.labels,
                 examples.empty() ? "" : "; an example is ",
                 examples.empty() ? "" : (examples + "/" + file.name).c_str());
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    const int status = run_kelvarn();
    if (status != 0) hint_after_refusal();
    return status;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("kelvarn " KELVARN_VERSION "\n", stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help_text, stdout);
    return 0;
  }
  std::fputs("usage: kelvarn [--help | --version]\n", stderr);
  return 2;
}
