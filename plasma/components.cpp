#include "plasma/components.h"

#include <charconv>

#include "driver/march.h"
#include "params/cosmology.h"

FILE* create_table(const char* name) {
  FILE* stream = fopen(name, "w");
  if (!stream) printf("error of creation of file %s\n", name);
  return stream;
}

namespace {

// Column width and significant digits of every table.
constexpr int field_width = 20;
constexpr int significant_digits = 8;

// Formats value as "%-20.8g" would; to_chars gives the same digits as
// printf's %.8g, several times faster. Returns the end of the field.
char* format_field(char* out, char* end, double value) {
  char* digits_end =
      std::to_chars(out, end, value, std::chars_format::general, significant_digits).ptr;
  while (digits_end < out + field_width) *digits_end++ = ' ';
  return digits_end;
}

}  // namespace

void write_table_line(FILE* stream, double x, double y) {
  if (!stream) return;
  char line[2 * 64 + 1];
  char* end = format_field(line, line + 64, x);
  end = format_field(end, end + 64, y);
  *end++ = '\n';
  fwrite(line, 1, static_cast<size_t>(end - line), stream);
}

bool close_table(FILE*& stream, const char* name) {
  if (!stream) return false;
  bool written = !ferror(stream);
  if (fclose(stream) != 0) written = false;
  stream = nullptr;
  if (!written) printf("error of writing file %s\n", name);
  return written;
}

namespace {

// Number density of a state of abundance x at the global redshift z, cm^-3.
double number_density(double x) { return x * ((1 + z) * (1 + z) * (1 + z) * N0_nuclear); }

}  // namespace

comp_of_plasm::comp_of_plasm(int index, double x, double charge, const char* file_name)
    : x(x),
      x_(x),
      xi(xi_sentinel),
      x0(x),
      index(index),
      N(number_density(x)),
      charge(charge),
      stream(create_table(file_name)),
      file_name(file_name),
      prev(nullptr),
      next(nullptr) {}

comp_of_plasm::~comp_of_plasm() {
  if (stream) fclose(stream);
}

void comp_of_plasm::Init_plasm_comp(double x_start) {
  x = x_start;
  x_ = x_start;
  x0 = x_start;
  xi = xi_sentinel;
  N = number_density(x_start);
}

electrons::electrons(const char* file_name)
    : x(1.0),
      x_(0),
      N((1 + z) * (1 + z) * (1 + z) * N0_e),
      stream(create_table(file_name)),
      file_name(file_name) {}

electrons::~electrons() {
  if (stream) fclose(stream);
}

// Constructed in this order at program start; each creates its table.
comp_of_plasm HydI(0, 0, 0, "HydI.dat");
comp_of_plasm HydII(1, 1, 1, "HydII.dat");
comp_of_plasm HeI(2, 0, 0, "HeI.dat");
comp_of_plasm HeII(3, 0, 1, "HeII.dat");
comp_of_plasm HeIII(4, 0, 2, "HeIII.dat");
electrons El("el.dat");

comp_of_plasm* first_comp = &HydI;

void Set_pointers() {
  comp_of_plasm* chain[] = {&HydI, &HydII, &HeI, &HeII, &HeIII};
  const int n = sizeof chain / sizeof chain[0];
  for (int k = 0; k < n; ++k) {
    chain[k]->prev = k > 0 ? chain[k - 1] : nullptr;
    chain[k]->next = k + 1 < n ? chain[k + 1] : nullptr;
  }
}
