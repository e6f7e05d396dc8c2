"""Grids of kelvarn runs: many cosmologies computed on any engine of
concurrent.futures into one HDF5 file, crash-safe and resumable.

    import kelvarn
    result = kelvarn.grid("grid.toml", "grid.h5")          # the module is callable
    result = kelvarn.grid.run("grid.toml", "grid.h5")      # the same, by its name
    from kelvarn.grid import GridResult
    result = GridResult.load("grid.h5")

`kelvarn.grid` is this subpackage; calling it calls :func:`run` (also
named :func:`grid`), so that ``kelvarn.grid(...)`` and ``from kelvarn
import grid; grid(...)`` work as they always did.  Its modules are
private (underscored); what users need is named here.
"""

import sys
import types
from typing import Any

from ._definition import GridDefinition, GridDefinitionError, GridError
from ._file import GridFileDamaged, GridFileError, GridResult
from ._run import GridIncomplete
from ._run import grid as run

grid = run  # the name it had as a function of the package

__all__ = [
    "GridDefinition",
    "GridDefinitionError",
    "GridError",
    "GridFileDamaged",
    "GridFileError",
    "GridIncomplete",
    "GridResult",
    "grid",
    "run",
]


class _CallableModule(types.ModuleType):
    """This subpackage, callable as the function `run`."""

    def __call__(self, *args: Any, **kwargs: Any) -> GridResult:
        return run(*args, **kwargs)


sys.modules[__name__].__class__ = _CallableModule
