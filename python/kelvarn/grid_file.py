"""Former name of kelvarn.grid._file, kept for scripts that import it: the
same module (its public names are kelvarn.grid's)."""

import sys

from .grid import _file

sys.modules[__name__] = _file
