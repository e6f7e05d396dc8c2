"""The version of kelvarn; the program answers "kelvarn --version" with the same."""

__version__ = "1.0.0"

__all__ = ["__version__"]
