#include "params/table_fun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

table_fun::~table_fun() { clear(); }

void table_fun::clear() {
  couple_double* point = first.next;
  while (point) {
    couple_double* following = point->next;
    delete point;
    point = following;
  }
  first.Init();
  points.clear();
  direction = 0;
}

namespace {

// Reads the rest of a row whose x was just read: the columns before
// y_column, y itself and the columns after it. A failed read leaves the zero
// of construction; the next x read decides whether the table goes on. A
// skipped column is parsed as a number like any other ("%*g": nothing stored).
void read_row_rest(FILE* file, couple_double* point, int n_columns, int y_column) {
  for (int column = 2; column < y_column; ++column) (void)fscanf(file, "%*g");
  (void)fscanf(file, "%lg", &point->y);
  for (int column = y_column + 1; column <= n_columns; ++column) (void)fscanf(file, "%*g");
}

}  // namespace

void table_fun::In_table_text(const std::string& text, int n_columns, int y_column) {
  // A memory stream of no bytes cannot be opened; no text reads as an
  // empty file does.
  if (text.empty()) {
    clear();
    index_points();
    return;
  }
  std::string copy = text;  // fmemopen wants a buffer it may write to
  FILE* file = fmemopen(&copy[0], copy.size(), "r");
  if (!file) {
    clear();
    index_points();
    return;
  }
  read_rows(file, n_columns, y_column);
  fclose(file);
}

void table_fun::In_table_pairs(const std::string& text) {
  clear();
  // As read_rows: a row starts when its x is converted, its y keeps the 0
  // of construction when it is not, and the table ends at the first x that
  // is not a number (there the y that failed, if any, failed too).
  const char* next = text.c_str();
  char* end = nullptr;
  couple_double* previous = nullptr;
  for (;;) {
    const double x = std::strtod(next, &end);
    if (end == next) break;
    next = end;
    couple_double* point = previous ? new couple_double : &first;
    if (previous) previous->next = point;
    point->x = x;
    const double y = std::strtod(next, &end);
    if (end != next) {
      point->y = y;
      next = end;
    }
    previous = point;
  }
  index_points();
}

void table_fun::read_rows(FILE* file, int n_columns, int y_column) {
  clear();
  if (fscanf(file, "%lg", &first.x) == 1) read_row_rest(file, &first, n_columns, y_column);
  couple_double* previous = &first;
  double x;
  while (fscanf(file, "%lg", &x) == 1) {
    couple_double* point = new couple_double;
    previous->next = point;
    point->x = x;
    read_row_rest(file, point, n_columns, y_column);
    previous = point;
  }
  index_points();
}

void table_fun::index_points() {
  points.clear();
  for (const couple_double* point = &first; point; point = point->next)
    points.push_back({point->x, point->y});
  bool ascending = true, descending = true;
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    ascending = ascending && points[k].x < points[k + 1].x;
    descending = descending && points[k].x > points[k + 1].x;
  }
  direction = ascending ? 1 : descending ? -1 : 0;
}

bool table_fun::brackets(size_t k, double x) const {
  return (x - points[k].x) * (x - points[k + 1].x) <= 0;
}

double table_fun::interpolate(size_t k, double x) const {
  const node& p = points[k];
  const node& q = points[k + 1];
  return p.y + (x - p.x) * ((q.y - p.y) / (q.x - p.x));
}

// The definition of the interpolation: the first bracketing pair in chain
// order.
double table_fun::walk(double x) const {
  for (size_t k = 0; k + 1 < points.size(); ++k)
    if (brackets(k, x)) return interpolate(k, x);
  return 0;
}

// Whether point i lies before x in the direction of the (strictly
// monotonic) abscissas: below it for ascending ones, above for descending.
bool table_fun::before(size_t i, double x) const {
  return direction > 0 ? points[i].x < x : points[i].x > x;
}

// The number of points that lie before x (not NaN), the first of them from
// the start of the table on: looked for among the few places from `near`
// on, then, if not there, by bisection.
size_t table_fun::points_before(double x, size_t near) const {
  const size_t n = points.size();
  if (near <= n && (near == 0 || before(near - 1, x))) {
    for (size_t i = near; i < near + 3; ++i)
      if (i == n || !before(i, x)) return i;
  }
  // One bisection for each direction, so that its loop tests no direction.
  const auto below = [x](const node& p) { return p.x < x; };
  const auto above = [x](const node& p) { return p.x > x; };
  const auto beyond = direction > 0 ? std::partition_point(points.begin(), points.end(), below)
                                    : std::partition_point(points.begin(), points.end(), above);
  return static_cast<size_t>(beyond - points.begin());
}

double table_fun::line_approx(double x) const {
  size_t near = no_search;
  return line_approx(x, near);
}

// For strictly monotonic abscissas the pair that encloses x follows the
// points before x. Earlier pairs lie wholly on one side of x, and the
// product of their distances to x shrinks towards the enclosing pair; so if
// the pair just before it does not pass the bracketing test (which it could
// only pass by underflow of that product) no earlier pair does, and the
// result is the walk's to the last bit. In every other case the walk itself
// decides.
double table_fun::line_approx(double x, size_t& near) const {
  if (!first.next) return 0;
  if (direction == 0) return walk(x);
  if (x != x) return 0;  // a NaN lies between no abscissas
  const size_t n = points.size();
  const size_t m = points_before(x, near);
  near = m;
  const size_t k = std::min(m == 0 ? 0 : m - 1, n - 2);
  if (!brackets(k, x)) return m == 0 || m == n ? 0 : walk(x);
  if (k > 0 && brackets(k - 1, x)) return walk(x);
  return interpolate(k, x);
}
