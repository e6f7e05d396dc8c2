// kelvarn: the recombination history of hydrogen and helium, as a library.
//
// The C++ interface (the C one is kelvarn.h). A run is a function of its
// Parameters: it touches no file, no current directory, no standard stream,
// no signal, and runs on several threads at once give the same bits as one
// at a time.
//
//   kelvarn::Parameters p = kelvarn::planck2018();  // the accurate setting, to z = 1e-3
//   p.H0 = 70;
//   kelvarn::History h = kelvarn::run(p);
//   if (h.status == kelvarn::Code::ok) ... h.z, h.el ...
#ifndef KELVARN_KELVARN_HPP
#define KELVARN_KELVARN_HPP

#include <functional>
#include <string>
#include <vector>

namespace kelvarn {

// The physics options' models: one enum class per option of two words
// (kelvarn/parameter_list.def names them and what they mean).
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  enum class model { word0, word1 };
#include "kelvarn/parameter_list.def"

// The physics options ("physics.in"). The defaults are the accurate setting,
// the one for science: the calibrated hydrogen atom with the matter
// temperature integrated at every step, no energy injection. The fields,
// their defaults, meaning and units are those of kelvarn/parameter_list.def,
// in its order.
struct PhysicsOptions {
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  model name = model::default_word;
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) double name = default_value;
#include "kelvarn/parameter_list.def"
};

// The standard model: the effective three-level atom with the quasi-static
// matter temperature, what the program runs from its five files when there
// is no "physics.in".
constexpr PhysicsOptions standard_options{
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  model::word0,
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) default_value,
#include "kelvarn/parameter_list.def"
};

// An expansion history of one's own: H(z) in km s^-1 Mpc^-1 (the unit of
// H0), used by the whole run in place of the one the cosmological entries
// make (those still give the densities of baryons and radiation). Either a
// table, z ascending from at most z_end to at least z_begin (interpolated by
// a cubic spline in ln H against ln(1 + z)), or a callable; none of the two
// (the default) is the built-in background. It is refused where it does not
// cover the run, is not positive and finite there, or departs at z_begin by
// more than 20 % from the H(z) of the entries, radiation and matter then
// dominating (a table in other units or of another cosmology).
struct Expansion {
  std::vector<double> z;
  std::vector<double> H;
  std::function<double(double z)> H_of_z;  // used when set (the table must then be empty)
};

// Every entry of the five parameter files, named as in the files, with the
// physics options: the fields, in the order of the files, their meaning and
// units (CGS unless stated) are those of kelvarn/parameter_list.def. A value
// the program would leave unread keeps its 0 and is refused like one.
struct Parameters {
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) type name = 0;
#include "kelvarn/parameter_list.def"
  // physics.in
  PhysicsOptions options;
  // An expansion history of one's own (none: the built-in background).
  Expansion expansion;
};

// The Planck 2018 cosmology in the accurate setting, z from 8000 down to
// 1e-3 (the present, one step of the march short of z = 0, where ln(1+z)
// ends) at step 1e-3, no feedback.
Parameters planck2018();

// The set of the bundled example (examples/planck2018), what the program
// runs from those five files: the same cosmology and march down to z = 200,
// in the standard model (standard_options).
Parameters planck2018_standard();

// What a run reports: its status, and the code of each message.
enum class Code {
  ok = 0,
  parameter_refused = 1,  // a value is refused; the message names it
  no_step = 2,            // the range from z_begin to z_end holds no step
  not_converged = 3,      // a step reached the iteration cap (a warning: the run goes on)
  not_finite = 4,         // the abundances stopped being finite; the run ended
  cancelled = 5,          // the cancel callback asked to stop
  out_of_memory = 6,
  layout_mismatch = 7,  // (C interface) the program was built against another kelvarn_parameters
  outside_calibration = 8,  // the calibrated atom runs outside the domain it was checked on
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

  // The column `values` (one of the above) at redshift z, interpolated
  // linearly in ln(1+z) between the written steps; NaN outside them, and
  // for a column of another length than z.
  double value_at(const std::vector<double>& values, double z) const;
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
