"""Run by every Python process the tests start (this directory is on their
PYTHONPATH): where the compiled kelvarn._core is not built, the stand-in of
fake_core takes its place there too, as in the tests' own process, so that
commands, workers of a pool, Dask workers and MPI ranks take the library's
path alike."""

import importlib.util
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "fake_core", os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                              "fake_core.py"))
_fake_core = sys.modules["fake_core"] = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_fake_core)
_fake_core.install()
