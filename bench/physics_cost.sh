#!/usr/bin/env bash
# Counts the instructions of a run of examples/planck2018 (z = 8000 to 200,
# step 1e-3, one pass) with callgrind under each setting of the physics
# options, and each count's ratio to the standard run's: what an option
# costs. A count, unlike a time, is the same on every run of the same build.
# Builds the release program first if needed. Exits with status 1 when the
# calibrated hydrogen atom (alone or in the accurate setting) costs more
# than 1.2 times the standard run: it is meant to cost about what a
# three-level run costs.
# The accurate setting takes its adaptive march (march_tolerance at its
# default); "accurate, fixed step" is the same physics on the fixed step
# of redshifts.in (march_tolerance = 0); the two "to z=0" rows are both
# down to z_end = 1e-3, the library's default end.
#
# Usage: bench/physics_cost.sh [build directory]   (default: build-callgrind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-callgrind}
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DKELVARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kelvarn >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Name and physics.in of each setting; the first is the standard run.
settings=(
  "standard|"
  "hydrogen=calibrated|hydrogen = calibrated"
  "T_m=integrated|matter_temperature = integrated"
  "accurate|hydrogen = calibrated
matter_temperature = integrated"
  "accurate, fixed step|hydrogen = calibrated
matter_temperature = integrated
march_tolerance = 0"
  "accurate to z=0|hydrogen = calibrated
matter_temperature = integrated"
  "fixed step to z=0|hydrogen = calibrated
matter_temperature = integrated
march_tolerance = 0"
)

printf '%-22s %10s %7s\n' setting instructions ratio
standard=0
too_costly=0
for setting in "${settings[@]}"; do
  name=${setting%%|*}
  options=${setting#*|}
  dir="$work/${name//[ ,=]/_}"
  mkdir -p "$dir"
  cp "$root/examples/planck2018/"*.in "$dir/"
  case $name in
    *"to z=0") sed -i 's/^z_end = .*/z_end = 1e-3/' "$dir/redshifts.in" ;;
  esac
  [ -z "$options" ] || printf '%s\n' "$options" > "$dir/physics.in"
  profile="$dir.callgrind"
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$profile" "$build/kelvarn" \
     >/dev/null 2>"$dir.log") || { cat "$dir.log" >&2; exit 1; }
  total=$(awk '/^summary:/ { print $2 }' "$profile")
  [ "$standard" -ne 0 ] || standard=$total
  printf '%-22s %10s %7s\n' "$name" "$(awk -v n="$total" 'BEGIN { printf "%.1f M", n / 1e6 }')" \
    "$(awk -v n="$total" -v s="$standard" 'BEGIN { printf "%.3f", n / s }')"
  case $name in *"to z=0") continue ;; esac  # the standard run ends at z = 200
  case $options in
    *calibrated*)
      awk -v n="$total" -v s="$standard" 'BEGIN { exit !(n > 1.2 * s) }' && too_costly=1 ;;
  esac
done
if [ "$too_costly" -ne 0 ]; then
  echo "the calibrated hydrogen atom costs more than 1.2 times the standard run" >&2
  exit 1
fi
