"""What a grid of kelvarn runs is made of: its points.

A grid definition is a TOML file (read with the standard tomllib):

    sampling = "product"          # every combination (the default), or
    # sampling = "latin"          # a Latin hypercube of `points`, drawn with `seed`
    # points = 1000
    # seed = 1
    # table = "points.csv"        # or one point a row, one column a parameter
    species = false               # also store the five species (HydI ... HeIII)
    # accurate = false            # the standard model instead of the accurate setting

    [fixed]                       # the same for every point
    z_end = 1
    D_ln_1_plus_z = 1e-2

    [vary]                        # one axis a parameter
    omega_b = { min = 0.045, max = 0.055, n = 5 }
    H0 = { values = [65, 67.36, 70] }     # or simply H0 = [65, 67.36, 70]

Parameters are the keywords of kelvarn.run (other codes' names and the
ratios of the constants included, recorded as given); whatever is named
neither in [fixed] nor in [vary] keeps the value of the Planck 2018 example
set.  As kelvarn.run, a grid is in the accurate setting unless it says
accurate = false: hydrogen = "calibrated" and matter_temperature =
"integrated" fixed for every point, and z_end = 1e-3 unless the grid gives
it; accurate = false is the standard model of the program's example, its
options as the grid fixes them and z_end = 200 unless given.  Every point's values are checked as kelvarn.run checks them before
any point runs.  The physics options (kelvarn.options) are keywords too:
any of them may be fixed (matter_temperature = "integrated"), and those
that are numbers may be varied (a scan of p_ann or decay_rate).  The
entries that make the redshift column (z_begin, z_end, D_ln_1_plus_z,
number_of_info_points) are common to all points of a grid: they may be
fixed, not varied, so that every point shares one z column.
"""

from __future__ import annotations

import csv
import json
import math
import os
from collections.abc import Mapping
from typing import Any, Iterable

import numpy as np

from ..options import (
    ACCURATE_Z_END,
    NUMERIC_OPTIONS,
    OPTIONS,
    option_values,
    split_options,
    with_preset,
)
from ..parameters import (
    INTEGER_ENTRIES,
    WHOLE_NAMES,
    check_columns,
    parameter_values,
    read_regular_file,
)

# The entries that fix the redshifts at which the tables are written.
REDSHIFT_COLUMN = ("z_begin", "z_end", "D_ln_1_plus_z", "number_of_info_points")
SAMPLINGS = ("product", "latin")
CHECK_CHUNK = 65536  # points whose values are checked at a time
# The most points a grid can have: at a tenth of a second a point, a
# thousand core-years; a grid beyond it is a mistake in its definition
# (and its arrays of one value a point would not fit in memory).
MAX_POINTS = 10**8
TOP_LEVEL_KEYS = ("sampling", "points", "seed", "table", "species", "accurate", "fixed", "vary")


class GridError(Exception):
    """A grid that cannot be run or read; the text says why."""


class GridDefinitionError(GridError, ValueError):
    """A grid definition that cannot be used; the text says why."""


class GridDefinition:
    """The points of a grid: a fixed part and one value a varied parameter.

    Made by :meth:`read` (a TOML file), :meth:`from_dict` or
    :meth:`from_points`; the values are in the units of :func:`kelvarn.run`.

    Parameters
    ----------
    fixed : dict
        name -> number shared by every point.
    varied : sequence of str
        The names that change from point to point.
    size : int
        Number of points.
    columns : callable
        ``columns(start, stop)`` -> {name: array} for every varied name.
    species : bool, default False
        Whether the five species are stored besides x_e.
    text : str, optional
        The definition as written.

    Attributes
    ----------
    text : str
        The definition as written (stored with the results).
    fixed : dict
        name -> number shared by every point.
    varied : tuple of str
        Names of the parameters that change from point to point, in the
        order of the definition.
    size : int
        Number of points.
    species : bool
        Whether the five species are stored besides x_e.
    options : dict
        The physics options fixed for every point (only those set; a varied
        numeric option is a column).

    Raises
    ------
    GridDefinitionError
        A definition that cannot be used; the text says why.

    Examples
    --------
    >>> import kelvarn
    >>> d = kelvarn.GridDefinition.from_dict({"fixed": {"z_end": 100},
    ...                                        "vary": {"H0": [66.0, 67.0, 68.0]}})
    >>> d.size, d.varied, d.point(2)
    (3, ('H0',), {'hydrogen': 'calibrated', 'matter_temperature': 'integrated',
     'z_end': 100, 'H0': 68.0})
    """

    def __init__(self, fixed, varied, size, columns, species=False, text=""):
        """`columns(start, stop)` -> {name: array} for every varied name."""
        self.fixed = dict(fixed)
        self.varied = tuple(varied)
        self.size = int(size)
        self.species = bool(species)
        self.text = text
        self.options = {}
        self._columns = columns
        self._check()

    @property
    def names(self) -> tuple[str, ...]:
        """Every parameter the grid sets: the fixed ones, then the varied ones."""
        return tuple(self.fixed) + self.varied

    def columns(self, start: int = 0, stop: int | None = None) -> dict[str, np.ndarray]:
        """The values of a range of points, without building all points.

        Parameters
        ----------
        start, stop : int, optional
            The points ``start ... stop-1`` (to the last point when `stop`
            is None).

        Returns
        -------
        dict of str to numpy.ndarray
            Every parameter (the fixed ones repeated), one value a point.
        """
        stop = self.size if stop is None else min(stop, self.size)
        start = min(start, stop)
        values = {name: np.full(stop - start, value) for name, value in self.fixed.items()}
        values.update(self._columns(start, stop))
        return values

    def point(self, index: int) -> dict[str, Any]:
        """One point.

        Parameters
        ----------
        index : int
            The point, from 0.

        Returns
        -------
        dict
            name -> value of its parameters and of the fixed options.
        """
        return {
            **self.options,
            **{name: column[0].item() for name, column in self.columns(index, index + 1).items()},
        }

    def _set_options(self, options):
        """Fixes the physics options `options` for every point, and checks
        them with the numeric options the grid varies: refuses a value an
        option does not allow at any point, and injection without the
        integrated matter temperature."""
        varied = [name for name in self.varied if name in OPTIONS]
        for name in varied:
            if name not in NUMERIC_OPTIONS:
                raise GridDefinitionError(
                    "%s cannot vary: it names a choice, which a grid fixes for every point "
                    "(put it in [fixed])" % name
                )
        # The largest value of each varied option stands for all of them in
        # the check of the combination (injection or none), once every value
        # is known to be one the option allows.
        largest = {}
        for start in range(0, self.size if varied else 0, CHECK_CHUNK):
            values = self.columns(start, start + CHECK_CHUNK)
            for name in varied:
                column = values[name].astype(float)
                refused = np.flatnonzero(~(np.isfinite(column) & (column >= 0)))
                if refused.size:
                    raise GridDefinitionError(
                        "%s = %r (point %d) is not allowed; %s allows %s"
                        % (
                            name,
                            column[refused[0]].item(),
                            start + refused[0],
                            name,
                            OPTIONS[name].allowed(),
                        )
                    )
                largest[name] = max(largest.get(name, 0.0), float(column.max()))
        try:
            option_values({**options, **largest})
        except (TypeError, ValueError) as failure:
            raise GridDefinitionError(str(failure)) from failure
        self.options = dict(options)

    @classmethod
    def read(cls, path: str | os.PathLike[str]) -> GridDefinition:
        """Reads a definition from a TOML file.

        Parameters
        ----------
        path : path
            The TOML file; a table of points it names is looked up beside
            it.

        Returns
        -------
        GridDefinition

        Raises
        ------
        GridDefinitionError
            The file cannot be read, is not TOML, or does not define a grid.
        """
        try:
            raw = read_regular_file(path)
        except OSError as failure:
            raise GridDefinitionError(
                "cannot read the grid definition %s: %s" % (path, failure.strerror or failure)
            ) from failure
        import tomllib  # Python 3.11; the rest of the package needs no TOML

        try:
            text = raw.decode("utf-8")
            entries = tomllib.loads(text)
        except (UnicodeDecodeError, tomllib.TOMLDecodeError) as failure:
            raise GridDefinitionError(
                "%s is not a TOML file: %s" % (path, _shown(str(failure)))
            ) from None
        except RecursionError:
            raise GridDefinitionError(
                "%s nests its tables or arrays too deeply to be read; a "
                "grid definition has [fixed] and [vary] with numbers, "
                "lists of numbers or { min, max, n } in them" % path
            ) from None
        return cls.from_dict(
            entries, text=text, directory=os.path.dirname(os.path.abspath(path)), source=path
        )

    @classmethod
    def from_dict(
        cls,
        entries: Mapping[str, Any],
        text: str | None = None,
        directory: str | os.PathLike[str] = ".",
        source: str = "the grid definition",
    ) -> GridDefinition:
        """A definition given as the dictionary its TOML file reads as.

        Parameters
        ----------
        entries : dict
            ``fixed``, ``vary``, ``sampling``, ``points``, ``seed``,
            ``table``, ``species``, as in the TOML file.
        text : str, optional
            The definition as written (default: made from `entries`).
        directory : path, default "."
            Where a table of points it names is looked up.
        source : str, optional
            What the messages call the definition.

        Returns
        -------
        GridDefinition

        Raises
        ------
        GridDefinitionError
            An entry that cannot be used; the text says which and why.
        """
        unknown = sorted(set(entries) - set(TOP_LEVEL_KEYS))
        if unknown:
            raise GridDefinitionError(
                "%s: unknown entr%s %s (a definition has %s)"
                % (
                    source,
                    "y" if len(unknown) == 1 else "ies",
                    ", ".join(map(_shown, unknown)),
                    ", ".join(TOP_LEVEL_KEYS),
                )
            )
        fixed, options = split_options(_section(entries, "fixed", source))
        vary = _section(entries, "vary", source)
        for name in vary:
            if name in OPTIONS and name not in NUMERIC_OPTIONS:
                raise GridDefinitionError(
                    "%s: %s cannot vary: it names a choice, which a grid fixes for every "
                    "point (put it in [fixed])" % (source, name)
                )
        accurate = entries.get("accurate", True)
        if not isinstance(accurate, bool):
            raise GridDefinitionError(
                "%s: accurate must be true (the accurate setting, the "
                "default) or false (the standard model), not %r" % (source, accurate)
            )
        definition = cls._from_sections(entries, fixed, vary, text, directory, source)
        definition._set_setting(options, accurate, source)
        return definition

    def _set_setting(self, options, accurate, source):
        """Fixes the options of the setting: those of the accurate one added to
        `options` (refused when they say otherwise) and z_end = 1e-3 unless
        the grid sets it, or `options` alone for the standard model."""
        try:
            options = with_preset(options, accurate)
        except (TypeError, ValueError) as contrary:
            raise GridDefinitionError(
                "%s: %s (in the definition: accurate = false)" % (source, contrary)
            ) from contrary
        if accurate and "z_end" not in self.names:
            self.fixed["z_end"] = ACCURATE_Z_END
        self._set_options(options)

    @classmethod
    def _from_sections(cls, entries, fixed, vary, text, directory, source):
        for name, value in fixed.items():
            _number(value, "%s: [fixed] %s" % (source, name))
        species = entries.get("species", False)
        if not isinstance(species, bool):
            raise GridDefinitionError("%s: species must be true or false" % source)
        text = text if text is not None else _describe(entries)
        if "table" in entries:
            for key in ("sampling", "points", "seed"):
                if key in entries:
                    raise GridDefinitionError(
                        "%s: %s has no meaning with a table of points" % (source, key)
                    )
            if vary:
                raise GridDefinitionError(
                    "%s: a table of points takes no [vary] entries; "
                    "put the varied parameters in its columns" % source
                )
            table = entries["table"]
            if not isinstance(table, str):
                raise GridDefinitionError("%s: table must be the name of a CSV file" % source)
            names, rows = _read_table(os.path.join(directory, table))
            return cls._from_rows(fixed, names, rows, species, text, source)
        sampling = entries.get("sampling", "product")
        if sampling not in SAMPLINGS:
            raise GridDefinitionError(
                '%s: sampling must be "product" or "latin", not %s' % (source, _shown(sampling))
            )
        if not vary:
            raise GridDefinitionError(
                "%s: no [vary] entries and no table: the grid has no points to vary" % source
            )
        if sampling == "product":
            for key in ("points", "seed"):
                if key in entries:
                    raise GridDefinitionError(
                        '%s: %s belongs to sampling = "latin"' % (source, key)
                    )
            axes = {
                name: _axis(value, "%s: [vary] %s" % (source, name)) for name, value in vary.items()
            }
            return cls._product(fixed, axes, species, text)
        return cls._latin(fixed, vary, entries, species, text, source)

    @classmethod
    def from_points(
        cls, points: Iterable[Mapping[str, Any]], species: bool = False, accurate: bool = True
    ) -> GridDefinition:
        """A grid of the given points.

        Parameters
        ----------
        points : iterable of dict
            Each {name: number} with the same names in the same order (the
            keywords of :func:`kelvarn.run`).
        species : bool, default False
            Whether the five species are stored besides x_e.
        accurate : bool, default True
            Every point in the accurate setting (True, the default) or the
            standard model (False), as in :func:`kelvarn.run`.

        Returns
        -------
        GridDefinition

        Raises
        ------
        GridDefinitionError
            No point, points of different names, a value that is not a
            number, an `accurate` that is no bool, or an option of the
            accurate setting given otherwise without ``accurate=False``.
        """
        points = list(points)
        if not points:
            raise GridDefinitionError("a grid needs at least one point")
        names = list(points[0])
        for i, point in enumerate(points):
            if not isinstance(point, Mapping) or list(point) != names:
                raise GridDefinitionError(
                    "point %d sets %s, point 0 sets %s: every point must "
                    "name the same parameters in the same order"
                    % (
                        i,
                        ", ".join(point) if isinstance(point, Mapping) else repr(point),
                        ", ".join(names),
                    )
                )
        # A choice option is fixed for the grid: the same at every point.
        choices = [name for name in names if name in OPTIONS and name not in NUMERIC_OPTIONS]
        for name in choices:
            if any(point[name] != points[0][name] for point in points):
                raise GridDefinitionError(
                    "%s cannot vary: it names a choice, which a grid fixes for every point" % name
                )
        names = [name for name in names if name not in choices]
        rows = [
            [_number(point[name], "point %d: %s" % (i, name)) for name in names]
            for i, point in enumerate(points)
        ]
        text = "# %d points given to kelvarn.grid in Python; their values are in /params\n" % len(
            points
        )
        definition = cls._from_rows({}, names, rows, species, text, "the points")
        definition._set_setting({name: points[0][name] for name in choices}, accurate, "the points")
        return definition

    @classmethod
    def _product(cls, fixed, axes, species, text):
        shape = tuple(len(values) for values in axes.values())
        _within_limit(math.prod(shape))

        def columns(start, stop):
            digits = np.unravel_index(np.arange(start, stop), shape)
            return {name: values[k] for (name, values), k in zip(axes.items(), digits)}

        return cls(fixed, axes, math.prod(shape), columns, species, text)

    @classmethod
    def _latin(cls, fixed, vary, entries, species, text, source):
        points, seed = entries.get("points"), entries.get("seed")
        if not _whole(points) or points < 1:
            raise GridDefinitionError(
                '%s: sampling = "latin" needs points = N, a whole number >= 1' % source
            )
        if not _whole(seed) or seed < 0:
            raise GridDefinitionError(
                '%s: sampling = "latin" needs seed = a whole number >= 0 '
                "(the same seed draws the same points, which resuming "
                "the grid relies on)" % source
            )
        _within_limit(points, source)
        lower, upper = [], []
        for name, value in vary.items():
            where = "%s: [vary] %s" % (source, name)
            if not isinstance(value, Mapping) or set(value) != {"min", "max"}:
                raise GridDefinitionError(
                    '%s: sampling = "latin" draws from a range: give '
                    "{ min = ..., max = ... }" % where
                )
            low, high = (
                float(_number(value[key], "%s.%s" % (where, key))) for key in ("min", "max")
            )
            if not (math.isfinite(low) and math.isfinite(high)):
                raise GridDefinitionError("%s: min and max must be finite numbers" % where)
            if not low < high:
                raise GridDefinitionError("%s: min must be below max" % where)
            lower.append(low)
            upper.append(high)
        from scipy.stats import qmc

        sample = qmc.scale(qmc.LatinHypercube(d=len(vary), seed=seed).random(points), lower, upper)

        def columns(start, stop):
            return {name: sample[start:stop, k] for k, name in enumerate(vary)}

        return cls(fixed, vary, points, columns, species, text)

    @classmethod
    def _from_rows(cls, fixed, names, rows, species, text, source):
        if not rows:
            raise GridDefinitionError("%s: no points" % source)
        table = {name: _column([row[k] for row in rows]) for k, name in enumerate(names)}

        def columns(start, stop):
            return {name: values[start:stop] for name, values in table.items()}

        return cls(fixed, names, len(rows), columns, species, text)

    def _check(self):
        """Refuses names given twice, entries of the redshift column that
        differ between points, fractional values of whole-number entries;
        checks point 0 as kelvarn.run would."""
        twice = sorted(set(self.fixed) & set(self.varied))
        if twice:
            raise GridDefinitionError("%s both fixed and varied" % ", ".join(twice))
        if self.size < 1:
            raise GridDefinitionError("the grid has no points")
        first = self.point(0)
        try:  # names and types; the values of all points below
            parameter_values(split_options(first)[0], check=False)
        except (TypeError, ValueError) as failure:
            raise GridDefinitionError(str(failure)) from failure
        column = [name for name in self.varied if name in REDSHIFT_COLUMN]
        whole = [name for name in self.varied if name in INTEGER_ENTRIES or name in WHOLE_NAMES]
        for start in range(0, self.size, CHECK_CHUNK):
            values = self.columns(start, start + CHECK_CHUNK)
            for name in column:
                if np.any(values[name] != first[name]):
                    raise GridDefinitionError(
                        "%s cannot vary: every point of a grid shares one redshift column, "
                        "so z_begin, z_end, D_ln_1_plus_z and number_of_info_points take "
                        "one value for all points" % name
                    )
            for name in whole:
                fractional = np.flatnonzero(values[name] != np.round(values[name]))
                if fractional.size:
                    raise GridDefinitionError(
                        "%s takes whole numbers, but point %d gives it %r"
                        % (name, start + fractional[0], values[name][fractional[0]].item())
                    )
            try:  # every point as kelvarn.run checks it, before any runs
                check_columns(split_options(values)[0], start)
            except (TypeError, ValueError) as failure:
                raise GridDefinitionError(str(failure)) from failure


def _section(entries, key, source):
    section = entries.get(key, {})
    if not isinstance(section, Mapping):
        raise GridDefinitionError("%s: [%s] must be a table of entries" % (source, key))
    return dict(section)


def _shown(value, limit=80):
    """`value` as a message shows it: its repr, cut to `limit` characters."""
    text = value if isinstance(value, str) else repr(value)
    if len(text) <= limit:
        return text
    return "%s... (%d characters)" % (text[:limit], len(text))


def _number(value, where):
    """`value` if it is an int or a float (not a bool) that a double holds;
    GridDefinitionError otherwise."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise GridDefinitionError("%s must be a number, not %s" % (where, _shown(repr(value))))
    if isinstance(value, int):
        try:
            float(value)
        except OverflowError:
            raise GridDefinitionError(
                "%s = %s is beyond the numbers a double holds (about "
                "1.8e308); give a number within them" % (where, _shown(value))
            ) from None
    return value


def _axis(value, where):
    """The values of one product axis: a list, { values = [...] } or
    { min, max, n } (n values evenly spaced from min to max)."""
    if isinstance(value, list):
        value = {"values": value}
    if not isinstance(value, Mapping):
        raise GridDefinitionError(
            "%s: give { values = [...] } or { min = ..., max = ..., n = ... }" % where
        )
    if set(value) == {"values"}:
        values = value["values"]
        if not isinstance(values, list) or not values:
            raise GridDefinitionError("%s: values must be a list of at least one number" % where)
        return _column([_number(v, "%s.values" % where) for v in values])
    if set(value) == {"min", "max", "n"}:
        low, high, n = (_number(value[key], "%s.%s" % (where, key)) for key in ("min", "max", "n"))
        for key, bound in (("min", low), ("max", high)):
            if not math.isfinite(bound):
                raise GridDefinitionError(
                    "%s.%s = %r: min and max must be finite numbers" % (where, key, bound)
                )
        if not _whole(n) or n < 1:
            raise GridDefinitionError("%s: n must be a whole number >= 1" % where)
        _within_limit(n, where)
        if n > 1 and not low < high:
            raise GridDefinitionError("%s: min must be below max" % where)
        return np.linspace(low, high, n)
    raise GridDefinitionError(
        "%s: give either values = [...] or min, max and n, not %s"
        % (where, ", ".join(sorted(value)) or "nothing")
    )


def _within_limit(size, source="the grid definition"):
    if size > MAX_POINTS:
        raise GridDefinitionError(
            "%s: %d points, more than the %d a grid can have; split it "
            "into several grids" % (source, size, MAX_POINTS)
        )


def _whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _column(values):
    """An int64 array when every value is an int, float64 otherwise."""
    if all(isinstance(v, int) and -(2**63) <= v < 2**63 for v in values):
        return np.array(values, dtype=np.int64)
    return np.array(values, dtype=np.float64)


def _read_table(path):
    """Names (the header) and rows of numbers of a CSV table of points."""
    try:
        lines = [
            row for row in csv.reader(read_regular_file(path).decode("utf-8").splitlines()) if row
        ]
    except (OSError, UnicodeDecodeError, csv.Error) as failure:
        raise GridDefinitionError(
            "cannot read the table of points %s: %s" % (path, failure)
        ) from failure
    if not lines:
        raise GridDefinitionError("%s is empty: it needs a header of parameter names" % path)
    names = [name.strip() for name in lines[0]]
    if len(set(names)) != len(names) or not all(names):
        raise GridDefinitionError("%s: the header must name each column once" % path)
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        if len(line) != len(names):
            raise GridDefinitionError(
                "%s, line %d: %d values for %d columns" % (path, number, len(line), len(names))
            )
        rows.append([_parse_number(cell, path, number) for cell in line])
    return names, rows


def _parse_number(cell, path, line):
    cell = cell.strip()
    try:
        return int(cell)
    except ValueError:
        pass
    try:
        return float(cell)
    except ValueError:
        raise GridDefinitionError(
            "%s, line %d: %s is not a number" % (path, line, _shown(repr(cell)))
        ) from None


def _describe(entries):
    """The text stored for a definition given as a dictionary."""
    return (
        "# definition given to kelvarn.grid in Python\n"
        + json.dumps(entries, indent=2, default=str)
        + "\n"
    )
