// The C interface, through the shared library as a C program links it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvarn/kelvarn.h"

// Allocation failures on demand: while fail_countdown is positive, it counts
// the allocations down, and the one that brings it to zero fails.
// Every allocation is counted in `allocations`.
static std::atomic<long> fail_countdown{0}, allocations{0};
static bool allocation_fails() {
  ++allocations;
  return fail_countdown > 0 && --fail_countdown == 0;
}
void* operator new(std::size_t size) {
  if (allocation_fails()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (allocation_fails()) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// The entry points of programs built before the layout check, under the
// names such a program calls (kelvarn.h now makes these names macros).
extern "C" void kelvarn_parameters_planck2018_legacy(kelvarn_parameters*) __asm__(
    "kelvarn_parameters_planck2018");
extern "C" kelvarn_code kelvarn_run_legacy(const kelvarn_parameters*, const kelvarn_callbacks*,
                                           kelvarn_history**) __asm__("kelvarn_run");

namespace {

const kelvarn_column all_columns[] = {KELVARN_Z,    KELVARN_HYD_I,   KELVARN_HYD_II,
                                      KELVARN_HE_I, KELVARN_HE_II,   KELVARN_HE_III,
                                      KELVARN_EL,   KELVARN_T_MATTER};

// The bundled example as the program runs it: the standard model to z = 200.
kelvarn_parameters planck2018_standard() {
  kelvarn_parameters p;
  kelvarn_parameters_planck2018_standard(&p);
  return p;
}

// A few hundred steps from 8000 down: He III recombining, cheap to run.
kelvarn_parameters short_run() {
  kelvarn_parameters p = planck2018_standard();
  p.z_end = 5000;
  return p;
}

struct Ran {
  kelvarn_history* history = nullptr;  // before status: kelvarn_run fills it
  kelvarn_code status;
  explicit Ran(const kelvarn_parameters& p, const kelvarn_callbacks* callbacks = nullptr)
      : status(kelvarn_run(&p, callbacks, &history)) {}
  ~Ran() { kelvarn_history_free(history); }
  std::vector<double> column(kelvarn_column c) const {
    const double* values = kelvarn_history_column(history, c);
    return std::vector<double>(values, values + kelvarn_history_length(history));
  }
};

// The two columns of a table of the program, as text.
std::vector<std::pair<std::string, std::string>> table(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<std::string, std::string>> rows;
  std::string z, value;
  while (in >> z >> value) rows.emplace_back(z, value);
  return rows;
}

std::string eight_digits(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.8g", value);
  return text;
}

TEST(CInterface, HistoryHoldsTheNumbersOfTheProgramsTables) {
  const std::string directory = std::string(KELVARN_SCRATCH) + "/c_interface_tables";
  const std::string command = "rm -rf " + directory + " && mkdir -p " + directory + " && cp " +
                              KELVARN_EXAMPLES + "/planck2018/*.in " + directory + " && cd " +
                              directory + " && " + KELVARN_BIN + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const Ran run(planck2018_standard());
  ASSERT_EQ(run.status, KELVARN_OK);
  const std::pair<kelvarn_column, const char*> tables[] = {
      {KELVARN_HYD_I, "HydI.dat"},       {KELVARN_HYD_II, "HydII.dat"}, {KELVARN_HE_I, "HeI.dat"},
      {KELVARN_HE_II, "HeII.dat"},       {KELVARN_HE_III, "HeIII.dat"}, {KELVARN_X_E, "el.dat"},
      {KELVARN_T_MATTER, "T_matter.dat"}};
  const std::vector<double> z = run.column(KELVARN_Z);
  for (const auto& [column, name] : tables) {
    const auto rows = table(directory + "/" + name);
    const std::vector<double> values = run.column(column);
    ASSERT_EQ(rows.size(), values.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].first, eight_digits(z[i])) << name << " line " << i + 1;
      ASSERT_EQ(rows[i].second, eight_digits(values[i])) << name << " line " << i + 1;
    }
  }
  EXPECT_EQ(kelvarn_history_message_count(run.history), 0u);
  EXPECT_STREQ(kelvarn_version(), KELVARN_VERSION);
}

// The starting set of the interface is the accurate setting down to the
// present; the bundled example's differs from it in these three only.
TEST(CInterface, DefaultParametersAreTheAccurateSettingToThePresent) {
  kelvarn_parameters accurate, standard = planck2018_standard();
  kelvarn_parameters_planck2018(&accurate);
  EXPECT_EQ(accurate.hydrogen, KELVARN_CALIBRATED);
  EXPECT_EQ(accurate.matter_temperature, KELVARN_INTEGRATED);
  EXPECT_EQ(accurate.z_end, 1e-3);
  EXPECT_EQ(standard.hydrogen, KELVARN_THREE_LEVEL);
  EXPECT_EQ(standard.matter_temperature, KELVARN_QUASI_STATIC);
  EXPECT_EQ(standard.z_end, 200);
  EXPECT_EQ(accurate.z_begin, standard.z_begin);
  EXPECT_EQ(accurate.D_ln_1_plus_z, standard.D_ln_1_plus_z);
  EXPECT_EQ(accurate.H0, standard.H0);
  EXPECT_EQ(accurate.omega_b, standard.omega_b);
  EXPECT_EQ(accurate.p_ann, 0);
  EXPECT_EQ(accurate.deposition, KELVARN_ON_THE_SPOT);
}

TEST(CInterface, ValueAtIsLinearInLnOnePlusZBetweenTheStepsAndNaNOutside) {
  const Ran run(short_run());
  ASSERT_EQ(run.status, KELVARN_OK);
  const std::vector<double> z = run.column(KELVARN_Z);
  ASSERT_GT(z.size(), 100u);
  for (kelvarn_column column : all_columns) {
    const std::vector<double> v = run.column(column);
    for (size_t i : {size_t{0}, size_t{57}, z.size() - 2}) {
      // at a step, its value exactly; halfway in ln(1+z), the mean
      EXPECT_EQ(kelvarn_history_value_at(run.history, column, z[i]), v[i]);
      EXPECT_EQ(kelvarn_history_value_at(run.history, column, z[i + 1]), v[i + 1]);
      const double halfway = std::expm1((std::log1p(z[i]) + std::log1p(z[i + 1])) / 2);
      EXPECT_NEAR(kelvarn_history_value_at(run.history, column, halfway), (v[i] + v[i + 1]) / 2,
                  1e-12 * std::fabs(v[i]))
          << column << " " << i;
    }
  }
  for (double outside :
       {z.front() * (1 + 1e-12), z.back() * (1 - 1e-12), double(NAN), -1.0, double(INFINITY)})
    EXPECT_TRUE(std::isnan(kelvarn_history_value_at(run.history, KELVARN_X_E, outside))) << outside;
  EXPECT_TRUE(std::isnan(kelvarn_history_value_at(run.history, kelvarn_column(99), 6000)));
  EXPECT_EQ(kelvarn_history_column(run.history, kelvarn_column(99)), nullptr);
  EXPECT_TRUE(std::isnan(kelvarn_history_value_at(nullptr, KELVARN_X_E, 6000)));
  EXPECT_EQ(kelvarn_history_length(nullptr), 0u);
}

TEST(CInterface, RefusalsComeAsMessagesNamingTheParameter) {
  struct Case {
    const char* what;
    void (*change)(kelvarn_parameters&);
    const char* parameter;  // nullptr: the library names its own
  };
  const Case cases[] = {
      {"matter_temperature 2", [](kelvarn_parameters& p) { p.matter_temperature = 2; },
       "matter_temperature"},
      {"deposition -1", [](kelvarn_parameters& p) { p.deposition = -1; }, "deposition"},
      {"hydrogen 7", [](kelvarn_parameters& p) { p.hydrogen = 7; }, "hydrogen"},
      {"H0 negative", [](kelvarn_parameters& p) { p.H0 = -1; }, nullptr},
      {"no step", [](kelvarn_parameters& p) { p.z_end = p.z_begin; }, nullptr},
  };
  for (const Case& c : cases) {
    kelvarn_parameters p = short_run();
    c.change(p);
    const Ran run(p);
    EXPECT_NE(run.status, KELVARN_OK) << c.what;
    EXPECT_NE(run.status, KELVARN_OUT_OF_MEMORY) << c.what;
    ASSERT_NE(run.history, nullptr) << c.what;
    ASSERT_GE(kelvarn_history_message_count(run.history), 1u) << c.what;
    const kelvarn_message m = kelvarn_history_message(run.history, 0);
    EXPECT_EQ(m.code, run.status) << c.what;
    EXPECT_GT(std::strlen(m.text), 0u) << c.what;
    if (c.parameter) {
      EXPECT_STREQ(m.parameter, c.parameter);
      EXPECT_STREQ(m.file, "physics.in");
      EXPECT_NE(std::strstr(m.text, c.parameter), nullptr) << m.text;
    }
    const kelvarn_message none = kelvarn_history_message(run.history, 1000);
    EXPECT_EQ(none.code, KELVARN_OK);
    EXPECT_STREQ(none.text, "");
  }

  // Missing arguments are refused, not dereferenced.
  kelvarn_history* history = nullptr;
  EXPECT_EQ(kelvarn_run(nullptr, nullptr, &history), KELVARN_PARAMETER_REFUSED);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(kelvarn_history_message_count(history), 1u);
  kelvarn_history_free(history);
  const kelvarn_parameters p = short_run();
  EXPECT_EQ(kelvarn_run(&p, nullptr, nullptr), KELVARN_PARAMETER_REFUSED);
  kelvarn_history_free(nullptr);
}

// A program built against another layout of kelvarn_parameters than the
// library's (as the header's macros would pass it) is refused with
// KELVARN_LAYOUT_MISMATCH and a message naming the first field where the
// layouts part, before a field is read or written; the layout of this
// header and the entry points of programs built before the check are taken.
TEST(CInterface, AnotherLayoutOfTheParametersIsRefused) {
  const kelvarn_parameters p = short_run();
  const size_t size = sizeof(kelvarn_parameters);
  const std::string own = kelvarn_parameters_layout();
  std::string reordered = own;
  reordered.replace(reordered.find("double z_begin;double z_end;"), 28,
                    "double z_end;double z_begin;");
  const struct {
    const char* what;
    std::string layout;
    size_t size;
    const char* named;  // where the message says the layouts part; "" for nowhere
  } layouts[] = {
      {"a field added at the end", own + "double w0;", size + sizeof(double),
       R"("double w0" where the library has "")"},
      {"a field added after T0",
       own.substr(0, own.find("int matter_temperature;")) + "double w0;" +
           own.substr(own.find("int matter_temperature;")),
       size + sizeof(double), R"("double w0" where the library has "int matter_temperature")"},
      {"two fields swapped", reordered, size,
       R"("double z_end" where the library has "double z_begin")"},
      {"the last field missing", own.substr(0, own.rfind("int hydrogen;")), size - sizeof(int),
       R"("" where the library has "int hydrogen")"},
      {"the same fields in a structure of another size", own, size + sizeof(double), ""},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    kelvarn_history* history = nullptr;
    EXPECT_EQ(kelvarn_run_checked(&p, nullptr, &history, layout.layout.c_str(), layout.size),
              KELVARN_LAYOUT_MISMATCH);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(kelvarn_history_length(history), 0u);
    ASSERT_EQ(kelvarn_history_message_count(history), 1u);
    const kelvarn_message m = kelvarn_history_message(history, 0);
    EXPECT_EQ(m.code, KELVARN_LAYOUT_MISMATCH);
    const std::string text = m.text;
    EXPECT_NE(text.find("(" + std::to_string(layout.size) + " bytes)"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string("first at ") + layout.named) != std::string::npos,
              *layout.named != '\0')
        << text;
    EXPECT_NE(text.find("build the program again"), std::string::npos) << text;
    kelvarn_history_free(history);
    EXPECT_EQ(kelvarn_check_checked(&p, &history, layout.layout.c_str(), layout.size),
              KELVARN_LAYOUT_MISMATCH);
    kelvarn_history_free(history);

    // Nothing written into a structure of another layout.
    std::vector<unsigned char> bytes(size + sizeof(double), 0xA5);
    EXPECT_EQ(
        kelvarn_parameters_planck2018_checked(reinterpret_cast<kelvarn_parameters*>(bytes.data()),
                                              layout.layout.c_str(), layout.size),
        KELVARN_LAYOUT_MISMATCH);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0xA5; }));
  }

  // This header's layout, through the macros, and the entry points that
  // programs built before the check call, which take the layout of 1.0.0:
  // the present one without the entries of cosm_p.in after T0.
  struct {
    double before_nu[19];  // z_begin ... omega_lambda: 4 doubles, 2 ints, 14 doubles
    int nu_number;
    double omega_b, X_M, T0;
    int matter_temperature;
    double p_ann, decay_rate;
    int deposition, hydrogen;
    double guard;
  } old_layout;
  std::memset(&old_layout, 0, sizeof old_layout);
  old_layout.guard = 12345;
  kelvarn_parameters_planck2018_legacy(reinterpret_cast<kelvarn_parameters*>(&old_layout));
  EXPECT_EQ(old_layout.T0, 2.7255);
  EXPECT_EQ(old_layout.nu_number, 3);
  EXPECT_EQ(old_layout.hydrogen, KELVARN_CALIBRATED);
  EXPECT_EQ(old_layout.guard, 12345);  // nothing written past the old structure
  const Ran now(p);
  EXPECT_EQ(now.status, KELVARN_OK);
  old_layout.nu_number = p.nu_number;
  old_layout.omega_b = p.omega_b;
  old_layout.X_M = p.X_M;
  old_layout.T0 = p.T0;
  old_layout.matter_temperature = p.matter_temperature;
  old_layout.p_ann = p.p_ann;
  old_layout.decay_rate = p.decay_rate;
  old_layout.deposition = p.deposition;
  old_layout.hydrogen = p.hydrogen;
  std::memcpy(old_layout.before_nu, &p, sizeof old_layout.before_nu);  // z_begin ... omega_lambda
  kelvarn_history* history = nullptr;
  EXPECT_EQ(
      kelvarn_run_legacy(reinterpret_cast<kelvarn_parameters*>(&old_layout), nullptr, &history),
      KELVARN_OK);
  EXPECT_EQ(kelvarn_history_length(history), kelvarn_history_length(now.history));
  kelvarn_history_free(history);
  EXPECT_EQ(kelvarn_check(&p, &history), KELVARN_OK);
  EXPECT_EQ(kelvarn_history_message_count(history), 0u);
  kelvarn_history_free(history);
  kelvarn_parameters refused = p;
  refused.omega_b = -1;
  EXPECT_EQ(kelvarn_check(&refused, &history), KELVARN_PARAMETER_REFUSED);
  ASSERT_EQ(kelvarn_history_message_count(history), 1u);
  EXPECT_STREQ(kelvarn_history_message(history, 0).parameter, "omega_b");
  kelvarn_history_free(history);
}

TEST(CInterface, CallbacksSeeTheMarchAndCancelIt) {
  struct Seen {
    int calls = 0, bad = 0;
    int cancel_after = -1;  // -1: never
  };
  kelvarn_callbacks callbacks;
  callbacks.progress = [](void* user, int pass, int passes, double z) {
    Seen& seen = *static_cast<Seen*>(user);
    ++seen.calls;
    if (pass < 0 || pass >= passes || !(z >= 5000 && z <= 8000)) ++seen.bad;
  };
  callbacks.cancel = [](void* user) -> int {
    Seen& seen = *static_cast<Seen*>(user);
    return seen.cancel_after >= 0 && seen.calls >= seen.cancel_after;
  };
  Seen whole;
  callbacks.user = &whole;
  const Ran finished(short_run(), &callbacks);
  EXPECT_EQ(finished.status, KELVARN_OK);
  EXPECT_GE(whole.calls, 1);
  EXPECT_EQ(whole.bad, 0);

  Seen stopped;
  stopped.cancel_after = 0;
  callbacks.user = &stopped;
  const Ran cancelled(short_run(), &callbacks);
  EXPECT_EQ(cancelled.status, KELVARN_CANCELLED);
  ASSERT_NE(cancelled.history, nullptr);
  EXPECT_LT(kelvarn_history_length(cancelled.history), kelvarn_history_length(finished.history));
}

TEST(CInterface, AnAllocationThatFailsGivesOutOfMemoryAndNothingElse) {
  const kelvarn_parameters p = short_run();
  const long before = allocations;
  {
    const Ran counted(p);
    ASSERT_EQ(counted.status, KELVARN_OK);
  }
  const long per_run = allocations - before;
  // Each of the first allocations of a run (the interface's own, the
  // start-up's), then a couple of hundred spread over the rest.
  std::vector<long> failing;
  for (long n = 1; n <= std::min(per_run, 64L); ++n) failing.push_back(n);
  for (long k = 1; k <= 200 && per_run > 64; ++k) failing.push_back(64 + k * (per_run - 64) / 200);
  long out_of_memory = 0;
  for (long n : failing) {
    kelvarn_history* history = nullptr;
    fail_countdown = n;
    const kelvarn_code status = kelvarn_run(&p, nullptr, &history);
    const bool injected = fail_countdown == 0;
    fail_countdown = 0;
    if (status == KELVARN_OUT_OF_MEMORY) {
      ++out_of_memory;
      EXPECT_TRUE(injected);
    } else {
      // an allocation the run could do without: the run is whole
      EXPECT_EQ(status, KELVARN_OK) << "allocation " << n << " of " << per_run;
    }
    kelvarn_history_free(history);
  }
  EXPECT_GT(out_of_memory, 0);
}

// Histories run on two threads at once give the same bits as one at a time.
TEST(Threads, CInterfaceRunsSideBySideGiveTheSameBits) {
  kelvarn_parameters sets[2] = {short_run(), short_run()};
  sets[1].H0 = 70;
  sets[1].matter_temperature = KELVARN_INTEGRATED;
  std::vector<double> serial[2][8];
  for (int k = 0; k < 2; ++k) {
    const Ran run(sets[k]);
    ASSERT_EQ(run.status, KELVARN_OK);
    for (kelvarn_column c : all_columns) serial[k][c] = run.column(c);
  }
  std::vector<double> parallel[2][8];
  kelvarn_code status[2];
  std::thread threads[2];
  for (int k = 0; k < 2; ++k)
    threads[k] = std::thread([&, k] {
      const Ran run(sets[k]);
      status[k] = run.status;
      for (kelvarn_column c : all_columns) parallel[k][c] = run.column(c);
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(status[k], KELVARN_OK);
    for (kelvarn_column c : all_columns) {
      ASSERT_EQ(parallel[k][c].size(), serial[k][c].size());
      EXPECT_EQ(std::memcmp(parallel[k][c].data(), serial[k][c].data(),
                            serial[k][c].size() * sizeof(double)),
                0)
          << "set " << k << " column " << c;
    }
  }
}

}  // namespace

// An expansion history of one's own through C: a table close to the
// parameters' own H(z) runs to nearly the plain run; a NULL or too short
// table is refused with a message naming it. (That a table of exactly the
// built-in H(z) gives the built-in run to 1e-9 is tested in C++.)
TEST(CInterface, AnExpansionTableRunsAndANullOneIsRefused) {
  // The table leaves out the neutrinos' share of the radiation's rounding
  // and the curvature of 1e-4: x_e at z = 5500 moves by parts in 1e4.
  constexpr double approximate_expansion_x_e = 1e-3;
  const kelvarn_parameters p = short_run();
  const Ran plain(p);
  ASSERT_EQ(plain.status, KELVARN_OK);
  // H(z) = H0 sqrt(omega_lambda + omega_m (1+z)^3 + omega_r (1+z)^4),
  // omega_r of photons and three massless neutrinos at T0 = 2.7255 K.
  const double omega_r = 9.1e-5;
  std::vector<double> z, H;
  for (double x = 0; x < std::log1p(p.z_begin) + 0.01; x += 0.01) {
    const double a = std::exp(x);
    z.push_back(std::expm1(x));
    H.push_back(p.H0 * std::sqrt(p.omega_lambda + p.omega_m * a * a * a + omega_r * a * a * a * a));
  }
  kelvarn_history* history = nullptr;
  EXPECT_EQ(kelvarn_run_with_expansion(&p, z.data(), H.data(), z.size(), nullptr, &history),
            KELVARN_OK);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(kelvarn_history_length(history), kelvarn_history_length(plain.history));
  const double x_e = kelvarn_history_value_at(history, KELVARN_EL, 5500);
  EXPECT_NEAR(x_e / kelvarn_history_value_at(plain.history, KELVARN_EL, 5500), 1,
              approximate_expansion_x_e);
  kelvarn_history_free(history);

  EXPECT_EQ(kelvarn_run_with_expansion(&p, nullptr, H.data(), z.size(), nullptr, &history),
            KELVARN_PARAMETER_REFUSED);
  ASSERT_EQ(kelvarn_history_message_count(history), 1u);
  EXPECT_STREQ(kelvarn_history_message(history, 0).parameter, "expansion");
  kelvarn_history_free(history);
  EXPECT_EQ(kelvarn_run_with_expansion(&p, z.data(), H.data(), 3, nullptr, &history),
            KELVARN_PARAMETER_REFUSED);
  EXPECT_NE(std::string(kelvarn_history_message(history, 0).text).find("at least 4 points"),
            std::string::npos);
  kelvarn_history_free(history);
}
