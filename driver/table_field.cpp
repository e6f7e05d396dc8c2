#include "driver/table_field.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int significant_digits = 8;

// The powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;

// a * 10^p by multiplications (divisions for p < 0) with exact powers of
// ten. Each operation rounds once, by at most half a unit in the last
// place; for every double a > 0 and the p used below (|p| <= 331) there are
// at most 16 of them and no intermediate result overflows or leaves the
// normal range, so the result is within a relative 16 * 2^-53 of a * 10^p.
double times_power_of_ten(double a, int p) {
  while (p > largest_exact_power) {
    a = a * exact_powers_of_ten[largest_exact_power];
    p = p - largest_exact_power;
  }
  while (p < -largest_exact_power) {
    a = a / exact_powers_of_ten[largest_exact_power];
    p = p + largest_exact_power;
  }
  return p >= 0 ? a * exact_powers_of_ten[p] : a / exact_powers_of_ten[-p];
}

// floor(log10(2^e)) for |e| <= 1650 (log10(2) ~ 78913 / 2^18; never an
// integer for e != 0): the shift of a negative product is arithmetic, a
// floor too.
int floor_log10_pow2(int e) { return (e * 78913) >> 18; }

// The eight significant digits of a (finite, > 0) rounded to nearest, as
// the integer `digits` in [10^7, 10^8), and the decimal exponent of the
// rounded value, so that a ~ digits * 10^(exponent - 7). False when the
// scaled value lies too close to a tie between two roundings or to a power
// of ten for the error bound below to decide.
//
// With the exact decimal exponent k (10^k <= a < 10^(k+1)), M = a * 10^(7-k)
// lies in [10^7, 10^8) and the digits are M rounded to an integer. The
// computed M' differs from M by less than 10^8 * 16 * 2^-53 < 1.8e-7. When
// M' lies in [10^7 + 1, 10^8 - 1] and at least 1e-6 away from the nearest
// half-integer, no half-integer lies between M and M', so both round to the
// same integer; that integer is below 10^8, so the rounding carries into
// no new power of ten and k is the exponent of the rounded value.
bool round_to_significant_digits(double a, std::uint32_t& digits, int& exponent) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  const int binary_exponent = biased != 0 ? biased - 1023 : std::ilogb(a);  // floor(log2 a)
  // 2^binary_exponent <= a < 2^(binary_exponent+1), so k is this or one more.
  int k = floor_log10_pow2(binary_exponent);
  double scaled = times_power_of_ten(a, significant_digits - 1 - k);
  if (scaled >= 1e8) {
    k = k + 1;
    scaled = times_power_of_ten(a, significant_digits - 1 - k);
  }
  if (!(scaled >= 1e7 + 1 && scaled <= 1e8 - 1)) return false;
  const std::uint32_t whole = static_cast<std::uint32_t>(scaled);  // floor: scaled > 0
  const double fraction = scaled - whole;                          // exact
  if (std::fabs(fraction - 0.5) <= 1e-6) return false;
  digits = whole + (fraction > 0.5 ? 1 : 0);
  exponent = k;
  return true;
}

// "00", "01", ..., "99": two decimal digits at a time.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324"
    "25262728293031323334353637383940414243444546474849"
    "50515253545556575859606162636465666768697071727374"
    "75767778798081828384858687888990919293949596979899";

void write_pair(char* out, std::uint32_t pair) { std::memcpy(out, digit_pairs + 2 * pair, 2); }

// "0000", "0001", ..., "9999": four decimal digits at a time (40 kB).
struct four_digit_table {
  char text[4 * 10000];
};
constexpr four_digit_table make_digit_quads() {
  four_digit_table table{};
  for (int n = 0; n < 10000; ++n) {
    table.text[4 * n] = static_cast<char>('0' + n / 1000);
    table.text[4 * n + 1] = static_cast<char>('0' + n / 100 % 10);
    table.text[4 * n + 2] = static_cast<char>('0' + n / 10 % 10);
    table.text[4 * n + 3] = static_cast<char>('0' + n % 10);
  }
  return table;
}
constexpr four_digit_table digit_quads = make_digit_quads();

// The field through printf itself: for the values the fast path leaves.
void format_with_printf(char* field, double value) {
  char text[64];  // "%.8g" takes at most 15 characters, padded here to 20
  std::snprintf(text, sizeof text, "%-20.8g", value);
  std::memcpy(field, text, table_field_width);
}

}  // namespace

// The text is put together with copies of a fixed eight characters, which
// compile to single moves: the digits sit in a 16-character buffer whose
// characters after the last kept digit are blanks, so a copy past the end
// of the number only writes blanks over the blank field.
void format_table_field(char* field, double value) {
  std::memset(field, ' ', table_field_width);
  // Sign, zero, infinities and NaN from the bits, at once.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
  if (magnitude_bits >= std::uint64_t{0x7ff} << 52) {  // not finite
    format_with_printf(field, value);
    return;
  }
  char* out = field;
  if (bits >> 63) *out++ = '-';
  if (magnitude_bits == 0) {
    *out = '0';
    return;
  }
  const double a = std::fabs(value);
  std::uint32_t digits;
  int exponent;
  if (!round_to_significant_digits(a, digits, exponent)) {
    format_with_printf(field, value);
    return;
  }
  char d[2 * significant_digits];
  const std::uint32_t upper = digits / 10000, lower = digits - upper * 10000;  // four digits each
  std::memcpy(d, digit_quads.text + 4 * upper, 4);
  std::memcpy(d + 4, digit_quads.text + 4 * lower, 4);
  std::memset(d + significant_digits, ' ', significant_digits);
  // Digits kept: up to the last one that is not a trailing zero, and in
  // fixed notation at least those before the point.
  const bool fixed = exponent >= -4 && exponent < significant_digits;
  const int whole = fixed && exponent >= 0 ? exponent + 1 : 1;
  int kept = significant_digits;
  if (d[kept - 1] == '0') {  // most numbers end in another digit
    while (kept > whole && d[kept - 1] == '0') --kept;
    std::memset(d + kept, ' ', static_cast<std::size_t>(significant_digits - kept));
  }
  if (fixed && exponent < 0) {
    // 0.000ddddddd: the point and -exponent - 1 zeros before the digits.
    std::memcpy(out, "0.000000", 8);
    std::memcpy(out + 1 - exponent, d, 8);
    return;
  }
  // The digits before the point, then the point and the rest if any.
  std::memcpy(out, d, 8);
  if (kept > whole) {
    out[whole] = '.';
    std::memcpy(out + whole + 1, d + whole, 8);
  }
  if (fixed) return;
  // Exponential notation: d.ddddddde+XX, at least two exponent digits.
  out = out + (kept > 1 ? kept + 1 : 1);
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const std::uint32_t magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  write_pair(out, magnitude % 100);
}
