"""kelvarn from Python: run the recombination program, read its tables, and
derive the optical depth, last scattering, the drag epoch and the acoustic
scales.

    import kelvarn
    history = kelvarn.run(z_end=1)          # any parameter-file entry
    print(history.z_star, history.r_star, 100 * history.theta_star)
    history.plot("history.png")

The modules form a line, each using only those before it: version,
parameters, options, integrals, background, tables, spin_temperature, plot,
history, runner, and the
command line in __main__.  The grids of runs (grid_definition, grid_worker,
grid_file, grid_plot, grid, grid_cli) come after runner.
"""

from .background import Background
from .grid import GridIncomplete, grid
from .grid_file import GridFileError, GridResult
from .grid_definition import GridError, GridDefinition, GridDefinitionError
from .history import DERIVED, History
from .options import DEFAULT_OPTIONS, OPTIONS
from .parameters import DEFAULTS
from .runner import (ConvergenceWarning, KelvarnError, ParameterError, ProgramWarning,
                     RunError, find_binary, run)
from .tables import TableError
from .version import __version__

__all__ = ["Background", "ConvergenceWarning", "DEFAULTS", "DEFAULT_OPTIONS", "DERIVED", "GridDefinition",
           "GridDefinitionError", "GridError", "GridFileError", "GridIncomplete", "GridResult",
           "History", "KelvarnError", "OPTIONS", "ParameterError", "ProgramWarning", "RunError",
           "TableError", "__version__", "find_binary", "grid", "run"]
