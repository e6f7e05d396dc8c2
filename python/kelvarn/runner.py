"""Former name of kelvarn._runner, kept for scripts that import
``kelvarn.runner`` (load_library, base_values, ...): the same module."""

import sys

from . import _runner

sys.modules[__name__] = _runner
