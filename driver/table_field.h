// The "%-20.8g" fields of the tables' lines: the history holds the doubles
// the program writes with them, and the overheating table's lines pass
// between the passes formatted exactly as its file holds them.
#ifndef KELVARN_DRIVER_TABLE_FIELD_H
#define KELVARN_DRIVER_TABLE_FIELD_H

#include <cstddef>

// Characters of one field of a table line.
constexpr int table_field_width = 20;

// Writes `value` as printf's "%-20.8g" does (eight significant digits,
// fixed notation for decimal exponents -4 to 7, else exponential, trailing
// zeros removed, left-justified and padded with blanks) into the 20
// characters at `field`; no terminating NUL. The same characters as printf
// for every double, found without printf for all finite values but those
// within a millionth of a unit of a rounding tie or within one unit of a
// power of ten (for those, and for infinities and NaN, printf decides).
void format_table_field(char* field, double value);

// Characters of a line of two fields and its "\n".
constexpr int table_line_size = 2 * table_field_width + 1;

// Appends the line of the two values, both formatted by format_table_field,
// and "\n" to the `size` characters of `text` (room for table_line_size
// more). Returns the new size.
inline std::size_t append_table_line(char* text, std::size_t size, double first, double second) {
  format_table_field(text + size, first);
  format_table_field(text + size + table_field_width, second);
  text[size + 2 * table_field_width] = '\n';
  return size + table_line_size;
}

#endif
