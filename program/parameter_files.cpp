/*
 * Fills a kelvarn::Parameters by expanding one list, kelvarn/parameter_list.def, twice: once to
 * give its fields their values before any reading, once to read each entry into its field. The
 * five small readers only fix which file's entries are taken, and have the signature that
 * read_parameter_file expects of its callback. read_parameters pairs each reader with its check in
 * a table, walks the table in order and stops with 1 at the first failure.
 */
#include "program/parameter_files.h"

#include "params/validation.h"
#include "program/physics_options_file.h"
#include "program/reader.h"

kelvarn::Parameters unread_parameters() {
  kelvarn::Parameters p;
  // Five files without "physics.in" are the standard model (the library's
  // own default is the accurate setting).
  p.options = kelvarn::standard_options;
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) p.name = unread;
#include "kelvarn/parameter_list.def"
  return p;
}

namespace {

// The reader of one entry, by the entry's type and place in its file.
void read_value(FILE* file, double* value, parameter_read read) {
  if (read == parameter_read::last_entry)
    read_last_real_entry(file, value);
  else if (read == parameter_read::optional_entry)
    read_optional_real_entry(file, value);
  else
    read_real_entry(file, value);
}
// The type of the field's address picks the overload; the unused third argument lets the macro
// below make the same call for both types.
void read_value(FILE* file, int* value, parameter_read) { read_integer_entry(file, value); }

}  // namespace

void read_parameter_values(parameter_file which, FILE* file, kelvarn::Parameters& p) {
// Each list entry becomes one test, so a call walks the whole list but takes from the stream only
// for entries of `which`. Values are positional: moving an entry within its file's group changes
// which number lands in which field.
#define KELVARN_PARAMETER(file_, type, name, read, unread, planck2018, check, doc) \
  if (which == parameter_file::file_) read_value(file, &p.name, parameter_read::read);
#include "kelvarn/parameter_list.def"
}

void read_redshift_values(FILE* file, kelvarn::Parameters& p) {
  read_parameter_values(parameter_file::redshifts, file, p);
}

void read_fine_effects_values(FILE* file, kelvarn::Parameters& p) {
  read_parameter_values(parameter_file::fine_effects, file, p);
}

void read_fund_values(FILE* file, kelvarn::Parameters& p) {
  read_parameter_values(parameter_file::fund, file, p);
}

void read_fudge_values(FILE* file, kelvarn::Parameters& p) {
  read_parameter_values(parameter_file::fudge_factors, file, p);
}

void read_cosmological_values(FILE* file, kelvarn::Parameters& p) {
  read_parameter_values(parameter_file::cosm_p, file, p);
}

namespace {

// Prints the messages of a refusal as the program gives them.
int refused(const message_list& messages) {
  for (const kelvarn::Message& message : messages) std::printf("%s", message.text.c_str());
  return 1;
}

}  // namespace

int read_parameters(kelvarn::Parameters& p) {
  const struct {
    const char* name;
    void (*read_values)(FILE*, kelvarn::Parameters&);
    bool (*check)(const kelvarn::Parameters&, message_list&);
  } files[] = {
      {"redshifts.in", read_redshift_values, check_redshift_range},
      {"fine_effects.in", read_fine_effects_values, check_fine_effects},
      {"fund.in", read_fund_values, check_fund_const},
      {"fudge_factors.in", read_fudge_values, check_fudge_factors},
      {"cosm_p.in", read_cosmological_values, check_cosmological_const},
  };
  message_list messages;
  // Each check gets the whole of `p`, but the fields of files further down the table still hold
  // their unread values at that point, so a check that needs a later file's value belongs after
  // the loop.
  for (const auto& file : files) {
    if (read_parameter_file(file.name, file.read_values, p)) return 1;
    if (!file.check(p, messages)) return refused(messages);
  }
  // The optional physics options, after the five.
  if (init_physics_options(p.options)) return 1;
  if (!check_physics_options(p, messages)) return refused(messages);
  if (!check_march_has_steps(p, messages)) return refused(messages);
  return 0;
}
