// A parameter added to the list and nowhere else: this program is built
// with a copy of kelvarn/parameter_list.def that has one more line,
//   KELVARN_PARAMETER(cosm_p, double, c_s2, entry, 1, 1, finite, ...)
// last of cosm_p.in's entries (tests/CMakeLists.txt makes it), and with the unchanged readers,
// checks and C interface. The new entry is then a field of the C++ and C
// structures, read from cosm_p.in after T0, refused when not finite, and
// carried over from C to C++.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kelvarn/kelvarn.h"
#include "kelvarn/kelvarn.hpp"
#include "params/validation.h"
#include "program/parameter_files.h"

namespace {

// What the stand-in run below was given.
kelvarn::Parameters given;

FILE* text_stream(const std::string& text) {
  FILE* stream = tmpfile();
  if (!stream) return nullptr;
  fwrite(text.data(), 1, text.size(), stream);
  rewind(stream);
  return stream;
}

const char* const cosm_p_text =
    "H0 = 67.36\nomega_m = 0.3153\nomega_lambda = 0.6847\nnu_number = 3\n"
    "omega_b = 0.0493\nX_M = 0.7547\nT0 = 2.7255\nN_eff = 3.044\nm_nu_1 = 0.06\n"
    "m_nu_2 = 0\nm_nu_3 = 0\nT_ncdm = 0\nw0 = -0.9\nwa = 0.1\nc_s2 = 0.5\n";

}  // namespace

// The C interface is linked with these in place of the library's run: the
// conversion from C to C++ is what is tested.
namespace kelvarn {
History run(const Parameters& parameters, const Callbacks&) {
  given = parameters;
  return History();
}
Parameters planck2018_standard() {
  Parameters p;
  p.options = standard_options;
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) \
  p.name = planck2018;
#include "kelvarn/parameter_list.def"
  return p;
}
Parameters planck2018() { return planck2018_standard(); }
const char* version() { return "test"; }
std::vector<Message> check(const Parameters&) { return {}; }
double History::value_at(const std::vector<double>&, double) const { return 0; }
}  // namespace kelvarn

TEST(ParameterList, AnEntryAddedToTheListIsReadCheckedAndCarriedEverywhere) {
  // Its value before cosm_p.in is read, and the file read in order.
  kelvarn::Parameters p = unread_parameters();
  EXPECT_EQ(p.c_s2, 1);
  FILE* stream = text_stream(cosm_p_text);
  ASSERT_NE(stream, nullptr);
  read_cosmological_values(stream, p);
  fclose(stream);
  EXPECT_EQ(p.T0, 2.7255);
  EXPECT_EQ(p.wa, 0.1);
  EXPECT_EQ(p.c_s2, 0.5);

  // Checked with its file, and named when refused.
  message_list messages;
  EXPECT_TRUE(check_cosmological_const(p, messages));
  p.c_s2 = std::nan("");
  EXPECT_FALSE(check_cosmological_const(p, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].file, "cosm_p.in");
  EXPECT_EQ(messages[0].parameter, "c_s2");

  // A field of the C structure, with its Planck 2018 value, carried into C++.
  kelvarn_parameters c;
  kelvarn_parameters_planck2018(&c);
  EXPECT_EQ(c.c_s2, 1);
  c.c_s2 = 0.8;
  kelvarn_history* history = nullptr;
  EXPECT_EQ(kelvarn_run(&c, nullptr, &history), KELVARN_OK);
  kelvarn_history_free(history);
  EXPECT_EQ(given.c_s2, 0.8);
  EXPECT_EQ(given.T0, 2.7255);
}
