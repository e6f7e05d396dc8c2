// The "%-20.8g" fields of the tables and the files that appear whole.
#include "program/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "params/param_files.h"
#include "support/fixtures.h"

namespace {

std::string field_of(double value) {
  char field[table_field_width];
  format_table_field(field, value);
  return std::string(field, table_field_width);
}

double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Values where a formatter of eight significant digits goes wrong if it
// goes wrong anywhere: every power of ten of the double range and its
// neighbours (the decimal exponent changes there), the edges of fixed
// notation (exponents -5/-4 and 7/8) and the roundings that carry into
// them, ties of the eighth digit and the doubles next to them, subnormals,
// the ends of the range, signed zeros.
std::vector<double> hard_values() {
  std::vector<double> values;
  const auto with_neighbours = [&](double x, int steps) {
    values.push_back(x);
    double below = x, above = x;
    for (int k = 0; k < steps; ++k) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, std::numeric_limits<double>::infinity());
      values.push_back(below);
      values.push_back(above);
    }
  };
  char text[64];
  for (int exponent = -324; exponent <= 308; ++exponent) {
    for (const char* mantissa : {"1", "9.9999999", "9.99999994999", "9.99999995", "9.9999999500001",
                                 "1.00000005", "1.000000049999", "5", "1.5", "2.5"}) {
      std::snprintf(text, sizeof text, "%se%d", mantissa, exponent);
      with_neighbours(std::strtod(text, nullptr), 3);
    }
  }
  // Exact ties of the eighth digit (dyadic, so the double holds them).
  for (const double tie : {12345678.5, 99999999.5, 10000000.5, 0.5, 0.125, 0.0625, 1.5, 2.5,
                           1234567.25, 1234567.75, 123456.125, 8.5, 4503599627370497.0,
                           9007199254740993.0, 2.44140625e-4, 6.103515625e-5, 3.0517578125e-5})
    with_neighbours(tie, 2);
  // Subnormals and the ends of the range.
  for (std::uint64_t bits : {1ull, 2ull, 3ull, 10ull, 12345ull, 0x000fffffffffffffull,
                             0x0008000000000000ull, 0x0010000000000000ull, 0x7fefffffffffffffull})
    values.push_back(from_bits(bits));
  for (int shift = 0; shift < 52; ++shift) values.push_back(from_bits(1ull << shift));
  values.push_back(0.0);
  values.push_back(-0.0);
  return values;
}

// The descriptor by which this process has `path` open, or -1.
int descriptor_of(const std::string& path) {
  char* canonical = realpath(path.c_str(), nullptr);
  if (!canonical) return -1;
  const std::string wanted = canonical;
  std::free(canonical);
  for (const std::string& name : directory_entries("/proc/self/fd")) {
    char target[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == wanted) return std::stoi(name);
  }
  return -1;
}

}  // namespace

// Every field is the one printf writes, character for character.
TEST(TableField, SameCharactersAsPrintfForEveryKindOfDouble) {
  std::vector<double> values = hard_values();
  std::mt19937_64 random(20240611);
  // Doubles of every exponent (random bit patterns), and values of the
  // sizes the tables hold with few digits after the eighth, where ties
  // and near-ties of the shortest forms are frequent.
  for (int k = 0; k < 200000; ++k) values.push_back(from_bits(random()));
  std::uniform_int_distribution<long> digits(10000000, 999999999);
  std::uniform_int_distribution<int> exponent(-60, 12);
  for (int k = 0; k < 100000; ++k) {
    char text[64];
    std::snprintf(text, sizeof text, "%lde%d", digits(random), exponent(random));
    values.push_back(std::strtod(text, nullptr));
  }
  values.push_back(std::numeric_limits<double>::infinity());
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  size_t mismatches = 0;
  for (double value : values) {
    for (double signed_value : {value, -value}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%-20.8g", signed_value);
      const std::string field = field_of(signed_value);
      if (field != expected && ++mismatches <= 10)
        ADD_FAILURE() << "value " << std::hexfloat << signed_value << ": \"" << field
                      << "\", printf \"" << expected << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << 2 * values.size();
}

// A file shows under its name only once published: until then it is the
// temporary "<name>.partial" (and whatever was under the name stays); after
// it, the temporary is gone. A directory under the name is found when the
// file is created: reported with the creation message, no temporary left.
TEST(OutputFile, AppearsUnderItsNameOnlyWhenPublished) {
  in_scratch_dir dir("publish");
  write_file(dir.path, "table.dat", "an earlier table\n");
  output_file table;
  ASSERT_EQ(table.create("table.dat", "error of creation of file "), 0);
  table.write_line(1500, 2.5e-5);
  char z_field[table_field_width];
  format_table_field(z_field, 1499.25);
  table.write_line(z_field, -0.0);
  EXPECT_EQ(read_file("table.dat"), "an earlier table\n");
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>{"table.dat.partial"});
  EXPECT_EQ(table.publish(), 0);
  const std::string lines =
      "1500                2.5e-05             \n"
      "1499.25             -0                  \n";
  EXPECT_EQ(read_file("table.dat"), lines);
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>());
  // Size and checksum of the bytes written, for the manifest.
  EXPECT_EQ(table.checksum().size, lines.size());
  EXPECT_EQ(table.checksum().crc, crc32_update(0, lines.data(), lines.size()));

  ASSERT_EQ(mkdir("blocked.dat", 0755), 0);
  output_file blocked;
  EXPECT_EQ(stdout_of([&] {
              EXPECT_EQ(blocked.create("blocked.dat", "error of creation of "), 1);
              blocked.write_line(1, 2);
              EXPECT_EQ(blocked.publish(), 1);
            }),
            "error of creation of blocked.dat\n");
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>());
}

// A close that fails counts like a write that fails: reported, and the file
// is not complete, so it stays under its temporary name with what reached
// it. (A file system may report a write error only at close; here the
// close fails because the descriptor was closed behind the file's back.)
TEST(OutputFile, CloseThatFailsIsAWriteThatFailed) {
  in_scratch_dir dir("close");
  write_file(dir.path, "table.dat", "an earlier table\n");
  output_file table;
  ASSERT_EQ(table.create("table.dat", "error of creation of file "), 0);
  const int descriptor = descriptor_of(dir.path + "/table.dat.partial");
  ASSERT_GE(descriptor, 0);
  // Closed once the capture of standard output has its own descriptors, so
  // that no file opened after it takes the number over.
  EXPECT_EQ(stdout_of([&] {
              ASSERT_EQ(close(descriptor), 0);
              EXPECT_EQ(table.publish(), 1);
            }),
            "error of writing file table.dat\n");
  EXPECT_EQ(read_file("table.dat"), "an earlier table\n");
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>{"table.dat.partial"});
}
