#!/bin/sh
# Makes python/.venv: Debian's Python 3 with the NumPy, Matplotlib and pytest
# of Debian's packages (python3-numpy, python3-matplotlib, python3-pytest),
# and this directory on its import path, so that "import kelvarn" works from
# anywhere once the environment is activated:
#     sh python/make-venv.sh && . python/.venv/bin/activate
set -e
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -m venv --system-site-packages --without-pip "$here/.venv"
"$here/.venv/bin/python3" - "$here" <<'PY'
import sys, sysconfig
with open(sysconfig.get_path("purelib") + "/kelvarn.pth", "w") as pth:
    pth.write(sys.argv[1] + "\n")
PY
"$here/.venv/bin/python3" -c "import numpy, matplotlib, kelvarn"
