"""kelvarn from Python: compute recombination histories (in this process
through the compiled library, or with the kelvarn program), read its tables, and
derive the optical depth, last scattering, the drag epoch and the acoustic
scales.

    import kelvarn
    history = kelvarn.run(z_end=1)          # any parameter-file entry
    print(history.z_star, history.r_star, 100 * history.theta_star)
    history.plot("history.png")

The modules form a line, each using only those before it: version,
conventions, _densities, parameters, options, _integrals, background, tables, _manifest,
spin_temperature, plot, history, _calibration_domain, _runner, and the
command line in __main__.  The grids of runs, the subpackage kelvarn.grid
(callable: kelvarn.grid(...) is kelvarn.grid.run(...)), come after _runner.
Modules whose names start with an underscore are internals.
"""

from .background import Background
from ._calibration_domain import OutsideCalibrationWarning
from . import grid
from .grid import (
    GridDefinition,
    GridDefinitionError,
    GridError,
    GridFileDamaged,
    GridFileError,
    GridIncomplete,
    GridResult,
)
from .history import (
    DERIVED,
    History,
    MissingInputWarning,
    NoManifestWarning,
    QuasiStaticTemperatureError,
)
from ._manifest import ManifestError
from .options import ACCURATE, DEFAULT_OPTIONS, OPTIONS, STANDARD
from .parameters import DEFAULTS, ParameterValueError
from ._runner import (
    ConvergenceWarning,
    DirectoryBusy,
    EngineWarning,
    KelvarnError,
    ParameterError,
    ProgramWarning,
    RunError,
    find_binary,
    run,
)
from .tables import TableError
from .version import __version__

__all__ = [
    "ACCURATE",
    "Background",
    "ConvergenceWarning",
    "DEFAULTS",
    "DEFAULT_OPTIONS",
    "DERIVED",
    "DirectoryBusy",
    "EngineWarning",
    "GridDefinition",
    "GridDefinitionError",
    "GridError",
    "GridFileDamaged",
    "GridFileError",
    "GridIncomplete",
    "GridResult",
    "History",
    "KelvarnError",
    "ManifestError",
    "MissingInputWarning",
    "NoManifestWarning",
    "OPTIONS",
    "OutsideCalibrationWarning",
    "ParameterError",
    "ParameterValueError",
    "ProgramWarning",
    "QuasiStaticTemperatureError",
    "RunError",
    "STANDARD",
    "TableError",
    "__version__",
    "find_binary",
    "grid",
    "run",
]
