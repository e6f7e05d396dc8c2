#!/usr/bin/env bash
# Remakes the reference tables: for every directory beside this script, runs
# the plain march (kelvarn_plain, built from plain_step.cpp: the program's
# start-up, passes and tables with the whole evaluations called at every
# iteration) on the parameter files there, and replaces the directory's
# tables by the ones it writes. The tests then require the real program to
# write the same tables character for character.
#
# Usage: tests/driver/reference/make_reference.sh [build directory]
# (default build-reference/ in the repository root; it needs GoogleTest, as
# the test build does).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(realpath -m "${1:-$root/build-reference}")

cmake -S "$root" -B "$build" -DKELVARN_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target kelvarn_plain >/dev/null
plain="$build/tests/kelvarn_plain"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in "$here"/*/; do
  name=$(basename "$run")
  rm -rf "${work:?}"/*
  cp "$run"*.in "$work"/
  output=$(cd "$work" && "$plain") || { echo "$name: the plain march failed: $output" >&2; exit 1; }
  if [ -n "$output" ]; then
    echo "$name: the plain march printed: $output" >&2
    exit 1
  fi
  rm -f "$run"*.dat
  cp "$work"/*.dat "$run"
  echo "$name: $(cd "$run" && ls ./*.dat | wc -l) tables"
done
