"""The five parameter files of kelvarn: their entries, defaults, writer and reader.

The program reads every file positionally: each value follows the next '=' of
the file, and the label before it is only there for the human reader.  The
entries below are therefore listed in the order of the files, each with the
value of the Planck 2018 example set as its default.  Every entry keeps its
name from Python: `h` is the reduced Planck constant of "fund.in", never
CAMB's Hubble parameter (give H0 for that).
"""

from __future__ import annotations

import difflib
import errno
import math
import numbers
import os
import re
import stat
from fractions import Fraction
from typing import Any, Iterable, Mapping

import numpy as np

from . import conventions
from . import _densities as densities

__all__ = [
    "DEFAULTS",
    "PARAMETER_FILES",
    "ParameterValueError",
    "RANGES",
    "close_names",
    "parameter_values",
    "read_parameter_file",
    "write_parameter_files",
]

PARAMETER_FILES = {
    "redshifts.in": (
        ("z_begin", 8000.0),  # redshift where the march starts
        ("z_end", 200.0),  # redshift where it ends
        ("D_ln_1_plus_z", 1e-3),  # step in ln(1+z)
        ("norm", 1e-8),  # convergence norm of each step
        ("number_of_info_points", 1),  # a table line every this many steps
    ),
    "fine_effects.in": (("Number_of_levels_for_Resonant_Feedback", 1),),
    "fund.in": (
        ("G", 6.67428e-8),  # cm^3 g^-1 s^-2
        ("h", 1.054571628e-27),  # reduced Planck constant hbar, erg s
        ("c", 2.99792458e10),  # cm s^-1
        ("m_e", 9.10938215e-28),  # g
        ("m_p", 1.672621637e-24),  # g
        ("e", 4.80320427e-10),  # esu
        ("kB", 1.3806504e-16),  # erg K^-1
    ),
    "fudge_factors.in": (
        ("F_H", 1.0),  # fudge factor of the hydrogen rates
        ("A_perturbation_H", 0.0),  # height of the Lorentzian bump on x_e
        ("z_perturbation", 1100.0),  # its centre
        ("Delta_z_perturbation", 100.0),  # its half width
    ),
    "cosm_p.in": (
        ("H0", 67.36),  # km s^-1 Mpc^-1
        ("omega_m", 0.3153),  # Omega_m, all matter
        ("omega_lambda", 0.6847),  # Omega_Lambda
        ("nu_number", 3),  # relativistic neutrino species
        ("omega_b", 0.0493),  # Omega_b (not Omega_b h^2)
        ("X_M", 0.7547),  # hydrogen mass fraction
        ("T0", 2.7255),  # K
        # Optional entries (a file may end before them; the program then
        # keeps these values, the standard model's):
        ("N_eff", 0.0),  # all neutrino species (0: nu_number of them)
        ("m_nu_1", 0.0),  # masses of the massive neutrinos, eV (0: massless)
        ("m_nu_2", 0.0),
        ("m_nu_3", 0.0),
        ("T_ncdm", 0.0),  # their temperature over T0 (0: (4/11)^(1/3))
        ("w0", -1.0),  # dark energy: w(a) = w0 + wa (1 - a)
        ("wa", 0.0),
    ),
}

# The entries of cosm_p.in after T0, which the program reads only where the
# file holds them: written only when one of them differs from its default.
OPTIONAL_ENTRIES = ("N_eff", "m_nu_1", "m_nu_2", "m_nu_3", "T_ncdm", "w0", "wa")

DEFAULTS = {name: value for entries in PARAMETER_FILES.values() for name, value in entries}

# Entries the program reads as integers; every other entry is a real number.
INTEGER_ENTRIES = frozenset(name for name, value in DEFAULTS.items() if isinstance(value, int))

# The value an entry keeps when the program cannot convert its text: 0, but
# for these two.
START_VALUES = {"number_of_info_points": 1, "F_H": 1.0, "w0": -1.0}

LABEL_SCAN_LIMIT = 1001  # characters the program's scan for '=' reads at most
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
# Bytes of a parameter file read at most (a file of the five entries is a
# few hundred): a file of a gigabyte is not read whole to find them.
PARAMETER_READ_LIMIT = 1 << 20
_NUMBER_LOOKAHEAD = 64  # bytes past a number that matching it may look at

# The numbers of formatted input ("%lg" and "%ld"), and the whitespace the
# conversion skips before them and the "\n" of the format after them.
_WHITESPACE = re.compile(rb"[ \t\n\v\f\r]*")
_REAL = re.compile(
    rb"""[-+]?(?:
      0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][-+]?[0-9]+)?
    | (?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?
    | [iI][nN][fF](?:[iI][nN][iI][tT][yY])?
    | [nN][aA][nN](?:\([0-9A-Za-z_]*\))?)""",
    re.VERBOSE,
)
_INTEGER = re.compile(rb"[-+]?[0-9]+")

# CAMB's names for the physical densities (kept for callers of this name;
# every other code's name is in conventions.OTHER_NAMES).
CAMB_NAMES = ("ombh2", "omch2")

# Every name parameter_values takes besides the entries.
OTHER_NAMES = tuple(conventions.OTHER_NAMES)

# The names that set one quantity: at most one of each group may be given.
SAME_QUANTITY = {}
for _name, (_entry, _) in conventions.OTHER_NAMES.items():
    if _name not in conventions.NEUTRINO_NAMES:  # checked by neutrino_entries
        SAME_QUANTITY.setdefault(_entry, [_entry]).append(_name)
# Names that count: whole numbers.
WHOLE_NAMES = frozenset(("N_ncdm", "num_massive_neutrinos"))


class ParameterValueError(ValueError):
    """A value refused before any run: not finite, out of the range the run
    can take, or a value that can only be another code's habit.  The text
    names the parameter, its meaning and what it may be."""


# What each entry is and may be: name -> (meaning, allowed, test).  The test
# takes the entry's values and all values (NumPy arrays or numbers) and is
# true where the value is allowed (false for nan).  The program makes the
# same checks but those marked "Python only", values it takes and goes wrong
# with quietly.


def _finite(v):
    """Whether v is finite: math's test for a number, NumPy's for an array."""
    return math.isfinite(v) if isinstance(v, numbers.Real) else np.isfinite(v)


def _positive(v, _):
    return _finite(v) & (v > 0)


def _non_negative(v, _):
    return _finite(v) & (v >= 0)


def _whole_at_least_1(v, _):
    return (v >= 1) & (v <= INT_MAX)  # Python only: INT_MAX (the program clamps)


RANGES = {
    "z_begin": (
        "the redshift where the march starts",
        "3000 <= z_begin <= 5000 (helium starts singly ionized) or z_begin >= 7000 "
        "(doubly ionized)",
        lambda v, _: _finite(v) & (((v >= 3000) & (v <= 5000)) | (v >= 7000)),
    ),
    "z_end": (
        "the redshift where the march ends",
        "0 < z_end < z_begin",
        lambda v, a: (v > 0) & (v < a["z_begin"]),
    ),
    "D_ln_1_plus_z": ("the step of the march in ln(1+z)", "a finite number > 0", _positive),
    "norm": ("the convergence norm of each step", "a finite number > 0", _positive),
    "number_of_info_points": (
        "a table line every this many steps",
        "a whole number from 1 to %d" % INT_MAX,
        _whole_at_least_1,
    ),
    "Number_of_levels_for_Resonant_Feedback": (
        "the highest hydrogen level of the resonant feedback (1: none)",
        "a whole number from 1 to 100000 (more levels add nothing measurable, and each "
        "costs every step)",
        lambda v, _: (v >= 1) & (v <= 100000),
    ),
    "G": ("the gravitational constant in cm^3 g^-1 s^-2", "a finite number > 0", _positive),
    "h": (
        "the reduced Planck constant hbar in erg s (1.054571628e-27)",
        "> 0 and below 1e-20 (h is not the Hubble parameter: for that give H0 = 100 h)",
        lambda v, _: (v > 0) & (v < 1e-20),
    ),  # Python only: 1e-20
    "c": ("the speed of light in cm s^-1", "a finite number > 0", _positive),
    "m_e": ("the electron mass in g", "a finite number > 0", _positive),
    "m_p": ("the proton mass in g", "a finite number > 0", _positive),
    "e": ("the elementary charge in esu", "a finite number > 0", _positive),
    "kB": ("the Boltzmann constant in erg K^-1", "a finite number > 0", _positive),
    "F_H": ("the fudge factor of the hydrogen rates", "a finite number > 0", _positive),
    "A_perturbation_H": (
        "the height of the Lorentzian bump on x_e",
        "a finite number >= -1 (a deeper bump makes x_e negative)",
        lambda v, _: _finite(v) & (v >= -1),
    ),
    "z_perturbation": ("the centre of the bump in redshift", "a finite number > 0", _positive),
    "Delta_z_perturbation": (
        "the half width of the bump in redshift",
        "a finite number > 0",
        _positive,
    ),
    "H0": (
        "the Hubble constant today in km s^-1 Mpc^-1",
        "a finite number > 2 (for h = 0.6736 give H0 = 67.36)",
        lambda v, _: _finite(v) & (v > 2),
    ),  # Python only: 2, not 0
    "omega_m": (
        "Omega_m, the density parameter of all matter today",
        "a finite number > 0",
        _positive,
    ),
    "omega_lambda": (
        "Omega_Lambda, the density parameter of the cosmological constant",
        "a finite number > 0",
        _positive,
    ),
    "nu_number": (
        "the number of massless neutrino species",
        "a whole number from 1 to %d" % INT_MAX,
        _whole_at_least_1,
    ),
    "omega_b": (
        "Omega_b, the density parameter of baryons",
        "a finite number > 0 and at most omega_m (all matter); for Omega_b h^2 give ombh2",
        lambda v, a: _finite(v) & (v > 0) & (v <= a["omega_m"]),
    ),  # Python only: omega_m
    "X_M": (
        "the hydrogen mass fraction",
        "0 < X_M <= 1",
        lambda v, _: (v > 0) & (v <= 1),
    ),  # Python only: 1
    "T0": ("the CMB temperature today in K", "a finite number > 0", _positive),
    "N_eff": (
        "the effective number of neutrino species, massive ones included (0: nu_number)",
        "a finite number >= 0",
        _non_negative,
    ),
    "m_nu_1": (
        "the mass of the first massive neutrino in eV",
        "a finite number >= 0 (0: massless)",
        _non_negative,
    ),
    "m_nu_2": (
        "the mass of the second massive neutrino in eV",
        "a finite number >= 0 (0: massless)",
        _non_negative,
    ),
    "m_nu_3": (
        "the mass of the third massive neutrino in eV",
        "a finite number >= 0 (0: massless)",
        _non_negative,
    ),
    "T_ncdm": (
        "the massive neutrinos' temperature over T0 (0: (4/11)^(1/3))",
        "a finite number >= 0",
        _non_negative,
    ),
    "w0": ("the dark-energy equation of state today", "a finite number", lambda v, _: _finite(v)),
    "wa": (
        "the change of the dark-energy equation of state, w = w0 + wa (1 - a)",
        "a finite number",
        lambda v, _: _finite(v),
    ),
}

# kelvarn's omega_b below CLASS_OMEGA_B_BELOW, with H0 within HUBBLE_NEAR_70,
# that as Omega_b would make Omega_b h^2 below LIGHT_ELEMENTS_OMEGA_B_H2 can
# only be CLASS's omega_b = Omega_b h^2 (0.0224): the light elements want
# Omega_b h^2 near 0.022, and 0.017 is far under it.  CLASS's 0.0224 at
# H0 = 67.36 would give 0.0102; a true Omega_b = 0.0344 at H0 = 79.2 gives
# 0.0216 and is taken.
CLASS_OMEGA_B_BELOW = 0.035
LIGHT_ELEMENTS_OMEGA_B_H2 = 0.017
HUBBLE_NEAR_70 = (50, 100)


def parameter_values(
    params: Mapping[str, Any],
    base: Mapping[str, float] | None = None,
    cosmology: Any = None,
    check: bool = True,
) -> dict[str, float]:
    """All 31 entries of the parameter files, ready to be written.

    Each value is computed exactly from the values given and rounded once.
    Other codes' names and the ratios of the constants
    (:data:`kelvarn.conventions.OTHER_NAMES`) stand for their entries:

    ========================================================  ================================
    name                                                      entry
    ========================================================  ================================
    ``Omega_b``, ``Omega_m``, ``Omega_Lambda``, ``T_cmb``,     the entry itself
    ``TCMB``, ``N_ur``
    ``ombh2``                                                 omega_b = ombh2 / h^2
    ``Omega_cdm``                                             omega_m = omega_b + Omega_cdm
    ``omega_cdm``, ``omch2``                                  omega_m = omega_b + omch2 / h^2
    ``YHe``                                                   X_M = 1 - YHe
    ``alpha_ratio``                                           e = e0 sqrt(alpha_ratio)
    ``m_e_ratio``                                             m_e = m_e0 m_e_ratio
    ========================================================  ================================

    with h = H0 / 100 of the run; with a name of the cold dark matter also
    omega_lambda = 1 - omega_m, unless omega_lambda is given.

    Parameters
    ----------
    params : dict
        name -> value overriding the others.  Every value must be a real
        number (int, float or a NumPy scalar; not a bool or a string) or an
        astropy Quantity in a unit that converts to the entry's
        (:data:`kelvarn.conventions.UNITS`); integer entries take whole
        numbers only.
    base : dict, optional
        name -> value of every entry (default :data:`kelvarn.DEFAULTS`).
    cosmology : astropy.cosmology.FLRW, optional
        Its entries (see :func:`kelvarn.conventions.cosmology_entries`)
        over `base`.
    check : bool, default True
        Whether to refuse values the run cannot take.

    Returns
    -------
    dict
        Every entry, name -> int or float, in the units of the parameter
        files.

    Raises
    ------
    TypeError
        A name that is no parameter, a value that is not a number, a
        fraction for an integer entry, or two names of one quantity
        (omega_b and ombh2, m_e and m_e_ratio, a name and the cosmology).
    ParameterValueError
        With `check`, a value the run cannot take (a ValueError naming the
        parameter, its meaning and its range).

    Examples
    --------
    >>> from kelvarn.parameters import parameter_values
    >>> values = parameter_values({"ombh2": 0.02237, "H0": 67.36})
    >>> round(values["omega_b"], 6)
    0.049302
    """
    unknown = sorted(set(params) - set(DEFAULTS) - set(OTHER_NAMES))
    if unknown:
        raise TypeError(
            "%s; the parameters are: %s, or the names of other codes and "
            "ratios %s"
            % (
                unknown_names(unknown, (*DEFAULTS, *OTHER_NAMES)),
                ", ".join(DEFAULTS),
                ", ".join(OTHER_NAMES),
            )
        )
    given = {}
    params = dict(params)
    if (
        "m_ncdm" in params
        and not isinstance(params["m_ncdm"], numbers.Real)
        and not conventions.is_quantity(params["m_ncdm"])
    ):
        given["m_ncdm"] = params.pop("m_ncdm")  # CLASS's list of masses
    for name, value in params.items():
        if conventions.is_quantity(value):
            value = conventions.plain_number(name, value)
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(
                "%s must be a number (int, float or a NumPy scalar), not %r" % (name, value)
            )
        given[name] = (
            _whole_number(name, value)
            if name in INTEGER_ENTRIES or name in WHOLE_NAMES
            else _double(name, value)
        )
    _refuse_two_names(given)
    values = dict(DEFAULTS if base is None else base)
    if cosmology is not None:
        from_cosmology = conventions.cosmology_entries(cosmology)
        both = [
            name
            for entry in conventions.COSMOLOGY_ENTRIES
            for name in SAME_QUANTITY.get(entry, [entry])
            if name in given
        ]
        if both:
            raise TypeError(
                "%s given besides cosmology=, which sets it: give a changed "
                "cosmology instead (such as cosmology.clone(H0=70))" % ", ".join(both)
            )
        given_curvature = from_cosmology.pop("Omega_k")
        values.update(from_cosmology)
        given = dict(given, Omega_k=given_curvature)
    values = resolve(given, values)
    if check:
        check_values(values, given, "")
    return {
        name: int(value) if name in INTEGER_ENTRIES else float(value)
        for name, value in values.items()
    }


def close_names(name: str, known: Iterable[str]) -> list[str]:
    """The names of `known` that `name` most resembles.

    Parameters
    ----------
    name : str
        A name that is none of `known`.
    known : iterable of str
        The names allowed there.

    Returns
    -------
    list of str
        At most three names: first those equal to `name` but for the case,
        then those a letter or an underscore away (:mod:`difflib`, ratio at
        least 0.75).

    Examples
    --------
    >>> from kelvarn.parameters import close_names
    >>> close_names("Omega_B", ["omega_b", "X_M", "H0"])
    ['omega_b']
    """
    by_case: dict[str, list[str]] = {}
    for candidate in known:
        by_case.setdefault(candidate.lower(), []).append(candidate)
    close = list(by_case.get(name.lower(), []))
    close += [
        match
        for guess in difflib.get_close_matches(name.lower(), by_case, n=3, cutoff=0.75)
        for match in by_case[guess]
        if match not in close
    ]
    return close[:3]


def unknown_names(unknown: Iterable[str], known: Iterable[str]) -> str:
    """The message "unknown kelvarn parameter(s) ..." naming each of
    `unknown` with the names of `known` it resembles, such as
    "omegab (did you mean omega_b?)"."""
    known = list(known)
    named = []
    for name in unknown:
        close = close_names(name, known)
        named.append("%s (did you mean %s?)" % (name, " or ".join(close)) if close else name)
    return "unknown kelvarn parameter(s) %s" % ", ".join(named)


def _refuse_two_names(given):
    for entry, names in SAME_QUANTITY.items():
        found = [name for name in names if name in given]
        if len(found) > 1:
            raise TypeError(
                "give %s, not both" % " or ".join(found)
                if len(found) == 2
                else "give one of %s" % ", ".join(found)
            )


def resolve(given, values):
    """`values` (every entry) with the names `given` applied (see
    parameter_values); each value a number or a NumPy array (one value a
    point), the names already checked."""
    values = dict(values)
    values.update((name, value) for name, value in given.items() if name in DEFAULTS)
    values.update(conventions.neutrino_entries(given))
    for name, (entry, _) in conventions.OTHER_NAMES.items():
        if name in given and name not in CDM_OR_PHYSICAL and name not in ENTRIES_BY_FORMULA:
            value = given[name]
            if name == "YHe":
                value = 1 - np.asarray(value, dtype=float)
            elif name == "alpha_ratio":
                value = conventions.E_REFERENCE * np.sqrt(np.asarray(value, dtype=float))
            elif name == "m_e_ratio":
                value = conventions.M_E_REFERENCE * np.asarray(value, dtype=float)
            values[entry] = value
    cdm = [name for name in conventions.CDM_NAMES if name in given]
    if "ombh2" in given or cdm:
        baryons = [given[name] for name in ("ombh2",) if name in given] or [values["omega_b"]]
        matter = [given[name] for name in cdm]
        exact = np.frompyfunc(
            lambda H0, b, *m: _densities("ombh2" in given, cdm, H0, b, *m), 2 + len(matter), 2
        )
        omega_b, omega_m = exact(values["H0"], baryons[0], *matter)
        if "ombh2" in given:
            values["omega_b"] = _floats(omega_b)
        if cdm:
            values["omega_m"] = _floats(omega_m)
            if "omega_lambda" not in given and "Omega_Lambda" not in given:
                values["omega_lambda"] = 1 - np.asarray(values["omega_m"], dtype=float)
    curvature = [given[name] for name in conventions.CURVATURE_NAMES if name in given]
    if curvature:
        values["omega_lambda"] = closing_dark_energy(values, curvature[0])
    return values


CDM_OR_PHYSICAL = frozenset(conventions.CDM_NAMES + conventions.PHYSICAL_DENSITIES)
ENTRIES_BY_FORMULA = frozenset(conventions.NEUTRINO_NAMES + conventions.CURVATURE_NAMES)


def closing_dark_energy(values, omega_k):
    """omega_lambda that makes the curvature of `values` omega_k: 1 minus
    omega_k, the matter, the photons and the neutrinos (massive ones at
    their density today), as the program sums them; per point for arrays."""

    def one(omega_k, *point):
        if not all(math.isfinite(float(v)) for v in point):
            return math.nan
        p = dict(zip(names, point))
        G, hbar, c, kB, T0 = p["G"], p["h"], p["c"], p["kB"], p["T0"]
        a_St_B = math.pow(kB, 4) * (densities.PI * densities.PI) / 60 / c / c / hbar / hbar / hbar
        H0 = p["H0"] * densities.KM_MP
        ro_crit = H0 * 3 * H0 * 0.125 / densities.PI / G
        omega_gamma = 4 * a_St_B * T0 * T0 * T0 * T0 / c / c / c / ro_crit
        omega_nu_rel = (
            (7 * float(p["nu_number"]) * 0.125)
            * math.pow(0.36363636363636365, 1.3333333333333333)
            * omega_gamma
        )
        omega_nu_rel, _, _, omega_massive = densities.neutrino_terms(
            p, kB, omega_gamma, omega_nu_rel
        )
        # the program's omega_k with omega_lambda = 0, less the one asked for
        return (1 - 0.0 - p["omega_m"] - omega_gamma - omega_nu_rel - omega_massive) - omega_k

    names = [name for name in DEFAULTS if name != "omega_lambda"]
    result = np.frompyfunc(one, 1 + len(names), 1)(omega_k, *(values[n] for n in names))
    return _floats(result)


def _densities(physical_baryons, cdm, H0, baryons, *matter):
    """(omega_b, omega_m) of one point, each rounded once from the exact
    values; nan where H0 or a density is not finite."""
    if not all(math.isfinite(v) for v in (H0, baryons, *matter)) or H0 == 0:
        return math.nan, math.nan
    h2 = (Fraction(H0) / 100) ** 2
    omega_b = Fraction(baryons) / h2 if physical_baryons else Fraction(baryons)
    omega_m = math.nan
    if cdm:
        (name,), (value,) = cdm, matter
        omega_m = float(
            omega_b + (Fraction(value) / h2 if name != "Omega_cdm" else Fraction(value))
        )
    return float(omega_b), omega_m


def _floats(values):
    """A float, or an array of floats, from the objects of numpy.frompyfunc."""
    if isinstance(values, np.ndarray):
        return values.astype(float)
    return float(values)


def check_values(values, given, where):
    """Refuses values a run cannot take, with ParameterValueError naming the
    first: the entry (and the name it was given under), its meaning and the
    range allowed (RANGES), or a value that can only be another code's
    habit: kelvarn's omega_b below CLASS_OMEGA_B_BELOW with H0 within
    HUBBLE_NEAR_70 (CLASS's omega_b: give ombh2), h above 1e-20 (CAMB's h:
    give H0).  `values` holds every entry, each a number or a NumPy array
    of one value a point (the first refused point is named, counted from
    `where`, an int, or not at all with "").
    """

    def refuse(entry, text, bad):
        point = ""
        if np.ndim(bad):
            index = int(np.flatnonzero(bad)[0])
            point = "point %d: " % (where + index)
            shown = {
                name: np.asarray(value).ravel()[index % np.size(value)]
                for name, value in values.items()
            }
            shown_given = {
                name: np.asarray(value).ravel()[index % np.size(value)]
                for name, value in given.items()
            }
        else:
            shown, shown_given = values, given
        names = [
            name
            for name in SAME_QUANTITY.get(entry, [entry])
            + list(conventions.CDM_NAMES if entry == "omega_lambda" else ())
            if name in shown_given and name != entry
        ]
        source = "".join("%s = %r gives " % (name, _plain(shown_given[name])) for name in names)
        raise ParameterValueError(
            "%s%s%s = %r %s"
            % (point, source, entry, _plain(shown[entry]), text.format(H0=_plain(shown["H0"])))
        )

    if "omega_b" in given:
        H0, omega_b = values["H0"], values["omega_b"]
        habit = (
            (omega_b > 0)
            & (omega_b < CLASS_OMEGA_B_BELOW)
            & (omega_b * (H0 / 100) ** 2 < LIGHT_ELEMENTS_OMEGA_B_H2)
            & (H0 >= HUBBLE_NEAR_70[0])
            & (H0 <= HUBBLE_NEAR_70[1])
        )
        if np.any(habit):
            refuse(
                "omega_b",
                "with H0 = {H0!r} looks like CLASS's omega_b = Omega_b h^2: "
                "kelvarn's omega_b is Omega_b, the density parameter of baryons. Give "
                "ombh2 for Omega_b h^2 (or Omega_b if you mean this Omega_b)",
                habit,
            )
    for entry, (meaning, allowed, test) in RANGES.items():
        ok = test(values[entry], values)  # comparisons with nan are false, silently
        if isinstance(ok, np.ndarray) and ok.ndim:
            if not ok.all():
                refuse(entry, "is refused: %s, %s, must be %s" % (entry, meaning, allowed), ~ok)
        elif not ok:
            refuse(entry, "is refused: %s, %s, must be %s" % (entry, meaning, allowed), True)


def _plain(value):
    """A number as Python shows it (not as a NumPy scalar)."""
    return value.item() if isinstance(value, np.generic) else value


def _double(name, value):
    """float(value), or ParameterValueError naming `name` for an integer
    beyond the doubles."""
    try:
        return float(value)
    except OverflowError:
        digits = str(value)
        raise ParameterValueError(
            "%s = %s (%d digits) is beyond the numbers a double holds "
            "(about 1.8e308)" % (name, digits[:20] + "...", len(digits))
        ) from None


def _whole_number(name, value):
    if isinstance(value, numbers.Integral):
        return int(value)
    if math.isfinite(value) and float(value).is_integer():
        return int(value)
    counted = (
        " (kelvarn counts whole species of massless neutrinos; give N_eff for a real number)"
        if name == "nu_number"
        else ""
    )
    raise TypeError("%s must be a whole number%s, not %r" % (name, counted, value))


def write_parameter_files(directory, values):
    """Writes the five files into `directory`, one "label = value" a line,
    each value in the shortest form that reads back as the same number; the
    optional entries of cosm_p.in only when one differs from its default."""
    optional = any(values.get(name, DEFAULTS[name]) != DEFAULTS[name] for name in OPTIONAL_ENTRIES)
    for filename, entries in PARAMETER_FILES.items():
        with open(os.path.join(directory, filename), "w") as out:
            for name, _ in entries:
                if name in OPTIONAL_ENTRIES and not optional:
                    continue
                out.write("%s = %r\n" % (name, values.get(name, DEFAULTS[name])))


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
    position = reach = 0  # reach: the furthest byte the reading looked at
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
        values[name] = (
            min(max(int(number.group()), INT_MIN), INT_MAX)
            if integer
            else _real(number.group().decode("ascii"))
        )
        position = _WHITESPACE.match(text, number.end()).end()
    if not whole and reach >= len(text):
        raise OSError(
            errno.EFBIG,
            "a parameter file larger than %d bytes whose entries run "
            "past them is not read" % PARAMETER_READ_LIMIT,
            str(path),
        )
    return values


def _real(text):
    if "x" in text.lower():
        return float.fromhex(text)
    if "(" in text:  # nan(chars)
        return float(text[: text.index("(")])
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


def check_columns(columns, start=0):
    """check_values for many points at once: `columns` {name: array} of the
    keywords of kelvarn.run (one value a point, every array as long), the
    points counted from `start` in the message.  Raises TypeError for two
    names of one quantity, ParameterValueError for the first point refused."""
    given = {name: np.asarray(values) for name, values in columns.items()}
    _refuse_two_names(given)
    check_values(resolve(given, DEFAULTS), given, start)
