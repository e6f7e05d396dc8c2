"""kelvarn from Python: run the recombination program, read its tables, and
derive the optical depth, the redshift of last scattering and the rest.

    import kelvarn
    history = kelvarn.run(z_end=1)          # any parameter-file entry
    print(history.z_star, history.z_rec)
    history.plot("history.png")
"""

from .background import Background
from .grid import GridIncomplete, grid
from .grid_file import GridFileError, GridResult
from .grid_spec import GridError, GridSpec, GridSpecError
from .history import History
from .parameters import DEFAULTS
from .runner import KelvarnError, ParameterError, RunError, find_binary, run

__all__ = ["Background", "DEFAULTS", "GridError", "GridFileError", "GridIncomplete",
           "GridResult", "GridSpec", "GridSpecError", "History", "KelvarnError",
           "ParameterError", "RunError", "find_binary", "grid", "run"]
