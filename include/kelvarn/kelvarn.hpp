// kelvarn: the recombination history of hydrogen and helium, as a library.
//
// The C++ interface (the C one is kelvarn.h). A run is a function of its
// Parameters: it touches no file, no current directory, no standard stream,
// no signal, and runs on several threads at once give the same bits as one
// at a time.
//
//   kelvarn::Parameters p = kelvarn::planck2018();
//   p.H0 = 70;
//   kelvarn::History h = kelvarn::run(p);
//   if (h.status == kelvarn::Code::ok) ... h.z, h.el ...
#ifndef KELVARN_KELVARN_HPP
#define KELVARN_KELVARN_HPP

#include <functional>
#include <string>
#include <vector>

namespace kelvarn {

// How the matter temperature is found.
enum class matter_temperature_model {
  quasi_static,  // quasi-static departure from T_r, then adiabatic: the standard model
  integrated,    // the matter energy equation integrated at every step
};
// The hydrogen atom.
enum class hydrogen_model {
  three_level,  // the effective three-level atom: the standard model
  calibrated,   // with the corrections calibrated to the full multi-level atom
};
// How injected energy is deposited in the gas.
enum class deposition_model { on_the_spot, delayed };

// Choices beyond the standard model ("physics.in"); the defaults are it.
struct PhysicsOptions {
  matter_temperature_model matter_temperature = matter_temperature_model::quasi_static;
  double p_ann = 0;       // f <sigma v> / m_chi, cm^3 s^-1 GeV^-1; 0: no annihilation
  double decay_rate = 0;  // decay rate times injected share, s^-1; 0: no decay
  deposition_model deposition = deposition_model::on_the_spot;
  hydrogen_model hydrogen = hydrogen_model::three_level;
};

// Every entry of the five parameter files, named as in the files, with the
// physics options. CGS units unless stated. A value the program would leave
// unread keeps its 0 and is refused like one.
struct Parameters {
  // redshifts.in
  double z_begin = 0;             // redshift at which each pass starts
  double z_end = 0;               // redshift at which each pass ends (> 0)
  double D_ln_1_plus_z = 0;       // step in ln(1+z), positive
  double norm = 0;                // convergence norm of each step's iteration
  int number_of_info_points = 0;  // a history line every this many steps
  // fine_effects.in
  int Number_of_levels_for_Resonant_Feedback = 0;  // 1: no feedback; > 1: two passes
  // fund.in
  double G = 0;    // gravitational constant, cm^3 g^-1 s^-2
  double h = 0;    // reduced Planck constant hbar, erg s
  double c = 0;    // speed of light, cm s^-1
  double m_e = 0;  // electron mass, g
  double m_p = 0;  // proton mass, g
  double e = 0;    // elementary charge, esu
  double kB = 0;   // Boltzmann constant, erg K^-1
  // fudge_factors.in
  double F_H = 0;                   // fudge factor of the hydrogen rates
  double A_perturbation_H = 0;      // height of the Lorentzian bump on x_e
  double z_perturbation = 0;        // its centre in redshift
  double Delta_z_perturbation = 0;  // its half width in redshift
  // cosm_p.in
  double H0 = 0;            // Hubble constant, km s^-1 Mpc^-1
  double omega_m = 0;       // density parameter of all matter
  double omega_lambda = 0;  // density parameter of the cosmological constant
  int nu_number = 0;        // relativistic neutrino species
  double omega_b = 0;       // density parameter of baryons (not omega_b h^2)
  double X_M = 0;           // hydrogen mass fraction
  double T0 = 0;            // radiation temperature today, K
  // physics.in
  PhysicsOptions options;
};

// The Planck 2018 set of the bundled example (examples/planck2018).
Parameters planck2018();

// What a run reports: its status, and the code of each message.
enum class Code {
  ok = 0,
  parameter_refused = 1,  // a value is refused; the message names it
  no_step = 2,            // the range from z_begin to z_end holds no step
  not_converged = 3,      // a step reached the iteration cap (a warning: the run goes on)
  not_finite = 4,         // the abundances stopped being finite; the run ended
  cancelled = 5,          // the cancel callback asked to stop
  out_of_memory = 6,
  outside_calibration = 7,  // the calibrated atom runs outside the domain it was checked on
                            // (a warning: the run goes on); the message names the parameter
};

// A message of a run, in the order the program prints them.
struct Message {
  Code code = Code::ok;
  std::string file;       // the parameter file concerned ("cosm_p.in", ...), "" when none
  std::string parameter;  // the parameter concerned, "" when none
  std::string text;       // the text exactly as the program prints it
};

// Optional callbacks, called after each step of each pass.
struct Callbacks {
  std::function<void(int pass, int passes, double z)> progress;
  std::function<bool()> cancel;  // true ends the run with Code::cancelled
};

// The history of a run: one value per written step (every
// number_of_info_points-th step of the last pass), z descending; exactly the
// numbers the program writes in its tables.
struct History {
  Code status = Code::ok;
  std::vector<double> z;
  std::vector<double> HydI, HydII, HeI, HeII, HeIII;  // per nucleus of all kinds
  std::vector<double> el;        // free electrons per hydrogen nucleus, with the bump ("el.dat")
  std::vector<double> T_matter;  // matter temperature, K
  // The bytes of "Hyd_Rad_Overheat.dat" as the first pass wrote them.
  std::string overheating;
  std::vector<Message> messages;
};

// The refusals of `parameters`, in the order of the files, as the program
// reports them (empty when every value is accepted).
std::vector<Message> check(const Parameters& parameters);

// Runs the history of `parameters`.
History run(const Parameters& parameters, const Callbacks& callbacks = {});

// The library's version, "MAJOR.MINOR.PATCH".
const char* version();

}  // namespace kelvarn

#endif
