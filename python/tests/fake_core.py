"""A stand-in for the compiled module kelvarn._core, for a checkout where it
is not built: the same functions with the same arguments and results, each
run made by the program in a temporary directory.  conftest puts it in the
place of kelvarn._core when the real one cannot be imported, so that the
library's side of the front is exercised; its numbers are then those of the
tables (8 digits) where the real module gives the unrounded doubles."""

import importlib
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import kelvarn
from kelvarn.parameters import DEFAULTS, INTEGER_ENTRIES, PARAMETER_FILES
from kelvarn.options import DEFAULT_OPTIONS, OPTIONS, write_options_file
from kelvarn.runner import find_binary
from kelvarn.tables import ELECTRONS, MATTER_TEMPERATURE, SPECIES, read_run_tables
from kelvarn.version import __version__

def install():
    """Puts this module in the place of kelvarn._core when that cannot be
    imported; returns whether the real module is there."""
    try:
        importlib.import_module("kelvarn._core")
        return True
    except ImportError:
        sys.modules["kelvarn._core"] = sys.modules[__name__]
        kelvarn._core = sys.modules[__name__]
        return False


OK, PARAMETER_REFUSED, NO_STEP, NOT_CONVERGED, NOT_FINITE, CANCELLED = range(6)
# Lines the program prints about its files, which a run in memory has not.
FILE_REMARKS = ("the earlier tables were left in place",)
POLL = 0.002          # seconds between two calls of `cancel` while the program runs


def _entries(parameters):
    """Every entry and option: those given, the others at the library's
    defaults (0, the options' defaults).  Raises as the module does."""
    if not isinstance(parameters, dict):
        raise TypeError("parameters must be a dict")
    unknown = sorted(set(parameters) - set(DEFAULTS) - set(OPTIONS))
    if unknown:
        raise ValueError("unknown parameter(s) %s" % ", ".join(unknown))
    values = {name: 0 if name in INTEGER_ENTRIES else 0.0 for name in DEFAULTS}
    values.update(DEFAULT_OPTIONS)
    for name, value in parameters.items():
        choices = OPTIONS[name].choices if name in OPTIONS else None
        if choices is not None:
            if not isinstance(value, str):
                raise TypeError("%s must be a str" % name)
            if value not in choices:
                raise ValueError("%s = %r is not one of %s" % (name, value, choices))
        elif name in INTEGER_ENTRIES:
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError("%s must be an int" % name)
        elif isinstance(value, bool) or not isinstance(value, (int, float)):
            raise TypeError("%s must be a float" % name)
        values[name] = value
    return values


def run(parameters, progress=None, cancel=None):
    values = _entries(parameters)
    if cancel is not None and cancel():          # asked before the first step
        return _result(CANCELLED, [(CANCELLED, "", "", "the run was cancelled")])
    with tempfile.TemporaryDirectory(prefix="kelvarn-fake-core-") as directory:
        for filename, entries in PARAMETER_FILES.items():
            with open(os.path.join(directory, filename), "w") as out:
                out.writelines("%s = %r\n" % (name, values[name]) for name, _ in entries)
        write_options_file(directory, {name: values[name] for name in OPTIONS})
        process = subprocess.Popen([find_binary()], cwd=directory, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        while cancel is not None and process.poll() is None:
            if cancel():
                process.kill()
                process.communicate()
                return _result(CANCELLED, [(CANCELLED, "", "", "the run was cancelled")])
            time.sleep(POLL)
        output = process.communicate()[0].decode().strip()
        lines = [line.rstrip() for line in output.splitlines()
                 if not line.startswith(FILE_REMARKS)]
        if process.returncode != 0:
            code = NOT_FINITE if output.startswith("abundances are not finite") \
                else PARAMETER_REFUSED
            return _result(code, [(code, "", "", "\n".join(lines))])
        z, columns = read_run_tables(directory)
        overheating = os.path.join(directory, "Hyd_Rad_Overheat.dat")
        overheat = b""
        if os.path.exists(overheating):
            with open(overheating, "rb") as table:
                overheat = table.read()
    if progress is not None:
        progress(1, 1, float(z[-1]))
    messages = [(NOT_CONVERGED if line.startswith("convergence norm not reached") else OK,
                 "", "", line) for line in lines]
    return _result(OK, messages, z, columns, overheat)


def _result(status, messages, z=(), columns=None, overheating=b""):
    columns = columns or {}
    arrays = {name: np.array(columns.get(name, ()), dtype=float)
              for name in (*SPECIES, ELECTRONS, MATTER_TEMPERATURE)}
    return {"status": status, "z": np.array(z, dtype=float), **arrays,
            "overheating": overheating, "messages": messages}


def check(parameters):
    _entries(parameters)
    return []


def planck2018():
    return {**DEFAULTS, **DEFAULT_OPTIONS}


def version():
    return __version__
