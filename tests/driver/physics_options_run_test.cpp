// The program with a "physics.in": refused options, the defaults spelled
// out, and the integrated matter temperature and energy injection over whole
// runs down to the present.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/tolerances.h"

namespace {

struct row {
  double z, value;
};

std::vector<row> table(const std::string& path) {
  std::vector<row> rows;
  for (const std::string& line : read_lines(path)) {
    row r{};
    EXPECT_EQ(std::sscanf(line.c_str(), "%lg %lg", &r.z, &r.value), 2) << path << ": " << line;
    rows.push_back(r);
  }
  return rows;
}

// The value of a table at z, linear in ln(value) against ln(1+z) between
// its lines (falling z).
double at(const std::vector<row>& rows, double z) {
  for (size_t k = 1; k < rows.size(); ++k)
    if (rows[k].z <= z) {
      const double t =
          std::log((1 + z) / (1 + rows[k - 1].z)) / std::log((1 + rows[k].z) / (1 + rows[k - 1].z));
      return std::exp(std::log(rows[k - 1].value) +
                      t * (std::log(rows[k].value) - std::log(rows[k - 1].value)));
    }
  ADD_FAILURE() << "no line at or below z = " << z;
  return NAN;
}

// A run of the example at the coarse step down to z_end = 1e-3, from
// z_begin, with `options` as "physics.in" ("" for none).
std::string run_with(const std::string& tag, const std::string& options,
                     const std::string& z_begin = "8000") {
  const std::string dir = make_scratch_dir(tag);
  write_parameters(dir, with(coarse, {{"z_end", "1e-3"}, {"z_begin", z_begin}}));
  if (!options.empty()) write_file(dir, "physics.in", options);
  const program_result result = run_program(dir);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  return dir;
}

const double T0 = 2.7255;  // radiation temperature today in the example, K

}  // namespace

// A refused "physics.in" ends the run like a refused parameter file: its
// message, status 1, and no file created or changed.
TEST(PhysicsOptionsRun, RefusedOptionsWriteNothing) {
  const struct {
    const char* options;
    const char* output;
  } cases[] = {
      {"matter_temperature = isothermal\n",
       "physics.in: matter_temperature = \"isothermal\" is not allowed; matter_temperature "
       "allows quasi_static or integrated\n"},
      {"p_ann = 3.2e-28\n",
       "physics.in: energy injection (p_ann, decay_rate) needs matter_temperature = integrated\n"},
      {"hydrogen = exact\n",
       "physics.in: hydrogen = \"exact\" is not allowed; hydrogen allows three_level or "
       "calibrated\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string dir = make_scratch_dir("refused");
    write_parameters(dir, coarse);
    write_file(dir, "physics.in", c.options);
    const auto before = directory_snapshot(dir);
    const program_result result = run_program(dir);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(directory_snapshot(dir), before);
  }
  // The five parameter files are read and checked first.
  const std::string dir = make_scratch_dir("refused_first");
  write_parameters(dir, with(coarse, {{"F_H", "0"}}));
  write_file(dir, "physics.in", "p_ann = -1\n");
  EXPECT_EQ(run_program(dir).output, "F_H should be positive and double");
}

// The defaults written out change nothing: the tables are those of the run
// without "physics.in", character for character.
TEST(PhysicsOptionsRun, DefaultsSpelledOutGiveTheStandardTables) {
  const std::string standard = make_scratch_dir("standard");
  const std::string spelled = make_scratch_dir("spelled");
  write_parameters(standard, coarse);
  write_parameters(spelled, coarse);
  write_file(spelled, "physics.in",
             "matter_temperature = quasi_static\np_ann = 0\ndecay_rate = 0\n"
             "deposition = on_the_spot\nhydrogen = three_level\n");
  ASSERT_EQ(run_program(standard).status, 0);
  ASSERT_EQ(run_program(spelled).status, 0);
  for (const std::string& name : table_names)
    EXPECT_TRUE(same_text(name, read_file(standard + "/" + name), read_file(spelled + "/" + name)));
}

// The integrated temperature down to the present: below the radiation
// temperature on every line, and the same whether the run starts with
// helium doubly (z_begin = 8000) or singly (4000) ionized, since all nuclei
// count as free particles whatever the start (the standard model's count
// of the nuclei ionized at the start leaves 3 % between the two).
TEST(PhysicsOptionsRun, IntegratedTemperatureStaysBelowTheRadiationAndForgetsTheStart) {
  const std::string from8000 = run_with("integrated8000", "matter_temperature = integrated\n");
  const std::string from4000 =
      run_with("integrated4000", "matter_temperature = integrated\n", "4000");
  const std::vector<row> T8000 = table(from8000 + "/T_matter.dat");
  const std::vector<row> T4000 = table(from4000 + "/T_matter.dat");
  ASSERT_GT(T8000.size(), 890u);  // ln(8001) / 1e-2 steps
  EXPECT_LT(T8000.back().z, 0.01);
  for (const row& r : T8000) {
    ASSERT_GT(r.value, 0) << r.z;
    ASSERT_LE(r.value, T0 * (1 + r.z)) << r.z;
  }
  // Interpolation between the two runs' steps (ln(1+z) apart by up to 1e-2)
  // and the helium era's share left at z <= 100: a few 1e-6 measured.
  constexpr double start_independence = 1e-4;
  for (double zz : {100.0, 30.0, 10.0, 1.0, 0.01})
    EXPECT_TRUE(relatively_near(at(T4000, zz), at(T8000, zz), start_independence)) << zz;
}

// Energy injection heats and ionizes: every case raises x_e and T_m below
// z = 1000, more annihilation raises them more, and delayed deposition
// gives less than deposition on the spot at low z (energy in flight is
// redshifted away). Without injection x_e stays what the integrated
// temperature gives.
TEST(PhysicsOptionsRun, InjectionRaisesIonizationAndTemperature) {
  const std::string integrated = "matter_temperature = integrated\n";
  const std::string base = run_with("base", integrated);
  const std::string weak = run_with("weak", integrated + "p_ann = 3.2e-28\n");
  const std::string strong = run_with("strong", integrated + "p_ann = 3.2e-27\n");
  const std::string delayed =
      run_with("delayed", integrated + "p_ann = 3.2e-28\ndeposition = delayed\n");
  const std::string decay = run_with("decay", integrated + "decay_rate = 1e-27\n");
  for (const char* name : {"el.dat", "T_matter.dat"}) {
    SCOPED_TRACE(name);
    const std::vector<row> b = table(base + "/" + name), w = table(weak + "/" + name),
                           s = table(strong + "/" + name), d = table(delayed + "/" + name),
                           g = table(decay + "/" + name);
    for (double zz : {800.0, 200.0, 50.0, 10.0}) {
      SCOPED_TRACE(zz);
      EXPECT_GT(at(w, zz), at(b, zz));
      EXPECT_GT(at(s, zz), at(w, zz));
      EXPECT_GT(at(g, zz), at(b, zz));
      EXPECT_GT(at(d, zz), at(b, zz));
      EXPECT_LT(at(d, zz), at(w, zz));
    }
  }
}
