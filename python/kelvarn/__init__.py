"""kelvarn from Python: run the recombination program, read its tables, and
derive the optical depth, the redshift of last scattering and the rest.

    import kelvarn
    history = kelvarn.run(z_end=1)          # any parameter-file entry
    print(history.z_star, history.z_rec)
    history.plot("history.png")
"""

from .background import Background
from .history import History
from .parameters import DEFAULTS
from .runner import KelvarnError, ParameterError, RunError, find_binary, run

__all__ = ["Background", "DEFAULTS", "History", "KelvarnError", "ParameterError",
           "RunError", "find_binary", "run"]
