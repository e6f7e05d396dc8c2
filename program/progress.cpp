#include "program/progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using progress_clock = std::chrono::steady_clock;

constexpr double quiet_seconds = 1;      // a run shorter than this shows nothing
constexpr double redraw_seconds = 0.25;  // least time between two redraws

bool shown = false;               // standard error is a terminal
int passes = 1;                   // passes of the run
double ln_begin = 0, ln_end = 0;  // ln(1+z) at the start and at the end of a pass
progress_clock::time_point started, last_drawn;
std::size_t drawn_length = 0;  // characters of the line on the terminal, 0 when none

double seconds_between(progress_clock::time_point from, progress_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The text of the line for pass `pass` (from 0) of `number_of_passes` at
// redshift z, with `fraction` (0 to 1) of the run done in `elapsed` seconds.
std::string progress_text(int pass, int number_of_passes, double z, double fraction,
                          double elapsed) {
  char left[32] = "";
  if (fraction > 0) {
    const double seconds = elapsed * (1 - fraction) / fraction;
    if (seconds < 100)
      std::snprintf(left, sizeof left, ", %.0f s left", seconds);
    else if (seconds < 6000)
      std::snprintf(left, sizeof left, ", %.0f min left", seconds / 60);
    else
      std::snprintf(left, sizeof left, ", %.0f h left", seconds / 3600);
  }
  char text[96];
  std::snprintf(text, sizeof text, "pass %d of %d, z = %.6g, %.0f %%%s", pass + 1, number_of_passes,
                z, std::floor(100 * fraction), left);
  return text;
}

}  // namespace

void progress_start(int number_of_passes, double z_begin, double z_end) {
  shown = isatty(STDERR_FILENO) == 1;
  passes = number_of_passes;
  ln_begin = std::log(1 + z_begin);
  ln_end = std::log(1 + z_end);
  started = last_drawn = progress_clock::now();
}

void progress_check(int pass, double ln_1_plus_z) {
  if (!shown) return;
  const progress_clock::time_point now = progress_clock::now();
  const double elapsed = seconds_between(started, now);
  if (elapsed < quiet_seconds || seconds_between(last_drawn, now) < redraw_seconds) return;
  last_drawn = now;
  double fraction = (pass + (ln_begin - ln_1_plus_z) / (ln_begin - ln_end)) / passes;
  fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  const std::string text =
      progress_text(pass, passes, std::exp(ln_1_plus_z) - 1, fraction, elapsed);
  // The line ends with the cursor at its start, so that a message printed
  // on the same terminal (longer than the line) covers it whole.
  const std::size_t padding = drawn_length > text.size() ? drawn_length - text.size() : 0;
  std::fprintf(stderr, "\r%s%*s\r", text.c_str(), static_cast<int>(padding), "");
  drawn_length = text.size();
}

void progress_clear() {
  if (drawn_length == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_length), "");
  drawn_length = 0;
}
