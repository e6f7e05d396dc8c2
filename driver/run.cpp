// The run as a whole, and the library's interface (include/kelvarn/kelvarn.hpp).
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "driver/accurate_march.h"
#include "driver/run_context.h"
#include "params/validation.h"

using kelvarn::Code;

// Room for the lines of a pass of `steps` steps and for its overheating
// table, so that recording a line does not move the arrays; at most
// max_reserved_lines of each, so that a tiny step does not take the memory
// of its whole march at once (the arrays grow as the lines come).
void run_context::prepare_history(std::size_t steps) {
  constexpr std::size_t max_reserved_lines = std::size_t(1) << 16;
  if (steps > max_reserved_lines) steps = max_reserved_lines;
  const std::size_t lines = steps / static_cast<std::size_t>(setup.number_of_info_points) + 2;
  for (std::vector<double>* column :
       {&history.z, &history.HydI, &history.HydII, &history.HeI, &history.HeII, &history.HeIII,
        &history.el, &history.T_matter})
    column->reserve(lines);
  overheating_z.reserve(steps + 2);
  overheating_ln.reserve(steps + 2);
}

void run_context::streams_out_data(int j) {
  if (j % setup.number_of_info_points != 0) return;
  history.z.push_back(z);
  history.HydI.push_back(HydI.x);
  history.HydII.push_back(HydII.x);
  history.HeI.push_back(HeI.x);
  history.HeII.push_back(HeII.x);
  history.HeIII.push_back(HeIII.x);
  // Free electrons per hydrogen nucleus, times the Lorentzian perturbation
  // (without one, its factor is exactly 1).
  const double electrons = (setup.N0_e * El.x) / setup.N0_H;
  history.el.push_back(setup.A_perturbation_H == 0 ? electrons
                                                   : (setup.Hydrogen_fudge_fun(z) + 1) * electrons);
  history.T_matter.push_back(T_matter_var);
}

void run_context::Out_of_Hydrogen_radiation_overheating_ln(const sobolev_line& lyman_alpha) {
  if (z <= overheating_z_max) {
    const double ln_overheating = std::log(Hydrogen_radiation_overheating(
        z, lyman_alpha, {HydI.x, HydII.x, El.x}, recomb_HydII_var, ion_HydI_var, setup));
    // A line with a non-finite logarithm would cut the table short when it is
    // read back; it is left out, and the interpolation bridges the gap.
    if (std::isfinite(ln_overheating)) {
      overheating_z.push_back(z);
      overheating_ln.push_back(ln_overheating);
    }
  }
}

void run_context::format_overheating() {
  const std::size_t lines = overheating_z.size();
  if (lines == overheating_formatted) return;
  const std::size_t from = history.overheating.size();
  history.overheating.resize(from + (lines - overheating_formatted) * table_line_size);
  std::size_t size = from;
  for (std::size_t k = overheating_formatted; k < lines; ++k)
    size = append_table_line(&history.overheating[0], size, overheating_z[k], overheating_ln[k]);
  overheating_formatted = lines;
}

void run_context::run_passes(run_observer* run_observer) {
  observer = run_observer;
  steps_to_observer = observer ? observer->step_interval : 1;
  // The steps of a pass, as the march counts them, give or take one.
  const double steps =
      (std::log(1 + setup.z_begin) - std::log(setup.z_end + 1)) / -setup.step_ln_1_plus_z;
  prepare_history(steps > 0 && steps < max_march_steps ? static_cast<std::size_t>(steps) + 1 : 0);
  Code status = Code::ok;
  // The accurate setting's one pass takes its adaptive march.
  const bool adaptive = takes_accurate_march(*this);
  for (int pass = 0; pass <= setup.Number_of_Iterations - 1; ++pass) {
    status = adaptive ? accurate_march(*this, observer)
                      : Iteration_of_Process(pass, setup.Number_of_Iterations);
    if (status != Code::ok) break;
    if (pass == 0) {
      // A later pass runs on the overheating table's lines exactly as the
      // first pass recorded them.
      format_overheating();
      if (setup.Number_of_Iterations > 1) feedback.Init_HydRO_from_text(history.overheating);
      if (observer && !observer->first_pass_done(history)) {
        status = Code::cancelled;
        break;
      }
    }
  }
  format_overheating();  // the lines of a first pass that ended the run
  history.status = status;
  observer = nullptr;
}

namespace kelvarn {

namespace {

// The callbacks of a run as its observer.
class callbacks_observer : public run_observer {
 public:
  explicit callbacks_observer(const Callbacks& callbacks) : callbacks(callbacks) {}
  bool step_done(int pass, int passes, double ln_1_plus_z, const History&) override {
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
    const std::unique_ptr<run_context> context(new run_context(parameters));
    callbacks_observer observer(callbacks);
    context->run_passes(callbacks.progress || callbacks.cancel ? &observer : nullptr);
    // A calibrated run outside the calibration's domain: warnings first, as
    // the program prints them before its run.
    std::vector<Message> outside = outside_calibration(parameters);
    context->history.messages.insert(context->history.messages.begin(), outside.begin(),
                                     outside.end());
    return std::move(context->history);
  } catch (const std::bad_alloc&) {
    history.status = Code::out_of_memory;
    history.messages.push_back({Code::out_of_memory, "", "", "out of memory\n"});
    return history;
  }
}

Parameters planck2018_standard() {
  Parameters p;
  p.options = standard_options;
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) \
  p.name = planck2018;
#include "kelvarn/parameter_list.def"
  return p;
}

Parameters planck2018() {
  Parameters p = planck2018_standard();
  p.options = PhysicsOptions{};
  p.z_end = 1e-3;
  return p;
}

double History::value_at(const std::vector<double>& values, double z) const {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double>& zs = this->z;
  if (values.size() != zs.size() || zs.empty()) return nan;
  // z descends: find the last step with z_i >= z.
  if (!(z <= zs.front() && z >= zs.back())) return nan;  // also NaN for a NaN z
  std::size_t low = 0, high = zs.size() - 1;             // zs[low] >= z >= zs[high]
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (zs[middle] >= z)
      low = middle;
    else
      high = middle;
  }
  if (zs[low] == z) return values[low];
  if (zs[high] == z) return values[high];
  const double x0 = std::log1p(zs[low]), x1 = std::log1p(zs[high]), x = std::log1p(z);
  const double v0 = values[low], v1 = values[high];
  return v0 + (v1 - v0) * ((x - x0) / (x1 - x0));
}

const char* version() { return KELVARN_VERSION; }

}  // namespace kelvarn
