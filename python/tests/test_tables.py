"""History.load accepts only the complete, consistent tables of one run."""

import re

import pytest

import numpy as np

from conftest import example_run, log_grid, march_redshifts, write_run
from kelvarn import History, TableError
from kelvarn.tables import HELIUM, march_lines, read_run_tables


@pytest.fixture
def run_directory(tmp_path):
    """Tables of the example's march down to z = 1000 (2078 lines), with its
    parameter files."""
    return example_run(tmp_path / "run", z_end=1000)


def _cut_at_4096(directory):
    """What a killed run left: every table cut at a 4 KB buffer boundary."""
    for table in directory.glob("*.dat"):
        table.write_bytes(table.read_bytes()[:4096])


def _cut_at_line_100(directory):
    for table in directory.glob("*.dat"):
        table.write_bytes(table.read_bytes()[: 100 * 41])


def _nul_records(directory):
    data = bytearray((directory / "HeII.dat").read_bytes())
    data[41 * 7 : 41 * 9] = bytes(82)
    (directory / "HeII.dat").write_bytes(bytes(data))


def _line_of_39(directory):
    lines = (directory / "HydI.dat").read_text().splitlines(keepends=True)
    lines[4] = lines[4][1:]
    (directory / "HydI.dat").write_text("".join(lines))


def _line_end_inside_a_record(directory):
    # the size and every 41st byte stay those of whole records
    data = bytearray((directory / "HydI.dat").read_bytes())
    data[41 * 4 + 10] = ord("\n")
    (directory / "HydI.dat").write_bytes(bytes(data))


def _third_column(directory):
    with open(directory / "HydII.dat", "a") as table:
        table.write("1.5\n")


def _text_in_a_field(directory):
    lines = (directory / "el.dat").read_text().splitlines(keepends=True)
    lines[2] = "%-20s%-20s\n" % ("1e5x", "0.5")
    (directory / "el.dat").write_text("".join(lines))


def _nan_value(directory):
    lines = (directory / "el.dat").read_text().splitlines(keepends=True)
    lines[3] = lines[3][:20] + "%-20s\n" % "nan"
    (directory / "el.dat").write_text("".join(lines))


def _infinity_in_HeIII(directory):
    lines = (directory / "HeIII.dat").read_text().splitlines(keepends=True)
    lines[1999] = lines[1999][:20] + "%-20s\n" % "-inf"
    (directory / "HeIII.dat").write_text("".join(lines))


def _short_HeI(directory):
    lines = (directory / "HeI.dat").read_text().splitlines(keepends=True)
    (directory / "HeI.dat").write_text("".join(lines[:-1]))


def _other_redshift(directory):
    lines = (directory / "HeIII.dat").read_text().splitlines(keepends=True)
    lines[10] = "%-20.8g" % 4321.5 + lines[10][20:]
    (directory / "HeIII.dat").write_text("".join(lines))


def _longer_range_in_redshifts_in(directory):
    text = (directory / "redshifts.in").read_text()
    (directory / "redshifts.in").write_text(re.sub("z_end = .*", "z_end = 999", text))


def _damaged_T_matter(directory):
    with open(directory / "T_matter.dat", "a") as table:
        table.write("12")


def _empty_el(directory):
    (directory / "el.dat").write_text("")


@pytest.mark.parametrize(
    "damage, message",
    [
        (_cut_at_4096, r"el.dat: line 100 is cut off \(37 characters, no line end\)"),
        (
            _cut_at_line_100,
            r"el.dat has 100 lines from z = 7992.003 down to z = 7238.6042, but the "
            r"redshifts.in beside it gives 2078 lines from z = 7992.003 down to "
            r"z = 1000.5678",
        ),
        (_nul_records, r"HeII.dat: line 8 holds NUL bytes"),
        (_line_of_39, r"HydI.dat: line 5 is not a whole 40-character record \(it has 39\)"),
        (
            _line_end_inside_a_record,
            r"HydI.dat: line 5 is not a whole 40-character record \(it has 10\)",
        ),
        (_third_column, r"HydII.dat: line 2079 is not a whole 40-character record \(it has 3\)"),
        (_text_in_a_field, r"el.dat: line 3 does not hold two finite numbers"),
        (_nan_value, r"el.dat: line 4 does not hold two finite numbers"),
        (_infinity_in_HeIII, r"HeIII.dat: line 2000 does not hold two finite numbers"),
        (_short_HeI, r"HeI.dat has 2077 lines, \S*el.dat has 2078"),
        (
            _other_redshift,
            r"HeIII.dat: line 11 is at z = 4321.5, line 11 of \S*el.dat at z = 7912.4713",
        ),
        (_longer_range_in_redshifts_in, r"gives 2079 lines from z = 7992.003 down to z = 999.\d*"),
        (_damaged_T_matter, r"T_matter.dat: line 2079 is cut off \(2 characters, no line end\)"),
        (_empty_el, r"el.dat is empty"),
    ],
    ids=lambda case: getattr(case, "__name__", ""),
)
def test_load_refuses_what_is_not_one_complete_run(run_directory, damage, message):
    History.load(run_directory)
    damage(run_directory)
    with pytest.raises(TableError, match=message):
        History.load(run_directory)


def test_tables_left_unread_are_checked_as_records_of_the_run(run_directory):
    HydI = History.load(run_directory).HydI
    _infinity_in_HeIII(run_directory)
    z, columns = read_run_tables(run_directory, unread=HELIUM)
    assert all(np.isnan(columns[name]).all() for name in HELIUM)
    np.testing.assert_array_equal(columns["HydI"], HydI)
    _short_HeI(run_directory)
    with pytest.raises(TableError, match=r"HeI.dat has 2077 lines"):
        read_run_tables(run_directory, unread=HELIUM)


def test_runs_read_one_after_the_other_keep_their_own_redshifts(tmp_path):
    z = log_grid(3000, 2000)
    first = History.load(write_run(tmp_path / "first", z, np.ones_like(z)))
    z[7] += 0.5
    second = History.load(write_run(tmp_path / "second", z, np.ones_like(z)))
    assert second.z[7] == float("%.8g" % z[7]) == first.z[7] + 0.5


def test_a_missing_table_is_reported_by_name(run_directory):
    (run_directory / "HeIII.dat").unlink()
    with pytest.raises(FileNotFoundError, match="HeIII.dat"):
        History.load(run_directory)


def test_tables_written_before_T_matter_existed_load_without_it(run_directory):
    assert History.load(run_directory).T_m is not None
    (run_directory / "T_matter.dat").unlink()
    assert History.load(run_directory).T_m is None


def test_without_redshifts_in_only_the_tables_are_compared(run_directory):
    _cut_at_line_100(run_directory)
    (run_directory / "redshifts.in").unlink()
    assert History.load(run_directory).z.size == 100


@pytest.mark.parametrize(
    "z_begin, z_end, step, every",
    [
        (8000, 200, 1e-3, 1),
        (8000, 1, 1e-3, 7),
        (3000, 2999.5, 1e-4, 1),  # a few steps, the last close to z_end
        (5000, 1e-3, 0.05, 1000),  # more steps per line than steps
        (1e6, 0.5, 0.0123456789, 3),
    ],
)
def test_march_lines_repeat_the_march(z_begin, z_end, step, every):
    z = march_redshifts(z_begin, z_end, step, every)
    lines, first, last = march_lines(
        {
            "z_begin": z_begin,
            "z_end": z_end,
            "D_ln_1_plus_z": step,
            "norm": 1e-8,
            "number_of_info_points": every,
        }
    )
    assert (lines, first, last) == (z.size, z[0], z[-1])


@pytest.mark.parametrize(
    "change",
    [
        {"z_end": 8000},
        {"D_ln_1_plus_z": 0},
        {"D_ln_1_plus_z": 1e-20},
        {"z_begin": 6000},
        {"number_of_info_points": 0},
        {"norm": float("nan")},
        {"z_begin": 3000, "z_end": 2999, "D_ln_1_plus_z": 0.1},  # no step in the range
    ],
)
def test_march_lines_refuse_what_the_program_refuses(change):
    redshifts = dict(
        {
            "z_begin": 8000.0,
            "z_end": 200.0,
            "D_ln_1_plus_z": 1e-3,
            "norm": 1e-8,
            "number_of_info_points": 1,
        },
        **change,
    )
    with pytest.raises(TableError, match="redshifts.in"):
        march_lines(redshifts)
