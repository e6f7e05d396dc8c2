"""Former name of kelvarn.grid._definition, kept for scripts that import it: the
same module (its public names are kelvarn.grid's)."""

import sys

from .grid import _definition

sys.modules[__name__] = _definition
