// A function tabulated in a column file and evaluated by linear
// interpolation between its points.
#ifndef KELVARN_PARAMS_TABLE_FUN_H
#define KELVARN_PARAMS_TABLE_FUN_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "params/couple_double.h"

class table_fun {
 public:
  couple_double first;  // first point; first.next starts the chain of the others

  table_fun() = default;
  ~table_fun();
  table_fun(const table_fun&) = delete;
  table_fun& operator=(const table_fun&) = delete;

  // Reads the whitespace-separated rows of `path`: n_columns numbers a row,
  // x from column 1, y from column y_column (counted from 1). With
  // header_flag 'y' a header ending at the first '$' is skipped first.
  // Returns 0 when read, 1 when the file could not be opened or its header
  // was not found (message printed). Part of the program (program/
  // table_file.cpp), not of the library, which reads no file.
  int In_table_fun(const char* path, char header_flag, int n_columns, int y_column);

  // The same rows (no header) read from `text` in memory: the table as
  // In_table_fun would load it from a file holding `text`, number for number.
  void In_table_text(const std::string& text, int n_columns, int y_column);

  // The rows of two numbers, x and y, of `text`, as the lines of the
  // overheating table hold them: the points In_table_text(text, 2, 2) reads
  // from them, number for number (each converted as scanf converts it, by
  // strtod), without a stream.
  void In_table_pairs(const std::string& text);

  // Releases every point after `first` and sets the table back to its
  // constructed, empty state.
  void clear();

  // Linear interpolation on the first pair of consecutive points, in chain
  // order, whose abscissas enclose x (or one of which equals x); 0 where no
  // pair does.
  double line_approx(double x) const;

  // line_approx(x) to the last bit, its search begun where an earlier one
  // of the caller ended: `near` holds what this call left in it the last
  // time (no_search before the first call) and is left at the place found
  // for x. A caller whose x moves by a point or two from call to call (the
  // feedback's arrival redshifts, step after step) is answered after a few
  // comparisons instead of a bisection of the whole table.
  static constexpr std::size_t no_search = static_cast<std::size_t>(-1);
  double line_approx(double x, std::size_t& near) const;

 private:
  // Random-access copy of the chain, rebuilt after loading, and whether its
  // abscissas are strictly monotonic; lets line_approx find the bracketing
  // pair by bisection instead of walking the chain.
  struct node {
    double x, y;
  };
  std::vector<node> points;
  int direction = 0;  // +1 strictly ascending, -1 strictly descending, 0 otherwise

  void index_points();
  void read_rows(FILE* file, int n_columns, int y_column);
  bool before(std::size_t i, double x) const;
  std::size_t points_before(double x, std::size_t near) const;
  bool brackets(std::size_t k, double x) const;
  double interpolate(std::size_t k, double x) const;
  double walk(double x) const;
};

#endif
