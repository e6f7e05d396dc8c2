"""Helpers of the grid tests: small definitions, a program that counts
its runs, the command line, and the contents of a grid file."""

import hashlib
import os
import subprocess
import sys
from collections import Counter
from pathlib import Path

import h5py
import numpy as np

import kelvarn

# The PYTHONPATH of the Python processes the tests start: this package.
PACKAGE_PARENT = str(Path(kelvarn.__file__).resolve().parents[1])

# Coarse steps down to z = 200: a few milliseconds a point.
COARSE = """
[fixed]
z_end = 200
D_ln_1_plus_z = 1e-2
"""
# Nine points, three of them refused by the program (F_H = 1e300 drives the
# abundances out of the finite numbers at the first step).
PRODUCT = (
    """
species = true
[vary]
omega_b = { min = 0.045, max = 0.055, n = 3 }
F_H = [1, 1.1, 1e300]
"""
    + COARSE
)
LATIN = (
    """
sampling = "latin"
points = 5
seed = 7
[vary]
omega_b = { min = 0.045, max = 0.055 }
H0 = { min = 64, max = 71 }
"""
    + COARSE
)
REFUSAL = "the adaptive step fell below its floor at z = 8000"


def write_definition(directory, text, name="grid.toml"):
    path = Path(directory) / name
    path.write_text(text)
    return path


def counting_program(directory, real, extra=""):
    """A stand-in for the program that logs each start (a hash of the
    parameter files, the MPI rank or "-" outside MPI, the process id of the
    worker that started it) to `runs.log` in `directory`, runs the shell
    lines `extra`, then the real program.  Returns (script, log)."""
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    log = directory / "runs.log"
    script = directory / "kelvarn-counting"
    script.write_text(
        "#!/bin/sh\n"
        'echo "$(cat *.in | md5sum | cut -c1-32) ${OMPI_COMM_WORLD_RANK:--} $PPID" >> %s\n'
        "%s\n"
        "exec %s\n" % (log, extra, real)
    )
    script.chmod(0o755)
    return script, log


def runs(log):
    """Counter {point hash: starts} of the program's log (empty when none)."""
    if not Path(log).exists():
        return Counter()
    return Counter(line.split()[0] for line in Path(log).read_text().splitlines())


def cli(*args, env=None, **kwargs):
    """python3 -m kelvarn ARGS, with this package, stdout and stderr captured."""
    environment = dict(os.environ, PYTHONPATH=PACKAGE_PARENT, **(env or {}))
    return subprocess.run(
        [sys.executable, "-m", "kelvarn", *map(str, args)],
        env=environment,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
        **kwargs,
    )


def contents(path):
    """{name: array or attribute value} of everything in a grid file but the
    date it was made."""
    found = {}
    with h5py.File(path, "r") as f:

        def visit(name, item):
            if isinstance(item, h5py.Dataset):
                found[name] = item.asstr()[()] if item.dtype.kind == "O" else item[()]
            for key, value in item.attrs.items():
                found[name + "@" + key] = value

        f.visititems(visit)
        found.update(("@" + key, value) for key, value in f.attrs.items() if key != "date")
    return found


def assert_same_contents(path, reference):
    got, expected = contents(path), contents(reference)
    assert sorted(got) == sorted(expected)
    for name, value in expected.items():
        np.testing.assert_array_equal(got[name], value, err_msg=name)


def file_digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def assert_points_equal_single_runs(result):
    """Each point of the GridResult matches kelvarn.run of its parameters,
    bit for bit: with the library when the file holds its doubles, with
    the program when it holds the 8 digits of the program's tables."""
    engine = "library" if result.precision == "double" else "program"
    for i in range(result.size):
        params = result.point(i)
        try:
            single = kelvarn.run(engine=engine, **params)
        except kelvarn.ParameterError as refused:
            assert result.status[i] == 1 and result.message[i] == str(refused)
            continue
        assert result.status[i] == 0 and result.message[i] == ""
        np.testing.assert_array_equal(result.z, single.z)
        np.testing.assert_array_equal(result.rows("x_e", [i])[0], single.x_e)
        assert "T_m" in result.arrays
        for name in ("T_m", "HydI", "HydII", "HeI", "HeII", "HeIII"):
            if name in result.arrays:
                np.testing.assert_array_equal(result.rows(name, [i])[0], getattr(single, name))
        assert {name: values[i] for name, values in result.derived.items()} == single.derived()
