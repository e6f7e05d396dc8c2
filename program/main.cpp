// kelvarn: the recombination history of hydrogen and helium. Reads its five
// parameter files from the current directory and writes its tables there;
// answers --help and --version.
#include <cstdio>
#include <cstring>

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
    "and, optionally, physics.in with named options (\"name = value\" lines):\n"
    "  matter_temperature = quasi_static (default) | integrated\n"
    "  p_ann = 0 (default) | dark-matter annihilation f<sigma v>/m, cm^3 s^-1 GeV^-1\n"
    "  decay_rate = 0 (default) | dark-matter decay rate times injected share, s^-1\n"
    "  deposition = on_the_spot (default) | delayed\n"
    "(injection needs matter_temperature = integrated). Without physics.in the\n"
    "run is the standard model.\n"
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
    "that is a terminal.\n"
    "\n"
    "Exit status:\n"
    "  0  the run finished and every table was written completely\n"
    "  1  a parameter file is missing or refused, physics.in is refused, another\n"
    "     run is using the directory, a file of the run could not be created or\n"
    "     written, the abundances stopped being finite, or the memory ran out (the\n"
    "     message says which; nothing of the run is then published)\n"
    "  2  an argument other than --help or --version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return run_kelvarn();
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
