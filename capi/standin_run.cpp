// TEMPORARY stand-in for the C++ interface, built only with KELVARN_STANDIN=ON, to be removed once the re-entrant core defines kelvarn::run, check, planck2018 and version.
//
// It runs the program's own run_kelvarn() in a private temporary directory,
// one run at a time under a mutex: it writes the five parameter files (and
// "physics.in"), changes the current directory for the run, catches what the
// run prints on standard output, and reads the tables back. The numbers are
// those of the tables ("%-20.8g"), not the unrounded doubles, and progress
// and cancellation are asked only once, before the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "driver/run.h"
#include "kelvarn/kelvarn.hpp"

namespace kelvarn {
namespace {

// The current directory and descriptor 1 belong to the whole process, so two runs at once would
// write into each other's directory and capture each other's output. run() holds this around the
// whole of run_in_directory().
std::mutex standin_mutex;

std::string number(double value) {
  char text[40];
  // Seventeen significant digits are enough for a double to be read back from the text unchanged.
  // The longest such text, like -2.2250738585072014e-308, has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, not an error, so a missing table later
// becomes an empty column.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_parameter_files(const std::string& directory, const Parameters& p) {
  write_file(directory + "/redshifts.in",
             "z_begin = " + number(p.z_begin) + "\nz_end = " + number(p.z_end) +
                 "\nD_ln_1_plus_z = " + number(p.D_ln_1_plus_z) + "\nnorm = " + number(p.norm) +
                 "\nnumber_of_info_points = " + std::to_string(p.number_of_info_points) + "\n");
  write_file(directory + "/fine_effects.in", "Number_of_levels_for_Resonant_Feedback = " +
                                                 std::to_string(p.Number_of_levels_for_Resonant_Feedback) +
                                                 "\n");
  write_file(directory + "/fund.in", "G = " + number(p.G) + "\nh = " + number(p.h) +
                                         "\nc = " + number(p.c) + "\nm_e = " + number(p.m_e) +
                                         "\nm_p = " + number(p.m_p) + "\ne = " + number(p.e) +
                                         "\nkB = " + number(p.kB) + "\n");
  write_file(directory + "/fudge_factors.in",
             "F_H = " + number(p.F_H) + "\nA_perturbation_H = " + number(p.A_perturbation_H) +
                 "\nz_perturbation = " + number(p.z_perturbation) +
                 "\nDelta_z_perturbation = " + number(p.Delta_z_perturbation) + "\n");
  write_file(directory + "/cosm_p.in",
             "H0 = " + number(p.H0) + "\nomega_m = " + number(p.omega_m) +
                 "\nomega_lambda = " + number(p.omega_lambda) +
                 "\nnu_number = " + std::to_string(p.nu_number) + "\nomega_b = " + number(p.omega_b) +
                 "\nX_M = " + number(p.X_M) + "\nT0 = " + number(p.T0) + "\n");
  // Each choice below is a two-way test: a value other than the one compared with is written as
  // the second word.
  const PhysicsOptions& o = p.options;
  write_file(directory + "/physics.in",
             std::string("matter_temperature = ") +
                 (o.matter_temperature == matter_temperature_model::integrated ? "integrated"
                                                                               : "quasi_static") +
                 "\np_ann = " + number(o.p_ann) + "\ndecay_rate = " + number(o.decay_rate) +
                 "\ndeposition = " +
                 (o.deposition == deposition_model::delayed ? "delayed" : "on_the_spot") +
                 "\nhydrogen = " +
                 (o.hydrogen == hydrogen_model::calibrated ? "calibrated" : "three_level") + "\n");
}

// The second column of a table.
std::vector<double> read_column(const std::string& path, std::vector<double>* z) {
  std::vector<double> values;
  std::istringstream in(read_file(path));
  double a, b;
  // Reading stops at the end of the text or at the first pair that is not two numbers; the rows
  // before it are kept.
  while (in >> a >> b) {
    // Only the caller that passes `z` keeps the first column. The other tables are matched to it
    // by row number alone.
    if (z) z->push_back(a);
    values.push_back(b);
  }
  return values;
}

// The names write_parameter_files() gives its files; message_of() looks for them in the printed
// lines.
const char* const parameter_files[] = {"redshifts.in", "fine_effects.in", "fund.in",
                                       "fudge_factors.in", "cosm_p.in", "physics.in"};

Message message_of(const std::string& line, Code code) {
  Message m;
  m.code = code;
  // getline() took the newline off, so it is put back here.
  m.text = line + "\n";
  // There is no break, so a line naming two files gets the later one in the array; a line naming
  // none leaves m.file as it was constructed.
  for (const char* file : parameter_files)
    if (line.find(file) != std::string::npos) m.file = file;
  return m;
}

// The order matters: the output is read only after the redirection has ended, and the directory is
// removed only after the tables are read.
History run_in_directory(const Parameters& parameters) {
  History history;
  // mkdtemp() replaces the X's in place, so this must be a writable array, and `directory` points
  // into it.
  char directory_template[] = "/tmp/kelvarn-standin-XXXXXX";
  const char* directory = mkdtemp(directory_template);
  if (!directory) {
    // A directory that cannot be created is reported under this code, with no message.
    history.status = Code::out_of_memory;
    return history;
  }
  const std::string dir = directory;
  write_parameter_files(dir, parameters);
  const std::string output_path = dir + "/output.txt";

  // Starts as a failure, so that a chdir() that fails, which skips the run, is not taken for a
  // success.
  int status = 1;
  {
    // The run's standard output goes to output.txt, its current directory
    // is `dir`; both are given back however the block is left.
    struct Redirection {
      int saved_stdout = -1, saved_cwd = -1;
      Redirection(const std::string& output_path) {
        // Text the caller still has buffered must go to its own output before descriptor 1 is
        // replaced, or it would end up in output.txt.
        std::fflush(stdout);
        saved_stdout = dup(1);
        const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(output, 1);
        close(output);
        saved_cwd = open(".", O_RDONLY | O_DIRECTORY);
      }
      ~Redirection() {
        // Pushes the run's last buffered lines into output.txt while descriptor 1 still points
        // there; after the dup2() below they would go to the caller's output.
        std::fflush(stdout);
        if (saved_cwd >= 0) {
          if (fchdir(saved_cwd) != 0) std::perror("kelvarn stand-in: fchdir");
          close(saved_cwd);
        }
        dup2(saved_stdout, 1);
        close(saved_stdout);
      }
    } redirection(output_path);
    if (chdir(dir.c_str()) == 0) status = run_kelvarn();
  }

  std::istringstream printed(read_file(output_path));
  std::string line;
  while (std::getline(printed, line)) {
    // A line is a refusal unless it begins with one of the two phrases below; find() == 0 means at
    // the very start.
    Code code = Code::parameter_refused;
    if (line.find("convergence norm not reached") == 0) code = Code::not_converged;
    if (line.find("abundances are not finite") == 0) code = Code::not_finite;
    history.messages.push_back(message_of(line, code));
  }
  if (status != 0) {
    // One not_finite message outweighs the refusals, whatever their order. A not_converged line
    // never changes the status, only its own message.
    history.status = Code::parameter_refused;
    for (const Message& m : history.messages)
      if (m.code == Code::not_finite) history.status = Code::not_finite;
  }
  if (status == 0) {
    // The z of this table serves as the z of every column.
    history.el = read_column(dir + "/el.dat", &history.z);
    history.HydI = read_column(dir + "/HydI.dat", nullptr);
    history.HydII = read_column(dir + "/HydII.dat", nullptr);
    history.HeI = read_column(dir + "/HeI.dat", nullptr);
    history.HeII = read_column(dir + "/HeII.dat", nullptr);
    history.HeIII = read_column(dir + "/HeIII.dat", nullptr);
    history.T_matter = read_column(dir + "/T_matter.dat", nullptr);
    history.overheating = read_file(dir + "/Hyd_Rad_Overheat.dat");
  }
  const std::string remove = "rm -rf '" + dir + "'";
  if (std::system(remove.c_str()) != 0) std::perror("kelvarn stand-in: rm");
  return history;
}

}  // namespace

// The constants are in CGS units (c in cm/s), and omega_m + omega_lambda = 1. p.options is not set
// here and keeps what its constructor gives.
Parameters planck2018() {
  Parameters p;
  p.z_begin = 8000;
  p.z_end = 200;
  p.D_ln_1_plus_z = 1e-3;
  p.norm = 1e-8;
  p.number_of_info_points = 1;
  p.Number_of_levels_for_Resonant_Feedback = 1;
  p.G = 6.67428e-8;
  p.h = 1.054571628e-27;
  p.c = 2.99792458e10;
  p.m_e = 9.10938215e-28;
  p.m_p = 1.672621637e-24;
  p.e = 4.80320427e-10;
  p.kB = 1.3806504e-16;
  p.F_H = 1;
  p.A_perturbation_H = 0;
  p.z_perturbation = 1100;
  p.Delta_z_perturbation = 100;
  p.H0 = 67.36;
  p.omega_m = 0.3153;
  p.omega_lambda = 0.6847;
  p.nu_number = 3;
  p.omega_b = 0.0493;
  p.X_M = 0.7547;
  p.T0 = 2.7255;
  return p;
}

History run(const Parameters& parameters, const Callbacks& callbacks) {
  // Asked before the mutex is taken, so a cancelled call does not wait for another run to end.
  if (callbacks.cancel && callbacks.cancel()) {
    History cancelled;
    cancelled.status = Code::cancelled;
    return cancelled;
  }
  History history;
  {
    std::lock_guard<std::mutex> lock(standin_mutex);
    history = run_in_directory(parameters);
  }
  const int passes = parameters.Number_of_levels_for_Resonant_Feedback > 1 ? 2 : 1;
  // The mutex is free again here, so a callback may itself call run(). The pass counts from 0:
  // with 3 levels it receives (1, 2, last z), with 1 level (0, 1, last z). Without rows there is
  // no last z, and no call.
  if (callbacks.progress && !history.z.empty())
    callbacks.progress(passes - 1, passes, history.z.back());
  return history;
}

// Costs as much as run(), since it makes the complete run with the same parameters and waits for
// the same mutex.
std::vector<Message> check(const Parameters& parameters) {
  Parameters tiny = parameters;
  History history = run(tiny);
  // Only a refusal returns messages; any other outcome, a not_finite one included, gives an empty
  // list.
  if (history.status == Code::parameter_refused) return history.messages;
  return {};
}

const char* version() { return KELVARN_VERSION; }

}  // namespace kelvarn
