/*
 * Turns the text of the options file into PhysicsOptions. init_physics_options sets the defaults,
 * reads the file whole into memory, records those bytes as an input of the run and passes them to
 * parse_physics_options_text. That function splits the text into lines, looks each name up in
 * option_table and lets the entry's parser store the value. A refusal prints one message and
 * returns 1 but undoes nothing, so the options may then be partly changed.
 */
#include "program/physics_options_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program/reader.h"

namespace {

// Longest "physics.in" read: far more than its few lines ever need.
constexpr long longest_options_file = 1 << 16;

// A stretch of text, [begin, end).
struct text_span {
  const char* begin;
  const char* end;

  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
  // Comparing the lengths first keeps a prefix from matching and memcmp within both texts: "p_an"
  // fails against "p_ann" on 4 against 5.
  bool is(const char* word) const {
    return size() == std::strlen(word) && std::memcmp(begin, word, size()) == 0;
  }
};

// One option: its name, what it allows (for the refusal), and the parser
// that stores a value it allows into the options (false when it refuses it).
struct option_entry {
  const char* name;
  const char* allowed;
  bool (*parse)(text_span value, PhysicsOptions& options);
};

// A finite number >= 0, the whole text.
bool parse_non_negative(text_span text, double& value) {
  // Without this an empty value, as in "p_ann =", would pass as 0, since strtod converts nothing
  // and leaves `end` at the start, which is also the end of the text.
  if (text.size() == 0) return false;
  // strtod needs a terminated string, while a span just stops inside the file's text.
  std::vector<char> terminated(text.begin, text.end);
  terminated.push_back('\0');
  if (std::memchr(text.begin, '\0', text.size())) return false;
  char* end = nullptr;
  // strtod does not reset errno, so an ERANGE left by an earlier call would refuse a good number.
  errno = 0;
  const double number = std::strtod(terminated.data(), &end);
  // The conversion must use up the whole text: "1e-3x" stops before the x and is refused. ERANGE
  // catches a number such as 1e999.
  if (end != terminated.data() + text.size() || errno == ERANGE) return false;
  // strtod also accepts "inf" and "nan", which end here.
  if (!std::isfinite(number) || !(number >= 0)) return false;
  value = number;
  return true;
}

// A word option: `word0` or `word1` stored into `field`.
template <class Model>
bool parse_word(text_span value, const char* word0, const char* word1, Model& field) {
  // The words are stored as 0 and 1, so their order in the parameter list must match the values of
  // the Model enumerators.
  if (value.is(word0))
    field = static_cast<Model>(0);
  else if (value.is(word1))
    field = static_cast<Model>(1);
  else
    return false;
  return true;
}

// The lambdas capture nothing and so convert to the plain function pointer in option_entry; the
// type of the field they name selects Model in parse_word.
const option_entry option_table[] = {
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  {#name, #word0 " or " #word1,                                                              \
   [](text_span v, PhysicsOptions& o) { return parse_word(v, #word0, #word1, o.name); }},
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) \
  {#name, "a number >= 0 (" unit ")",                         \
   [](text_span v, PhysicsOptions& o) { return parse_non_negative(v, o.name); }},
#include "kelvarn/parameter_list.def"
};
constexpr int option_count = sizeof option_table / sizeof option_table[0];

// The carriage return is here so that lines ending in "\r\n" read like others; the newline is not,
// because the lines are already split at it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

text_span trimmed(text_span text) {
  while (text.begin < text.end && is_blank(*text.begin)) ++text.begin;
  while (text.end > text.begin && is_blank(text.end[-1])) --text.end;
  return text;
}

// Prints a span of the file in a message (up to a NUL byte in it).
int printable_size(text_span text) { return static_cast<int>(text.size()); }

void print_option_names() {
  for (int k = 0; k < option_count; ++k)
    std::printf("%s%s", k == 0 ? "" : ", ", option_table[k].name);
}

}  // namespace

int parse_physics_options_text(const char* text, std::size_t size, PhysicsOptions& options) {
  bool given[option_count] = {};
  const char* const text_end = text + size;
  const char* start = text;
  // The count advances on `continue` too, so blank and comment lines are included in the line
  // number of a message.
  for (int line_number = 1; start < text_end; ++line_number) {
    const char* line_end = static_cast<const char*>(std::memchr(start, '\n', text_end - start));
    if (!line_end) line_end = text_end;
    text_span line{start, line_end};
    start = line_end == text_end ? text_end : line_end + 1;
    // The comment is cut before '=' is looked for, so "# p_ann = 1" becomes an empty line and is
    // skipped.
    const char* comment = static_cast<const char*>(std::memchr(line.begin, '#', line.size()));
    if (comment) line.end = comment;
    line = trimmed(line);
    if (line.size() == 0) continue;
    // The first '=' divides the line: "p_ann = 1 = 2" has the value "1 = 2", which the number
    // parser refuses.
    const char* equals = static_cast<const char*>(std::memchr(line.begin, '=', line.size()));
    if (!equals) {
      std::printf("%s: line %d is not \"name = value\"\n", physics_options_file_name, line_number);
      return 1;
    }
    const text_span name = trimmed({line.begin, equals});
    const text_span value = trimmed({equals + 1, line.end});
    int k = 0;
    while (k < option_count && !name.is(option_table[k].name)) ++k;
    if (k == option_count) {
      std::printf("%s: unknown option \"%.*s\"; the options are ", physics_options_file_name,
                  printable_size(name), name.begin);
      print_option_names();
      std::printf("\n");
      return 1;
    }
    if (given[k]) {
      std::printf("%s: option %s is given twice\n", physics_options_file_name,
                  option_table[k].name);
      return 1;
    }
    given[k] = true;
    if (!option_table[k].parse(value, options)) {
      std::printf("%s: %s = \"%.*s\" is not allowed; %s allows %s\n", physics_options_file_name,
                  option_table[k].name, printable_size(value), value.begin, option_table[k].name,
                  option_table[k].allowed);
      return 1;
    }
  }
  // Tested only after the last line, because the options may come in any order and p_ann may stand
  // above matter_temperature.
  if (injects_energy(options) &&
      options.matter_temperature != matter_temperature_model::integrated) {
    std::printf("%s: energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n",
                physics_options_file_name);
    return 1;
  }
  return 0;
}

int init_physics_options(PhysicsOptions& physics_options) {
  // Set before the file is opened, so a missing file leaves the defaults, whatever the caller had
  // stored here.
  physics_options = default_physics_options;
  // Opened without blocking and read only when it is a regular file, like
  // the parameter files; only a missing file means the defaults.
  const int descriptor =
      open(physics_options_file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) return 0;
  struct stat status;
  // fstat runs only on a valid descriptor. A FIFO or a directory that did open is turned away
  // here, and closed below.
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (descriptor >= 0) close(descriptor);
    std::printf("error of opening file %s\n", physics_options_file_name);
    return 1;
  }
  std::vector<char> text;
  char buffer[4096];
  bool failed = false;
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    text.insert(text.end(), buffer, buffer + got);
    // Stopping just past the limit bounds the memory: at most 65536 bytes are held before the last
    // piece adds up to 4096 more. A file of exactly 65536 bytes is still accepted.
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
  // Recorded before parsing and from the same buffer, so the record describes exactly the bytes
  // the options came from, even when the text is then refused.
  record_input(physics_options_file_name, text.data(), text.size());
  return parse_physics_options_text(text.data(), text.size(), physics_options);
}
