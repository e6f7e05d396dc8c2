#!/bin/sh
# Makes python/.venv for working on this repository: Debian's Python 3 with
# the NumPy, Matplotlib, pytest, SciPy, ... of Debian's packages, and the
# package (pyproject.toml at the repository root, its code in python/kelvarn)
# installed in editable mode, its compiled module
# kelvarn._core built from this CMake project (in build/python-module, kept
# between runs: a second run rebuilds only what changed). scikit-build-core
# and nanobind, needed by the build, come from PyPI.
# Once the environment is activated, "import kelvarn" works from anywhere:
#     sh python/make-venv.sh && . python/.venv/bin/activate
# The editable install takes kelvarn/*.py from python/ as they are edited;
# after a change to the C++, run this again to rebuild the module.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
/usr/bin/python3 -m venv --system-site-packages "$here/.venv"
# The build's tools in the environment itself (not in a fresh isolated one
# each time), so that the build directory stays valid from one run to the next.
"$here/.venv/bin/python3" -m pip install --quiet "scikit-build-core>=1.2" "nanobind>=2.0"
"$here/.venv/bin/python3" -m pip install --quiet --no-deps --no-build-isolation --editable "$root" \
    --config-settings=build-dir="$root/build/python-module"
"$here/.venv/bin/python3" -c "import numpy, matplotlib, kelvarn, kelvarn._core"
