/*
 * Holds the options of a run in a global and fills them from the text of "physics.in".
 * init_physics_options sets the defaults, reads the whole file into memory and hands it to
 * parse_physics_options_text, which splits it into lines, finds each name in option_table and lets
 * that entry's parser store the value. The check that joins two options waits until the last line
 * is read, so the order of the lines does not matter. A refusal prints a message and returns 1; 0
 * means accepted.
 */
#include "params/physics_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

PhysicsOptions physics_options = default_physics_options;

namespace {

// Longest "physics.in" read: far more than its few lines ever need.
constexpr long longest_options_file = 1 << 16;

// One option: its name, what it allows (for the refusal), and the parser
// that stores a value it allows into the options (false when it refuses it).
struct option_entry {
  const char* name;
  const char* allowed;
  bool (*parse)(const std::string& value, PhysicsOptions& options);
};

// A finite number >= 0, the whole text.
bool parse_non_negative(const std::string& text, double& value) {
  // Without this test an empty value would pass as 0: strtod converts nothing, and its end pointer
  // then equals the end of the text too.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  // Text left over refuses "1.5x"; ERANGE refuses a number too large for a double, such as 1e999.
  if (end != text.c_str() + text.size() || errno == ERANGE) return false;
  // strtod also converts "nan" and "inf" without a range error; they stop here. "-0" passes, and
  // as it equals 0 it injects nothing.
  if (!std::isfinite(number) || !(number >= 0)) return false;
  value = number;
  return true;
}

const option_entry option_table[] = {
    {"matter_temperature", "quasi_static or integrated",
     [](const std::string& v, PhysicsOptions& o) {
       if (v == "quasi_static") o.matter_temperature = matter_temperature_model::quasi_static;
       else if (v == "integrated") o.matter_temperature = matter_temperature_model::integrated;
       else return false;
       return true;
     }},
    {"p_ann", "a number >= 0 (cm^3 s^-1 GeV^-1)",
     [](const std::string& v, PhysicsOptions& o) { return parse_non_negative(v, o.p_ann); }},
    {"decay_rate", "a number >= 0 (s^-1)",
     [](const std::string& v, PhysicsOptions& o) { return parse_non_negative(v, o.decay_rate); }},
    {"deposition", "on_the_spot or delayed",
     [](const std::string& v, PhysicsOptions& o) {
       if (v == "on_the_spot") o.deposition = deposition_model::on_the_spot;
       else if (v == "delayed") o.deposition = deposition_model::delayed;
       else return false;
       return true;
     }},
    {"hydrogen", "three_level or calibrated",
     [](const std::string& v, PhysicsOptions& o) {
       if (v == "three_level") o.hydrogen = hydrogen_model::three_level;
       else if (v == "calibrated") o.hydrogen = hydrogen_model::calibrated;
       else return false;
       return true;
     }},
};
// Taken from the table, so that a new entry extends the search, the printed names and the parser's
// given flags by itself.
constexpr int option_count = sizeof option_table / sizeof option_table[0];

std::string trimmed(const std::string& text) {
  // The newline is left out since the lines are split there; '\r' lets files with CRLF line ends
  // parse alike.
  const char* blanks = " \t\r\f\v";
  const std::string::size_type first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void print_option_names() {
  for (int k = 0; k < option_count; ++k)
    std::printf("%s%s", k == 0 ? "" : ", ", option_table[k].name);
}

}  // namespace

bool injects_energy(const PhysicsOptions& options) {
  return options.p_ann != 0 || options.decay_rate != 0;
}

// Stores each value as its line is read, so after a return of 1 the options may hold the values of
// earlier lines. Options not named keep what the caller put in.
int parse_physics_options_text(const std::string& text, PhysicsOptions& options) {
  bool given[option_count] = {};
  std::string::size_type start = 0;
  for (int line_number = 1; start < text.size(); ++line_number) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Steps over the newline; after a last line without one, start is size + 1 and the loop ends.
    start = end + 1;
    const std::string::size_type comment = line.find('#');
    // Cut before the search for '=', so that one inside a comment does not count: "p_ann = 2 # x =
    // y" leaves "p_ann = 2".
    if (comment != std::string::npos) line.erase(comment);
    line = trimmed(line);
    if (line.empty()) continue;
    const std::string::size_type equals = line.find('=');
    if (equals == std::string::npos) {
      std::printf("%s: line %d is not \"name = value\"\n", physics_options_file_name, line_number);
      return 1;
    }
    const std::string name = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    int k = 0;
    while (k < option_count && name != option_table[k].name) ++k;
    if (k == option_count) {
      std::printf("%s: unknown option \"%s\"; the options are ", physics_options_file_name,
                  name.c_str());
      print_option_names();
      std::printf("\n");
      return 1;
    }
    if (given[k]) {
      std::printf("%s: option %s is given twice\n", physics_options_file_name, name.c_str());
      return 1;
    }
    given[k] = true;
    if (!option_table[k].parse(value, options)) {
      std::printf("%s: %s = \"%s\" is not allowed; %s allows %s\n", physics_options_file_name,
                  name.c_str(), value.c_str(), name.c_str(), option_table[k].allowed);
      return 1;
    }
  }
  if (injects_energy(options) &&
      options.matter_temperature != matter_temperature_model::integrated) {
    std::printf("%s: energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n",
                physics_options_file_name);
    return 1;
  }
  return 0;
}

int init_physics_options() {
  physics_options = default_physics_options;
  // Opened without blocking and read only when it is a regular file, like
  // the parameter files; only a missing file means the defaults.
  const int descriptor =
      open(physics_options_file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) return 0;
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (descriptor >= 0) close(descriptor);
    std::printf("error of opening file %s\n", physics_options_file_name);
    return 1;
  }
  std::string text;
  char buffer[4096];
  bool failed = false;
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::string::size_type>(got));
    // Stops at the first block past the limit, so text holds at most 65536 + 4096 bytes however
    // long the file is.
    if (static_cast<long>(text.size()) > longest_options_file) break;
  }
  close(descriptor);
  if (failed) {
    std::printf("error of reading file %s\n", physics_options_file_name);
    return 1;
  }
  if (static_cast<long>(text.size()) > longest_options_file) {
    std::printf("%s: longer than %ld bytes\n", physics_options_file_name, longest_options_file);
    return 1;
  }
  return parse_physics_options_text(text, physics_options);
}

void reset_physics_options() { physics_options = default_physics_options; }
