"""The tables of a kelvarn run: names, format, and a reader that accepts only
the complete, consistent set of tables of one run.
"""

from __future__ import annotations

import math
import os
from typing import TYPE_CHECKING

import numpy as np

if TYPE_CHECKING:
    import numpy.typing as npt

from .parameters import read_regular_file

__all__ = [
    "ELECTRONS",
    "HELIUM",
    "MATTER_TEMPERATURE",
    "SPECIES",
    "TableError",
    "as_written",
    "march_lines",
    "read_run_tables",
]

SPECIES = ("HydI", "HydII", "HeI", "HeII", "HeIII")
HELIUM = ("HeI", "HeII", "HeIII")
ELECTRONS = "el"  # free electrons per hydrogen nucleus
MATTER_TEMPERATURE = "T_matter"  # matter temperature, K; absent in older runs
FIELD = 20  # characters of a "%-20.8g" number
RECORD = 2 * FIELD  # characters of a line before its line end
LINE = RECORD + 1  # characters of a line with its line end
MAX_MARCH_STEPS = 1e9  # the most steps the program marches in one pass

# A line of a table: two fields, then the line end.
_RECORDS = np.dtype([("z", "S%d" % FIELD), ("value", "S%d" % FIELD), ("end", "S1")])

# The redshift column last converted, (its text, its floats): the runs of a
# grid share their "redshifts.in", and so the text of this column.
_last_redshifts = (None, None)


# Powers of ten that are exact doubles: a quotient or product of an exact
# integer and one of them is the correctly rounded double of the decimal.
_EXACT_POWERS = 10.0 ** np.arange(23)
# How close to a half the scaled value may come before the rounding of the
# scaling itself could decide the digit: such values are formatted one by one.
_NEAR_HALF = 1e-6


def as_written(values: npt.ArrayLike) -> np.ndarray:
    """`values` as the tables hold them: each double rounded to the 8
    significant digits of "%-20.8g" and read back, bit for bit what
    float("%.8g" % value) gives (a correctly rounded decimal, read back
    correctly rounded).

    Vectorized: each value is scaled to 8 digits before the point and
    rounded there.  Where the scale is an exact power of ten, the digits
    divided (or multiplied) back by it are the double of the decimal, both
    steps correctly rounded; further out (the abundances of helium fall to
    1e-130) the scaling takes two steps and the decimal, written as digits
    and exponent, is read as the tables are.  The few values whose scaled
    value lies too near a half digit for the scaling to decide it, and
    those that are not finite, are formatted one by one.

    Parameters
    ----------
    values : float or array_like
        Numbers of a history (the library's doubles).

    Returns
    -------
    numpy.ndarray
        The same numbers as the tables hold them.

    Examples
    --------
    >>> from kelvarn.tables import as_written
    >>> as_written([0.1458007384, 1e-130 / 3]).tolist()
    [0.14580074, 3.3333333e-131]
    """
    values = np.asarray(values, dtype=float)
    flat = values.ravel()
    quick = _as_written_below_1e7(flat)
    if quick is not None:
        return quick.reshape(values.shape)
    written = flat.copy()
    regular = np.isfinite(flat) & (flat != 0)
    magnitude = np.where(regular, np.abs(flat), 1.0)
    shift = 7 - np.floor(np.log10(magnitude)).astype(np.int64)  # digits moved before the point
    exact = np.abs(shift) <= 22
    power = _EXACT_POWERS[np.minimum(np.abs(shift), 22)]
    up = shift >= 0
    half = shift // 2
    with np.errstate(over="ignore", under="ignore"):
        scaled = np.where(
            exact,
            np.where(up, magnitude * power, magnitude / power),
            magnitude * 10.0**half * 10.0 ** (shift - half),
        )
    digits = np.rint(scaled)
    # 8 digits exactly (log10 may miss the decade by one), not near a tie
    regular &= (
        (digits >= 1e7) & (digits <= 1e8) & (np.abs(scaled - np.floor(scaled) - 0.5) > _NEAR_HALF)
    )
    near = regular & exact
    rounded = np.where(up, digits / power, digits * power)
    written[near] = np.copysign(rounded[near], flat[near])
    far = regular & ~exact
    if far.any():
        written[far] = np.copysign(_decimals(digits[far], -shift[far]).astype(float), flat[far])
    for i in np.flatnonzero(~regular & (flat != 0)):
        written[i] = float("%.8g" % flat[i])
    return written.reshape(values.shape)


def _as_written_below_1e7(flat):
    """as_written of values that are all positive, below 1e7 and above 1e-15
    (the redshifts, x_e, T_m and hydrogen of a run) and none near a tie: the
    case of the scaling up by an exact power of ten alone, in the fewest
    operations; None for any other values."""
    if flat.size == 0:
        return None
    with np.errstate(divide="ignore", invalid="ignore"):
        shift = 7 - np.floor(np.log10(flat))
    if not (shift.min() >= 1 and shift.max() <= 22):  # false for nan too
        return None
    power = _EXACT_POWERS[shift.astype(np.intp)]
    scaled = flat * power
    digits = np.rint(scaled)
    if not (
        digits.min() >= 1e7
        and digits.max() <= 1e8
        and np.abs(scaled - digits).max() < 0.5 - _NEAR_HALF
    ):
        return None
    return digits / power


def _decimals(digits, exponents):
    """The texts "DDDDDDDDDe+EEE" of whole `digits` (below 1e9) times ten to
    the `exponents` (below 1000 in size), made with integer arithmetic."""
    count = digits.size
    text = np.empty((count, 14), dtype=np.uint8)
    whole = digits.astype(np.int64)
    for place in range(8, -1, -1):
        text[:, place] = ord("0") + whole % 10
        whole //= 10
    text[:, 9] = ord("e")
    text[:, 10] = np.where(exponents < 0, ord("-"), ord("+"))
    size = np.abs(exponents)
    for place in range(13, 10, -1):
        text[:, place] = ord("0") + size % 10
        size //= 10
    return text.view("S14").ravel()


class TableError(ValueError):
    """Tables that are not the complete, consistent output of one run."""


def read_run_tables(directory, redshifts=None, unread=()):
    """The tables of `directory` as (z, {name: second column}).

    The names are ELECTRONS, the SPECIES and, when "T_matter.dat" is there,
    MATTER_TEMPERATURE.  Every table must consist of whole records (40
    characters of two finite numbers, then a line end); all must have the
    same lines and the same redshifts, character for character; and when
    `redshifts` (the entries of the run's "redshifts.in") is given, the
    number of lines and the first and last redshift must be those its march
    writes (see `march_lines`).  The tables named in `unread` are checked
    as whole records of the run, but their numbers are not read: their
    columns are NaN.

    Parameters
    ----------
    directory : path
        The run directory.
    redshifts : dict, optional
        The entries of the run's ``redshifts.in``.
    unread : iterable of str, optional
        Tables checked but not read.

    Returns
    -------
    z : numpy.ndarray
        The redshifts, falling.
    columns : dict of str to numpy.ndarray
        The second column of each table, by name.

    Raises
    ------
    TableError
        Naming the file and what is wrong.
    OSError
        A table is missing or not a regular file.
    """
    names = [ELECTRONS, *SPECIES]
    if os.path.lexists(os.path.join(directory, MATTER_TEMPERATURE + ".dat")):
        names.append(MATTER_TEMPERATURE)
    paths = {name: os.path.join(directory, name + ".dat") for name in names}
    reference = paths[ELECTRONS]
    values = {}
    for name, path in paths.items():
        z_field, value_field = _read_records(path)
        if path == reference:
            reference_field = z_field
            z = _redshifts(path, z_field, value_field)
        else:
            _same_redshifts(path, z_field, reference, reference_field)
        if name not in unread:
            values[name] = value_field
    if redshifts is not None:
        _lines_of_the_march(reference, reference_field, redshifts)
    # Every table has the z fields of the first, converted above: of the
    # others only the second columns are converted, all in one go.
    numbers = _finite_numbers(np.concatenate(list(values.values())))
    if numbers is None:
        for name, value_field in values.items():
            _refuse_numbers(paths[name], reference_field, value_field)
    columns = dict(zip(values, numbers.reshape(len(values), z.size)))
    return z, {name: columns.get(name, np.full(z.size, np.nan)) for name in names}


def _redshifts(path, z_field, value_field):
    """The z fields of the table `path` as floats; converted only when their
    text is not that of the last call."""
    global _last_redshifts
    text, z = _last_redshifts
    if text is None or z_field.size != text.size or not np.array_equal(z_field, text):
        z = _finite_numbers(z_field)
        if z is None:
            _refuse_numbers(path, z_field, value_field)
        _last_redshifts = (z_field.copy(), z)
    return z.copy()


def _read_records(path):
    """(the z fields, the second-column fields) of one table, as bytes.

    The table is checked whole: its size a multiple of a line, a line end
    at the end of every record and nowhere else, no NUL byte.  Only a table
    that fails is gone through line by line, to name the first bad line.
    """
    data = read_regular_file(path)
    lines = len(data) // LINE
    if not (
        data
        and len(data) == lines * LINE
        and data[RECORD::LINE] == b"\n" * lines
        and np.count_nonzero(np.frombuffer(data, np.uint8) == ord("\n")) == lines
        and b"\0" not in data
    ):
        _refuse_records(path, data)
    records = np.frombuffer(data, dtype=_RECORDS)
    return records["z"], records["value"]


def _refuse_records(path, data):
    """Raises TableError naming the first line of `data` that is not a
    whole record."""
    if not data:
        raise TableError("%s is empty" % path)
    if b"\0" in data:
        line = data[: data.index(b"\0")].count(b"\n") + 1
        raise TableError("%s: line %d holds NUL bytes" % (path, line))
    lines = data.split(b"\n")
    for number, line in enumerate(lines[:-1], start=1):
        if len(line) != RECORD:
            raise TableError(
                "%s: line %d is not a whole %d-character record (it has %d)"
                % (path, number, RECORD, len(line))
            )
    if lines[-1]:
        raise TableError(
            "%s: line %d is cut off (%d characters, no line end)"
            % (path, len(lines), len(lines[-1]))
        )


def _finite_numbers(fields):
    """The fields (bytes) as floats; None unless every one is a finite number."""
    try:
        numbers = fields.astype(float)
    except ValueError:
        return None
    return numbers if np.isfinite(numbers).all() else None


def _refuse_numbers(path, z_field, value_field):
    """Raises TableError naming the first line of the table `path` that does
    not hold two finite numbers, if there is one."""
    for line, fields in enumerate(zip(z_field.tolist(), value_field.tolist()), start=1):
        if not all(map(_is_finite_number, fields)):
            raise TableError("%s: line %d does not hold two finite numbers" % (path, line))


def _is_finite_number(field):
    try:
        return math.isfinite(float(field))
    except ValueError:
        return False


def _same_redshifts(path, z_field, reference, reference_field):
    if z_field.size != reference_field.size:
        raise TableError(
            "%s has %d lines, %s has %d: the tables are not those of one "
            "complete run" % (path, z_field.size, reference, reference_field.size)
        )
    differ = np.flatnonzero(z_field != reference_field)
    if differ.size:
        i = differ[0]
        raise TableError(
            "%s: line %d is at z = %s, line %d of %s at z = %s: the tables are "
            "not those of one run"
            % (
                path,
                i + 1,
                z_field[i].decode().strip(),
                i + 1,
                reference,
                reference_field[i].decode().strip(),
            )
        )


def _lines_of_the_march(path, z_field, redshifts):
    lines, first, last = march_lines(redshifts)
    found = (z_field.size, z_field[0].decode(), z_field[-1].decode())
    expected = (lines, "%-20.8g" % first, "%-20.8g" % last)
    if found != expected:
        raise TableError(
            "%s has %d lines from z = %s down to z = %s, but the redshifts.in beside it "
            "gives %d lines from z = %s down to z = %s: the tables are not those of a "
            "complete run with this redshifts.in"
            % (
                path,
                found[0],
                found[1].strip(),
                found[2].strip(),
                expected[0],
                expected[1].strip(),
                expected[2].strip(),
            )
        )


def march_lines(redshifts):
    """The lines of the tables that a run writes.

    Reproduces the march bit for bit: ln(1+z) starts one step below
    ln(1 + z_begin) and is lowered by repeated addition of the step while
    it is >= ln(z_end + 1); a line is written at the steps 0, n, 2n, ...
    (n = number_of_info_points), z = exp(ln(1+z)) - 1.

    Parameters
    ----------
    redshifts : dict
        The entries of ``redshifts.in``.

    Returns
    -------
    lines : int
        Number of table lines.
    first, last : float
        z of the first and of the last line.

    Raises
    ------
    TableError
        The program would refuse these entries, or they give no step.
    """
    z_begin, z_end = redshifts["z_begin"], redshifts["z_end"]
    step, every = redshifts["D_ln_1_plus_z"], redshifts["number_of_info_points"]
    accepted = (
        math.isfinite(z_begin)
        and math.isfinite(z_end)
        and 0 < z_end < z_begin
        and every >= 1
        and math.isfinite(step)
        and step > 0
        and math.isfinite(redshifts["norm"])
        and redshifts["norm"] > 0
        and 3000 <= z_begin
        and not 5000 < z_begin < 7000
    )
    if accepted:
        ln_begin, ln_end = math.log(1 + z_begin), math.log(z_end + 1)
        accepted = ln_begin - step < ln_begin and (ln_begin - ln_end) / step <= MAX_MARCH_STEPS
    if not accepted:
        raise TableError(
            "redshifts.in: kelvarn refuses z_begin = %r, z_end = %r, "
            "D_ln_1_plus_z = %r, norm = %r, number_of_info_points = %r"
            % (z_begin, z_end, step, redshifts["norm"], every)
        )
    steps, level, last_line_level = 0, ln_begin + -step, None
    chunk = int(min(max((level - ln_end) / step + 2, 1), 1 << 20))
    while True:
        levels = np.add.accumulate(np.concatenate(([level], np.full(chunk, -step))))
        below = np.flatnonzero(~(levels[:-1] >= ln_end))
        taken = below[0] if below.size else chunk
        if taken:
            last_line = (steps + taken - 1) // every * every
            if last_line >= steps:
                last_line_level = levels[last_line - steps]
        steps += taken
        if below.size:
            break
        level = levels[-1]
    if steps == 0:
        raise TableError(
            "redshifts.in: the first step, one step below z_begin = %r, "
            "already lies below z_end = %r" % (z_begin, z_end)
        )
    return ((steps - 1) // every + 1, math.exp(ln_begin + -step) - 1, math.exp(last_line_level) - 1)
