#!/usr/bin/env bash
# Counts the instructions of whole runs of examples/planck2018 and
# examples/feedback with callgrind: a count that, unlike a time, is the same
# on every run of the same build. Builds the release program first if needed.
# Two variants of planck2018 count the physics options: "integrated"
# (physics.in: matter_temperature = integrated) and "injection" (the same
# with p_ann = 3.2e-28, delayed deposition: the costliest injection).
#
# Usage: bench/callgrind.sh [build directory]   (default: build-callgrind)
#
# For each example: the total, the steps (of all passes) and iterations, the
# instructions per step and per iteration, and the inclusive cost of the two
# parts of the physics, what each step fixes once (prepare_step) and the
# iterations (iterate_step); "rest" is everything else: start-up, the march
# and its convergence test, the feedback correction, the overheating table
# and the result tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-callgrind}
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DKELVARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kelvarn >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Calls and inclusive instructions of a function, from an uncompressed
# callgrind profile (a member of the run's context, run_context::); with
# physics options the march calls one of the function's variants instead (<name>_calibrated, <name>_with_options,
# <name>_calibrated_with_options), which is counted with it.
calls_and_cost() {  # profile, function name as callgrind writes it
  awk -v fn="$2" '
    BEGIN { base = fn; sub(/\(\)$/, "", base) }
    /^cfn=/ { callee = substr($0, 5); sub(/^run_context::/, "", callee) }
    /^calls=/ {
      split(substr($0, 7), count, " ")
      getline
      if (callee == fn || callee == base "_calibrated()" || callee == base "_with_options()" ||
          callee == base "_calibrated_with_options()") { calls += count[1]; cost += $2 }
    }
    END { printf "%d %d\n", calls, cost }' "$1"
}

millions() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }

printf '%-11s %9s %6s %10s %9s %9s %13s %13s %9s\n' example total steps iterations \
  per_step per_iter prepare_step iterate_step rest
for example in planck2018 feedback integrated injection; do
  dir="$work/$example"
  mkdir -p "$dir"
  case $example in
    integrated)
      cp "$root/examples/planck2018/"*.in "$dir/"
      printf 'matter_temperature = integrated\n' >"$dir/physics.in" ;;
    injection)
      cp "$root/examples/planck2018/"*.in "$dir/"
      printf 'matter_temperature = integrated\np_ann = 3.2e-28\ndeposition = delayed\n' \
        >"$dir/physics.in" ;;
    *) cp "$root/examples/$example/"*.in "$dir/" ;;
  esac
  profile="$work/$example.callgrind"
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$profile" --compress-strings=no \
     --compress-pos=no "$build/kelvarn" >/dev/null 2>"$work/$example.log") ||
    { cat "$work/$example.log" >&2; exit 1; }
  total=$(awk '/^summary:/ { print $2 }' "$profile")
  read -r steps prepare <<< "$(calls_and_cost "$profile" "prepare_step()")"
  read -r iterations iterate <<< "$(calls_and_cost "$profile" "iterate_step()")"
  if [ "$steps" -eq 0 ] || [ "$iterations" -eq 0 ]; then
    echo "$example: no calls of prepare_step or iterate_step in the profile" >&2
    exit 1
  fi
  printf '%-11s %9s %6d %10d %9d %9d %13s %13s %9s\n' "$example" "$(millions "$total")" \
    "$steps" "$iterations" $((total / steps)) $((total / iterations)) \
    "$(millions "$prepare")" "$(millions "$iterate")" "$(millions $((total - prepare - iterate)))"
done
