"""The five parameter files of kelvarn: their entries, defaults, writer and reader.

The program reads every file positionally: each value follows the next '=' of
the file, and the label before it is only there for the human reader.  The
entries below are therefore listed in the order of the files, each with the
value of the Planck 2018 example set as its default.
"""

import operator
import os
import re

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
        ("h", 1.054571628e-27),       # hbar, erg s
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
        ("omega_m", 0.3153),
        ("omega_lambda", 0.6847),
        ("nu_number", 3),             # relativistic neutrino species
        ("omega_b", 0.0493),
        ("X_M", 0.7547),              # hydrogen mass fraction
        ("T0", 2.7255),               # K
    ),
}

DEFAULTS = {name: value
            for entries in PARAMETER_FILES.values()
            for name, value in entries}

_NUMBER = re.compile(
    r"\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?(?:inf|nan)\w*)",
    re.IGNORECASE)


def parameter_values(params):
    """All entries: the defaults, overridden by `params` (name -> number).

    Raises TypeError for a name that is no entry of any file, and for a
    value of an integer entry that is not a whole number.
    """
    unknown = sorted(set(params) - set(DEFAULTS))
    if unknown:
        raise TypeError("unknown kelvarn parameter(s) %s; the parameters are: %s"
                        % (", ".join(unknown), ", ".join(DEFAULTS)))
    values = dict(DEFAULTS)
    for name, value in params.items():
        values[name] = _integer(name, value) if isinstance(DEFAULTS[name], int) \
            else float(value)
    return values


def _integer(name, value):
    if isinstance(value, bool):
        raise TypeError("%s must be a whole number, not %r" % (name, value))
    try:
        return operator.index(value)
    except TypeError:
        if isinstance(value, float) and value.is_integer():
            return int(value)
        raise TypeError("%s must be a whole number, not %r" % (name, value))


def write_parameter_files(directory, values):
    """Writes the five files into `directory`, one "label = value" a line."""
    for filename, entries in PARAMETER_FILES.items():
        with open(os.path.join(directory, filename), "w") as out:
            for name, _ in entries:
                out.write("%s = %r\n" % (name, values[name]))


def read_parameter_file(path):
    """The entries of one parameter file as {name: float}, read as kelvarn does.

    The values are taken in order, each from the number after the next '=';
    the names are those of the entries at these places.  Raises ValueError
    when the file holds fewer values than entries.
    """
    entries = PARAMETER_FILES[os.path.basename(path)]
    with open(path) as f:
        text = f.read()
    values = {}
    position = 0
    for name, _ in entries:
        equals = text.find("=", position)
        number = _NUMBER.match(text, equals + 1) if equals >= 0 else None
        if number is None:
            raise ValueError("%s: no value for %s" % (path, name))
        values[name] = float(number.group(1))
        position = number.end()
    return values
