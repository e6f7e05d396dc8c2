#!/usr/bin/env bash
# Installs the build into an empty prefix, checks that it holds the program,
# the library, the headers, the CMake package and the pkg-config file, builds
# examples/c against the installed copy both ways (find_package and
# pkg-config), runs it and compares its x_e at z = 1100 with the installed
# program's el.dat for the same set: the library's default, the accurate
# setting down to z = 1e-3, is the program's examples/dark_ages.
#
# Usage: installed_example_test.sh <build dir> <source dir> <scratch dir>
set -euo pipefail
build=$1 source=$2 scratch=$3
# The program's table holds z and x_e to 8 significant digits: each is off
# the library's unrounded double by up to half a unit of its 8th digit. The
# library's history interpolated at z = 1100 may differ from the table's by
# that rounding of x_e and the rounding of z times the slope dx_e/dz, taken
# twice over for the two ends of the interval (TABLE_ROUNDING_MARGIN).
TABLE_ROUNDING_MARGIN=2

rm -rf "$scratch" && mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"
for file in bin/kelvarn lib/libkelvarn.so include/kelvarn/kelvarn.h include/kelvarn/kelvarn.hpp \
            lib/cmake/kelvarn/kelvarnConfig.cmake lib/cmake/kelvarn/kelvarnConfigVersion.cmake \
            lib/cmake/kelvarn/kelvarnTargets.cmake lib/pkgconfig/kelvarn.pc; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; cat "$scratch/install.log" >&2; exit 1; }
done

# find_package(kelvarn) in a CMake project of the C language only.
cmake -S "$source/examples/c" -B "$scratch/example" -DCMAKE_PREFIX_PATH="$prefix" > "$scratch/example.log"
cmake --build "$scratch/example" >> "$scratch/example.log"
"$scratch/example/x_e_at_1100" > "$scratch/find_package.out"

# pkg-config: the build line of the example's own comment, run as written
# from its folder (but for where the program goes), the library found at run
# time by its rpath alone.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
build_line=$(sed -n 's/^ \*     \(cc x_e_at_1100\.c .*\) -o x_e_at_1100$/\1/p' "$source/examples/c/x_e_at_1100.c")
[ -n "$build_line" ] || { echo "no build line in examples/c/x_e_at_1100.c" >&2; exit 1; }
(cd "$source/examples/c" && eval "$build_line -std=c99 -Wall -Werror -o \"\$scratch/x_e_pkg_config\"")
env -u LD_LIBRARY_PATH "$scratch/x_e_pkg_config" > "$scratch/pkg_config.out"
cmp "$scratch/find_package.out" "$scratch/pkg_config.out"

# The installed program on the same set.
run=$scratch/run && mkdir "$run" && cp "$source"/examples/dark_ages/*.in "$run"
(cd "$run" && "$prefix/bin/kelvarn" > program.out)

library=$(sed -n 's/^x_e(z = 1100) = //p' "$scratch/find_package.out")
awk -v library="$library" -v margin="$TABLE_ROUNDING_MARGIN" '
  function half_unit_of_8th_digit(v,    e, k) {
    e = log(v) / log(10); k = int(e); if (k > e) k--   # the decade of v
    return 0.5 * 10 ^ (k - 7)
  }
  { z[NR] = $1; x[NR] = $2 }
  END {
    for (i = 1; i < NR; ++i)
      if (z[i] >= 1100 && z[i + 1] <= 1100) {
        t = (log(1101) - log(1 + z[i])) / (log(1 + z[i + 1]) - log(1 + z[i]))
        table = x[i] + (x[i + 1] - x[i]) * t
        slope = (x[i + 1] - x[i]) / (z[i + 1] - z[i])
        if (slope < 0) slope = -slope
        tolerance = margin * (half_unit_of_8th_digit(x[i]) + slope * half_unit_of_8th_digit(z[i]))
        difference = library - table
        printf "x_e(1100): library %.10g, el.dat %.10g, difference %.2g (tolerance %.2g)\n",
               library, table, difference, tolerance
        exit (difference < -tolerance || difference > tolerance) ? 1 : 0
      }
    print "el.dat does not hold z = 1100"; exit 1
  }' "$run/el.dat"
cat "$scratch/find_package.out"
