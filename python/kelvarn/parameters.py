"""The five parameter files of kelvarn: their entries, defaults, writer and reader.

The program reads every file positionally: each value follows the next '=' of
the file, and the label before it is only there for the human reader.  The
entries below are therefore listed in the order of the files, each with the
value of the Planck 2018 example set as its default.  Every entry keeps its
name from Python: `h` is the reduced Planck constant of "fund.in", never
CAMB's Hubble parameter (give H0 for that).
"""

import errno
import math
import numbers
import os
import re
import stat
from fractions import Fraction

PARAMETER_FILES = {
    "redshifts.in": (
        ("z_begin", 8000.0),          # redshift where the march starts
        ("z_end", 200.0),             # redshift where it ends
        ("D_ln_1_plus_z", 1e-3),      # step in ln(1+z)
        ("norm", 1e-8),               # convergence norm of each step
        ("number_of_info_points", 1), # a table line every this many steps
    ),
    "fine_effects.in": (
        ("Number_of_levels_for_Resonant_Feedback", 1),
    ),
    "fund.in": (
        ("G", 6.67428e-8),            # cm^3 g^-1 s^-2
        ("h", 1.054571628e-27),       # reduced Planck constant hbar, erg s
        ("c", 2.99792458e10),         # cm s^-1
        ("m_e", 9.10938215e-28),      # g
        ("m_p", 1.672621637e-24),     # g
        ("e", 4.80320427e-10),        # esu
        ("kB", 1.3806504e-16),        # erg K^-1
    ),
    "fudge_factors.in": (
        ("F_H", 1.0),                 # fudge factor of the hydrogen rates
        ("A_perturbation_H", 0.0),    # height of the Lorentzian bump on x_e
        ("z_perturbation", 1100.0),   # its centre
        ("Delta_z_perturbation", 100.0),  # its half width
    ),
    "cosm_p.in": (
        ("H0", 67.36),                # km s^-1 Mpc^-1
        ("omega_m", 0.3153),          # Omega_m, all matter
        ("omega_lambda", 0.6847),     # Omega_Lambda
        ("nu_number", 3),             # relativistic neutrino species
        ("omega_b", 0.0493),          # Omega_b (not Omega_b h^2)
        ("X_M", 0.7547),              # hydrogen mass fraction
        ("T0", 2.7255),               # K
    ),
}

DEFAULTS = {name: value
            for entries in PARAMETER_FILES.values()
            for name, value in entries}

# Entries the program reads as integers; every other entry is a real number.
INTEGER_ENTRIES = frozenset(name for name, value in DEFAULTS.items()
                            if isinstance(value, int))

# CAMB's names for the physical densities: the baryon and cold dark matter
# densities Omega h^2, with h = H0 / (100 km/s/Mpc).  CAMB's h itself is not
# one of them: h is the reduced Planck constant of "fund.in" (give H0).
CAMB_NAMES = ("ombh2", "omch2")

# The value an entry keeps when the program cannot convert its text: 0, but
# for these two.
START_VALUES = {"number_of_info_points": 1, "F_H": 1.0}

LABEL_SCAN_LIMIT = 1001   # characters the program's scan for '=' reads at most
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1
# Bytes of a parameter file read at most (a file of the five entries is a
# few hundred): a file of a gigabyte is not read whole to find them.
PARAMETER_READ_LIMIT = 1 << 20
_NUMBER_LOOKAHEAD = 64      # bytes past a number that matching it may look at

# The numbers of formatted input ("%lg" and "%ld"), and the whitespace the
# conversion skips before them and the "\n" of the format after them.
_WHITESPACE = re.compile(rb"[ \t\n\v\f\r]*")
_REAL = re.compile(rb"""[-+]?(?:
      0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][-+]?[0-9]+)?
    | (?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?
    | [iI][nN][fF](?:[iI][nN][iI][tT][yY])?
    | [nN][aA][nN](?:\([0-9A-Za-z_]*\))?)""", re.VERBOSE)
_INTEGER = re.compile(rb"[-+]?[0-9]+")


def parameter_values(params, base=None):
    """All 24 entries, ready to be written: `base` (name -> value, by default
    DEFAULTS), overridden by `params` (name -> number).

    Every value must be a real number: int, float or a NumPy scalar, not a
    bool and not a string; the entries of INTEGER_ENTRIES take whole numbers
    only.  CAMB's names may stand for the densities:
      ombh2   sets omega_b = ombh2 / h^2,
      omch2   sets omega_m = omega_b + omch2 / h^2 and, unless omega_lambda
              is given, omega_lambda = 1 - omega_m (the example's flat sum),
    with h = H0 / 100 of the run; each is computed exactly from the values
    given and rounded once.  Raises TypeError for a name that is no entry,
    a value that is not a number, a fraction for an integer entry, or both
    forms of one quantity (omega_b and ombh2, omega_m and omch2);
    ValueError when a CAMB value cannot be converted (not finite, H0 <= 0).
    """
    unknown = sorted(set(params) - set(DEFAULTS) - set(CAMB_NAMES))
    if unknown:
        raise TypeError("unknown kelvarn parameter(s) %s; the parameters are: %s, "
                        "or CAMB's %s" % (", ".join(unknown), ", ".join(DEFAULTS),
                                          ", ".join(CAMB_NAMES)))
    for name, value in params.items():
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError("%s must be a number (int, float or a NumPy scalar), not %r"
                            % (name, value))
    for entry, camb in (("omega_b", "ombh2"), ("omega_m", "omch2")):
        if entry in params and camb in params:
            raise TypeError("give %s or %s, not both" % (entry, camb))
    values = dict(DEFAULTS if base is None else base)
    for name, value in params.items():
        if name in INTEGER_ENTRIES:
            values[name] = _whole_number(name, value)
        elif name in DEFAULTS:
            values[name] = float(value)
    if any(name in params for name in CAMB_NAMES):
        _convert_camb(params, values)
    return values


def _whole_number(name, value):
    if isinstance(value, numbers.Integral):
        return int(value)
    if math.isfinite(value) and float(value).is_integer():
        return int(value)
    raise TypeError("%s must be a whole number, not %r" % (name, value))


def _convert_camb(params, values):
    """Sets omega_b, omega_m (and omega_lambda) from CAMB's names."""
    h = _exact("H0", values["H0"]) / 100
    if h <= 0:
        raise ValueError("H0 must be positive to convert CAMB's densities, not "
                         "H0 = %r" % values["H0"])
    if "ombh2" in params:
        omega_b = _exact("ombh2", params["ombh2"]) / h ** 2
        values["omega_b"] = float(omega_b)
    if "omch2" in params:
        if "ombh2" not in params:
            omega_b = _exact("omega_b", values["omega_b"])
        omega_m = omega_b + _exact("omch2", params["omch2"]) / h ** 2
        values["omega_m"] = float(omega_m)
        if "omega_lambda" not in params:
            values["omega_lambda"] = float(1 - omega_m)


def _exact(name, value):
    """The exact rational value of a finite number."""
    if not math.isfinite(value):
        raise ValueError("%s must be finite to convert CAMB's densities, not %r"
                         % (name, value))
    return Fraction(value)


def write_parameter_files(directory, values):
    """Writes the five files into `directory`, one "label = value" a line,
    each value in the shortest form that reads back as the same number."""
    for filename, entries in PARAMETER_FILES.items():
        with open(os.path.join(directory, filename), "w") as out:
            for name, _ in entries:
                out.write("%s = %r\n" % (name, values[name]))


def read_parameter_file(path):
    """The entries of one parameter file as {name: value}, read as kelvarn does.

    For each entry in order: the label scan skips up to and including the
    next '=' (at most LABEL_SCAN_LIMIT characters), then the number is
    converted as "%lg" (a float) or, for an integer entry, "%ld" (an int,
    clamped to the range of an int); text that is no number leaves the
    entry at its start value (START_VALUES, else 0), as the program does.
    The file name selects the entries.  At most PARAMETER_READ_LIMIT bytes
    are read: a larger file is read as far as its entries go, and refused
    (OSError, EFBIG) when they run past the limit.  Raises OSError when the
    file cannot be read or is not a regular file.
    """
    entries = PARAMETER_FILES[os.path.basename(path)]
    text = read_regular_file(path, PARAMETER_READ_LIMIT + 1)
    whole = len(text) <= PARAMETER_READ_LIMIT
    text = text[:PARAMETER_READ_LIMIT]
    values = {}
    position = reach = 0        # reach: the furthest byte the reading looked at
    for name, _ in entries:
        equals = text.find(b"=", position, position + LABEL_SCAN_LIMIT)
        reach = max(reach, equals if equals >= 0 else position + LABEL_SCAN_LIMIT)
        position = equals + 1 if equals >= 0 else position + LABEL_SCAN_LIMIT
        integer = name in INTEGER_ENTRIES
        position = _WHITESPACE.match(text, position).end()
        number = (_INTEGER if integer else _REAL).match(text, position)
        reach = max(reach, (number.end() if number else position) + _NUMBER_LOOKAHEAD)
        if number is None:
            values[name] = START_VALUES.get(name, 0 if integer else 0.0)
            continue
        values[name] = (min(max(int(number.group()), INT_MIN), INT_MAX) if integer
                        else _real(number.group().decode("ascii")))
        position = _WHITESPACE.match(text, number.end()).end()
    if not whole and reach >= len(text):
        raise OSError(errno.EFBIG, "a parameter file larger than %d bytes whose entries run "
                      "past them is not read" % PARAMETER_READ_LIMIT, str(path))
    return values


def _real(text):
    if "x" in text.lower():
        return float.fromhex(text)
    if "(" in text:                       # nan(chars)
        return float(text[:text.index("(")])
    return float(text)


def read_regular_file(path, limit=None):
    """The bytes of the regular file `path` (its first `limit` bytes at most).

    Opened without blocking, so that a FIFO or device in its place is
    reported (OSError) instead of waited on, as the program does with its
    inputs.
    """
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    with os.fdopen(descriptor, "rb") as f:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise OSError(errno.EINVAL, "not a regular file", str(path))
        return f.read() if limit is None else f.read(limit)
