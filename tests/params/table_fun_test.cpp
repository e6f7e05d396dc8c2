// The tabulated function: reading column files and linear interpolation.
#include "params/table_fun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "param_files.h"
#include "support/fixtures.h"

namespace {

// Every expected table in these tests is a list of such pairs in file order. table_text writes the
// list out, and chain_of turns the loaded chain back into the same form for comparison.
struct point {
  double x, y;
};

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Interpolation as defined: the first pair of consecutive points, in table
// order, that encloses x or has x as one of its abscissas.
double plain_walk(const std::vector<point>& points, double x) {
  // Writing the bound as k + 1 < size keeps an empty list from wrapping the unsigned size below
  // zero. Lists of none or one have no pair and fall through to 0.
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    const point& p = points[k];
    const point& q = points[k + 1];
    // The product is negative when x lies strictly between the two abscissas, in either order, and
    // zero when x equals one of them. A NaN in the product makes the test false, so the walk moves
    // on. When both abscissas equal x, the slope divides by zero and the result is NaN: 0 times an
    // infinity or a NaN. Such results are part of the definition and are compared like any other.
    if ((x - p.x) * (x - q.x) <= 0) return p.y + (x - p.x) * ((q.y - p.y) / (q.x - p.x));
  }
  return 0;
}

// Equality of bits is stricter than == for zeros, since 0.0 and -0.0 differ here, and looser for
// NaN, where any two count as the same because sign and payload carry no meaning. The strictness
// means line_approx must round exactly as plain_walk does; an algebraically equal formula could
// fail in the last bit.
bool same_double(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint64_t bits_a, bits_b;
  std::memcpy(&bits_a, &a, sizeof a);
  std::memcpy(&bits_b, &b, sizeof b);
  return bits_a == bits_b;
}

std::string table_text(const std::vector<point>& points) {
  std::string text;
  // A double printed with %.17g takes at most 24 characters, as in -1.7976931348623157e+308, so a
  // line needs at most 51 with its separator, line feed and terminator.
  char line[80];
  for (const point& p : points) {
    // Seventeen significant digits bring a finite double back unchanged, so the loaded table can
    // be held to the bits of the points it was made from.
    snprintf(line, sizeof line, "%.17g %.17g\n", p.x, p.y);
    text += line;
  }
  return text;
}

// The chain of a table, `first` included.
std::vector<point> chain_of(const table_fun& table) {
  std::vector<point> points;
  // The walk starts at the member `first`, not at a pointer that may be null, so the result has at
  // least one point, even for a table that was never loaded.
  for (const couple_double* p = &table.first; p; p = p->next) points.push_back({p->x, p->y});
  return points;
}

// Abscissas worth asking about: the nodes, their neighbouring doubles,
// midpoints, points outside the table and values that are no numbers.
std::vector<double> queries_for(const std::vector<point>& points, std::mt19937_64& random) {
  std::vector<double> queries = {not_a_number, -not_a_number, infinity, -infinity, 0.0, -0.0};
  // Starting from the reversed infinities lets the first point set both ends.
  double low = infinity, high = -infinity;
  for (const point& p : points) {
    queries.insert(queries.end(),
                   {p.x, std::nextafter(p.x, infinity), std::nextafter(p.x, -infinity)});
    low = std::min(low, p.x);
    high = std::max(high, p.x);
  }
  for (size_t k = 0; k + 1 < points.size(); ++k)
    queries.push_back(points[k].x + (points[k + 1].x - points[k].x) / 2);
  // With ends such as -max and max, or an infinite abscissa, the span is not finite and a uniform
  // distribution over it would be undefined. Those tables keep only the fixed queries above.
  if (std::isfinite(high - low)) {
    const double span = high - low;
    // The range reaches a quarter of the span past each end, so about a third of the draws fall
    // outside the table.
    std::uniform_real_distribution<double> around(low - span / 4, high + span / 4);
    for (int k = 0; k < 50; ++k) queries.push_back(around(random));
    queries.insert(queries.end(), {low - span, high + span});
  }
  return queries;
}

// Loads `points` into `table` through a two-column file.
void load(table_fun& table, const std::vector<point>& points) {
  write_file(".", "table.dat", table_text(points));
  // A failed assertion returns from this function only, not from its caller. expect_walk_results
  // therefore compares the chain's length before it goes on.
  ASSERT_EQ(table.In_table_fun("table.dat", 'n', 2, 2), 0);
}

// Compares line_approx of the loaded table with the plain walk over the
// same points, for every query: without an earlier search, and with the
// search begun at every place of the table and beyond it, as a search for
// another x would have left it.
void expect_walk_results(const std::vector<point>& points, const std::vector<double>& queries) {
  table_fun table;
  load(table, points);
  ASSERT_EQ(chain_of(table).size(), points.size());
  // For a table of two points the starts are no_search and 0, 1, 2 and 3; the last two lie past
  // its last point.
  std::vector<size_t> starts = {table_fun::no_search};
  for (size_t k = 0; k <= points.size() + 1; ++k) starts.push_back(k);
  for (double x : queries) {
    const double expected = plain_walk(points, x);
    const double actual = table.line_approx(x);
    EXPECT_TRUE(same_double(actual, expected))
        << "x = " << x << ": " << actual << " instead of " << expected << "\n"
        << table_text(points);
    for (const size_t start : starts) {
      // The search takes its starting place by name and may move it, so each call gets its own
      // copy and begins where `start` says.
      size_t near = start;
      const double searched = table.line_approx(x, near);
      EXPECT_TRUE(same_double(searched, expected))
          << "x = " << x << ", search from " << start << ": " << searched << " instead of "
          << expected << "\n"
          << table_text(points);
    }
  }
}

class TableFunction : public run_fixture {};

}  // namespace

TEST_F(TableFunction, InterpolationIsTheFirstEnclosingPairOfTheChain) {
  // The files are written to "." and read by bare names, so the scratch directory has to be in
  // force before the first load.
  in_scratch_dir dir("walk");
  // The fixed seed makes a failure repeatable. Tables and queries draw from the same generator, so
  // a change to the sizes, shapes or number of queries changes all data drawn after it.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> abscissa(-1000, 1000);
  std::uniform_real_distribution<double> value(-5, 5);
  std::uniform_int_distribution<int> small(0, 4);
  for (size_t size : {2, 3, 4, 7, 16, 33, 200}) {
    for (int shape = 0; shape < 6; ++shape) {
      std::vector<double> xs(size);
      for (double& x : xs) x = abscissa(random);
      switch (shape) {
        case 0:  // strictly ascending
          std::sort(xs.begin(), xs.end());
          break;
        case 1:  // strictly descending
          std::sort(xs.rbegin(), xs.rend());
          break;
        case 2:  // ascending with repeated abscissas
        case 3:  // descending with repeated abscissas
          // Copying the neighbour before sorting gives runs of equal abscissas, about one in five,
          // each with its own y. The order of the rows then decides which pair answers for x at
          // the repeated value.
          for (size_t k = 1; k < size; ++k)
            if (small(random) == 0) xs[k] = xs[k - 1];
          if (shape == 2)
            std::sort(xs.begin(), xs.end());
          else
            std::sort(xs.rbegin(), xs.rend());
          break;
        case 4:  // unordered
          break;
        case 5:  // ascending with one step back
          std::sort(xs.begin(), xs.end());
          // With seven points the order by rank becomes 0 1 2 6 4 5 3. An x between ranks 4 and 5
          // is then enclosed by several pairs, and (2, 6) must win as the first, although (4, 5)
          // is closer. With two points the swap changes nothing.
          std::swap(xs[size / 2], xs[size - 1]);
          break;
      }
      std::vector<point> points;
      for (double x : xs) points.push_back({x, value(random)});
      SCOPED_TRACE(testing::Message() << "size " << size << ", shape " << shape);
      expect_walk_results(points, queries_for(points, random));
    }
  }
}

TEST_F(TableFunction, InterpolationAgreesWithTheWalkAtExtremeAbscissas) {
  in_scratch_dir dir("extreme");
  std::mt19937_64 random(7);
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  std::vector<std::vector<point>> tables = {
      // Products of distances underflow to zero, so pairs that do not
      // enclose x pass the test.
      {{1e-170, 1}, {2e-170, 2}, {3e-170, 4}, {4e-170, 8}, {5e-170, 16}, {6e-170, 32}},
      {{1e-160, 1}, {1.5e-160, -1}, {2e-160, 3}, {7e-160, 0}},
      {{0, 1}, {tiny, 2}, {2 * tiny, 3}, {1e-300, 4}},
      // Distances overflow.
      {{-max, 1}, {-1e308, 2}, {0, 3}, {1e308, 4}, {max, 5}},
      // Infinite abscissas.
      {{-infinity, 1}, {-1, 2}, {0, 3}, {1, 4}, {infinity, 5}},
      {{-infinity, 1}, {infinity, 2}},
      {{0, 1}, {1, 2}, {infinity, 3}},
      // Signed zeros, and values that are not finite.
      {{-1, 1}, {-0.0, 2}, {1, 3}},
      {{0, 0}, {1, infinity}, {2, 1}, {3, not_a_number}, {4, 2}, {5, -infinity}},
  };
  // The count is taken once, before the loop appends to the same vector; testing against the
  // growing size would never end. The nine tables become eighteen, each in both directions.
  for (size_t k = 0, n = tables.size(); k < n; ++k) {
    std::vector<point> reversed(tables[k].rbegin(), tables[k].rend());
    tables.push_back(reversed);
  }
  for (const std::vector<point>& points : tables) {
    std::vector<double> queries = queries_for(points, random);
    for (const point& p : points) queries.insert(queries.end(), {p.x / 2, p.x * 1.5, -p.x});
    // For the first table, 7e-170 lies past the last abscissa, yet 6e-170 * 5e-170 underflows to
    // zero and the first pair is accepted. Its line, 1 + 6 * 1, gives about 7 where a search by
    // order alone would give 0.
    queries.insert(queries.end(), {tiny, -tiny, 1e-170, 7e-170, max, -max, 1e-300});
    expect_walk_results(points, queries);
  }
}

TEST_F(TableFunction, TablesWithoutAPairGiveZero) {
  in_scratch_dir dir("short");
  table_fun empty;
  for (double x : {0.0, 1.0, -3.0, not_a_number}) EXPECT_EQ(empty.line_approx(x), 0);
  table_fun single;
  write_file(".", "single.dat", "5 7\n");
  ASSERT_EQ(single.In_table_fun("single.dat", 'n', 2, 2), 0);
  EXPECT_EQ(single.first.x, 5);
  EXPECT_EQ(single.first.y, 7);
  EXPECT_EQ(single.first.next, nullptr);
  // Even x = 5, the abscissa of the only point, gives 0 and not 7, because a value needs a pair.
  for (double x : {5.0, 4.0, 6.0, 0.0}) EXPECT_EQ(single.line_approx(x), 0);
}

TEST_F(TableFunction, TwoPointTableInterpolatesBetweenItsEnds) {
  in_scratch_dir dir("two");
  const double a = 3.25, b = -1.5;
  table_fun table;
  load(table, {{2000, a}, {1000, b}});
  EXPECT_DOUBLE_EQ(table.line_approx(1500), (a + b) / 2);
  // From the first row: a + (1250 - 2000) * ((b - a) / (1000 - 2000)) = 3.25 - 3.5625 = -0.3125.
  EXPECT_DOUBLE_EQ(table.line_approx(1250), 0.25 * a + 0.75 * b);
  // At the first point of the pair the distance is zero, so y comes back exactly. At the second, y
  // is rebuilt from a rounded slope, hence the looser comparison below.
  EXPECT_EQ(table.line_approx(2000), a);
  EXPECT_DOUBLE_EQ(table.line_approx(1000), b);
  EXPECT_EQ(table.line_approx(2500), 0);
  EXPECT_EQ(table.line_approx(500), 0);
  EXPECT_EQ(table.line_approx(std::nextafter(2000.0, 3000.0)), 0);
}

TEST_F(TableFunction, RowsAreReadAsAStreamOfNumbers) {
  in_scratch_dir dir("rows");
  struct rows_case {
    const char* name;
    std::string text;
    char header;
    int n_columns, y_column;
    std::vector<point> chain;
  };
  // Line breaks carry no meaning: numbers are dealt out in groups of n_columns, x from the first
  // and y from y_column, so "1 11 10 12" with 4 and 3 gives (1, 10). A missing y at the end of the
  // text reads as 0, and an empty file still succeeds with the single point (0, 0).
  const std::vector<rows_case> cases = {
      {"one row a line", "1 10\n2 20\n3 30\n", 'n', 2, 2, {{1, 10}, {2, 20}, {3, 30}}},
      {"odd line breaks", "1\n10 2\n\n20\t3   30", 'n', 2, 2, {{1, 10}, {2, 20}, {3, 30}}},
      {"CR LF", "2000 -1.5\r\n1999 -1.25\r\n", 'n', 2, 2, {{2000, -1.5}, {1999, -1.25}}},
      {"y from column 3 of 4", "1 11 10 12\n2 21 20 22\n", 'n', 4, 3, {{1, 10}, {2, 20}}},
      {"y from column 2 of 3", "1 10 99\n2 20 98\n", 'n', 3, 2, {{1, 10}, {2, 20}}},
      {"header up to '$'",
       "z ln(overheating) 1 2 3\npass 0 $\n1 10\n2 20\n",
       'y',
       2,
       2,
       {{1, 10}, {2, 20}}},
      {"no header without the flag", "7 70 8 80", 'x', 2, 2, {{7, 70}, {8, 80}}},
      {"row cut short at the end", "1 10\n2 20\n3", 'n', 2, 2, {{1, 10}, {2, 20}, {3, 0}}},
      {"text ends the table", "1 10\n2 20\nend\n3 30\n", 'n', 2, 2, {{1, 10}, {2, 20}}},
      {"empty file", "", 'n', 2, 2, {{0, 0}}},
  };
  for (const rows_case& test : cases) {
    SCOPED_TRACE(test.name);
    write_file(".", "rows.dat", test.text);
    table_fun table;
    int result = -1;
    EXPECT_EQ(stdout_of([&] {
                result = table.In_table_fun("rows.dat", test.header, test.n_columns, test.y_column);
              }),
              "");
    EXPECT_EQ(result, 0);
    const std::vector<point> chain = chain_of(table);
    ASSERT_EQ(chain.size(), test.chain.size());
    for (size_t k = 0; k < chain.size(); ++k) {
      EXPECT_EQ(chain[k].x, test.chain[k].x) << "point " << k;
      EXPECT_EQ(chain[k].y, test.chain[k].y) << "point " << k;
    }
  }
}

// A later pass reads the overheating table's lines without a stream: the
// same points as the stream's reading of the same text, to the last bit, for
// the lines as the program writes them and for the plain rows above.
TEST_F(TableFunction, PairsAreReadAsTheStreamReadsThem) {
  std::string written;
  for (double z : {2000.0, 1999.5, 1234.56789012, 100.123456789, 3.5e-7, 1e300})
    for (double y : {-16.25, 1.0 / 3, -2.5e-12, 7e21, 0.0, -1e-300}) {
      char line[table_line_size];
      append_table_line(line, 0, z, y);
      // Lines have a fixed length, so exactly table_line_size characters are appended and no
      // terminator is relied on.
      written.append(line, table_line_size);
    }
  const std::vector<std::string> texts = {written,
                                          "1 10\n2 20\n3 30\n",
                                          "1\n10 2\n\n20\t3   30",
                                          "2000 -1.5\r\n1999 -1.25\r\n",
                                          "1 10\n2 20\n3",
                                          "1 10\n2 20\nend\n3 30\n",
                                          "",
                                          "  -4.5e+03   0.125\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    table_fun stream, pairs;
    stream.In_table_text(text, 2, 2);
    pairs.In_table_pairs(text);
    // The two readings are compared with each other, not with the z and y above, since the written
    // line may hold fewer digits than the double.
    const std::vector<point> expected = chain_of(stream), chain = chain_of(pairs);
    ASSERT_EQ(chain.size(), expected.size());
    for (size_t k = 0; k < chain.size(); ++k) {
      EXPECT_EQ(std::memcmp(&chain[k].x, &expected[k].x, sizeof(double)), 0) << "point " << k;
      EXPECT_EQ(std::memcmp(&chain[k].y, &expected[k].y, sizeof(double)), 0) << "point " << k;
    }
    for (double x : {1999.7, 1500.0, 2.0, 0.5})
      EXPECT_EQ(pairs.line_approx(x), stream.line_approx(x)) << x;
  }
}

TEST_F(TableFunction, UnreadableFileOrHeaderLeavesTheTableAsItWas) {
  in_scratch_dir dir("unreadable");
  table_fun table;
  // One table serves all the cases, so damage done by one failed read would also show in those
  // after it.
  load(table, {{3, 30}, {1, 10}});
  struct failure_case {
    const char* name;
    const char* path;
    std::string text;  // written unless empty
    std::string output;
  };
  const std::vector<failure_case> cases = {
      {"missing file", "missing.dat", "", "error of opening file missing.dat\n"},
      {"no '$' in the first 1000 characters", "long_header.dat", std::string(1200, 'h') + "$ 5 6",
       lost_message('$') + "message has been sent bylong_header.dat\n"},
      {"'$' as character 1001", "late_dollar.dat", std::string(1000, 'h') + "$ 5 6",
       lost_message('$') + "message has been sent bylate_dollar.dat\n"},
      {"header file ending before '$'", "no_dollar.dat", "1 10 2 20\n",
       lost_message('$') + "message has been sent byno_dollar.dat\n"},
  };
  for (const failure_case& test : cases) {
    SCOPED_TRACE(test.name);
    if (!test.text.empty()) write_file(".", test.path, test.text);
    // Beginning at 0 ensures that the 1 expected below comes from the call.
    int result = 0;
    EXPECT_EQ(stdout_of([&] { result = table.In_table_fun(test.path, 'y', 2, 2); }), test.output);
    EXPECT_EQ(result, 1);
    const std::vector<point> chain = chain_of(table);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].x, 3);
    EXPECT_EQ(chain[1].y, 10);
    // Midway between (3, 30) and (1, 10): 30 + (2 - 3) * ((10 - 30) / (1 - 3)) = 20.
    EXPECT_EQ(table.line_approx(2), 20);
  }
  // A header of 999 characters is found.
  write_file(".", "header.dat", std::string(999, 'h') + "$ 5 6 7 8");
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(table.In_table_fun("header.dat", 'y', 2, 2), 0); }), "");
  // The new points (5, 6) and (7, 8) give 7 at x = 6, which lies outside the old table and would
  // have given 0, so a successful read does replace the points.
  EXPECT_EQ(table.line_approx(6), 7);
}
