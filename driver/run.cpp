// The run as a whole, and the library's interface (include/kelvarn/kelvarn.hpp).
#include <cmath>
#include <memory>
#include <new>

#include "driver/run_context.h"
#include "params/validation.h"

using kelvarn::Code;

void run_context::start(const kelvarn::Parameters& parameters) {
  atomic_layer::start(parameters);
  Set_pointers();
}

// Room for the lines of a pass of `steps` steps and for its overheating
// table, so that recording a line is a few stores.
void run_context::prepare_history(std::size_t steps) {
  const std::size_t lines = steps / static_cast<std::size_t>(number_of_info_points) + 2;
  for (std::vector<double>* column : {&history.z, &history.HydI, &history.HydII, &history.HeI,
                                      &history.HeII, &history.HeIII, &history.el,
                                      &history.T_matter})
    column->resize(lines);
  history.overheating.resize((steps + 2) * table_line_size);
}

void run_context::make_room_for_lines() {
  const std::size_t lines = 2 * history.z.size() + 2;
  for (std::vector<double>* column : {&history.z, &history.HydI, &history.HydII, &history.HeI,
                                      &history.HeII, &history.HeIII, &history.el,
                                      &history.T_matter})
    column->resize(lines);
}

void run_context::finish_history() {
  for (std::vector<double>* column : {&history.z, &history.HydI, &history.HydII, &history.HeI,
                                      &history.HeII, &history.HeIII, &history.el,
                                      &history.T_matter})
    column->resize(history_lines);
  history.overheating.resize(overheating_size);
}

void run_context::streams_out_data(int j) {
  if (j % number_of_info_points != 0) return;
  if (history_lines == history.z.size()) make_room_for_lines();
  const std::size_t k = history_lines;
  history.z[k] = z;
  history.HydI[k] = HydI.x;
  history.HydII[k] = HydII.x;
  history.HeI[k] = HeI.x;
  history.HeII[k] = HeII.x;
  history.HeIII[k] = HeIII.x;
  // Free electrons per hydrogen nucleus, times the Lorentzian perturbation.
  const double perturbation = Hydrogen_fudge_fun(z) + 1;
  history.el[k] = perturbation * ((N0_e * El.x) / N0_H);
  history.T_matter[k] = T_matter_var;
  history_lines = k + 1;
}

void run_context::Out_of_Hydrogen_radiation_overheating_ln(const sobolev_line& lyman_alpha) {
  if (z <= overheating_z_max) {
    const double ln_overheating = std::log(
        Hydrogen_radiation_overheating(z, lyman_alpha, recomb_HydII_var, ion_HydI_var));
    // A line with a non-finite logarithm would cut the table short when it is
    // read back; it is left out, and the interpolation bridges the gap.
    if (std::isfinite(ln_overheating)) {
      if (history.overheating.size() - overheating_size < table_line_size)
        history.overheating.resize(2 * history.overheating.size() + table_line_size);
      overheating_size =
          append_table_line(&history.overheating[0], overheating_size, z, ln_overheating);
    }
  }
}

void run_context::run_passes(run_observer* run_observer) {
  observer = run_observer;
  // The steps of a pass, as the march counts them, give or take one.
  const double steps = (std::log(1 + z_begin) - std::log(z_end + 1)) / -D_ln_1_plus_z;
  prepare_history(steps > 0 && steps < max_march_steps ? static_cast<std::size_t>(steps) + 1 : 0);
  Code status = Code::ok;
  for (int pass = 0; pass <= Number_of_Iterations - 1; ++pass) {
    status = Iteration_of_Process(pass, Number_of_Iterations);
    if (status != Code::ok) break;
    if (pass == 0) {
      // A later pass runs on the overheating table's lines exactly as the
      // first pass recorded them.
      history.overheating.resize(overheating_size);
      if (Number_of_Iterations > 1) Init_HydRO_from_text(history.overheating);
      if (observer && !observer->first_pass_done(history)) {
        status = Code::cancelled;
        break;
      }
    }
  }
  finish_history();
  history.status = status;
  observer = nullptr;
}

namespace kelvarn {

namespace {

// The callbacks of a run as its observer.
class callbacks_observer : public run_observer {
 public:
  explicit callbacks_observer(const Callbacks& callbacks) : callbacks(callbacks) {}
  bool step_done(int pass, int passes, double ln_1_plus_z, const History&, std::size_t,
                 std::size_t) override {
    if (callbacks.progress) callbacks.progress(pass, passes, cosmology_data::redshift(ln_1_plus_z));
    return !(callbacks.cancel && callbacks.cancel());
  }

 private:
  const Callbacks& callbacks;
};

}  // namespace

std::vector<Message> check(const Parameters& parameters) { return check_parameters(parameters); }

History run(const Parameters& parameters, const Callbacks& callbacks) {
  History history;
  history.messages = check_parameters(parameters);
  if (!history.messages.empty()) {
    history.status = history.messages.front().code;
    return history;
  }
  try {
    const std::unique_ptr<run_context> context(new run_context);
    context->start(parameters);
    callbacks_observer observer(callbacks);
    context->run_passes(callbacks.progress || callbacks.cancel ? &observer : nullptr);
    return std::move(context->history);
  } catch (const std::bad_alloc&) {
    history.status = Code::out_of_memory;
    history.messages.push_back({Code::out_of_memory, "", "", "out of memory\n"});
    return history;
  }
}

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

const char* version() { return KELVARN_VERSION; }

}  // namespace kelvarn
