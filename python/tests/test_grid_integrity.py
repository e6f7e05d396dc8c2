"""A grid file damaged where every point shares it, read back through a
GridResult, and a journal that is no regular file: damage is told as what it
is, and never handed out as numbers."""

import os
import shutil
import time

import h5py
import numpy as np
import pytest

import kelvarn
from gridtools import PRODUCT, assert_same_contents, cli, write_definition


@pytest.fixture(scope="module")
def reference(tmp_path_factory, kelvarn_program):
    """The definition of a grid of done and refused points, and its file."""
    directory = tmp_path_factory.mktemp("reference")
    definition = write_definition(directory, PRODUCT)
    done = cli("grid", definition, "-o", directory / "grid.h5", "--workers", "2")
    assert done.returncode == 0, done.stderr
    return definition, directory / "grid.h5"


def _copy(reference, tmp_path):
    definition, complete = reference
    output = tmp_path / "grid.h5"
    shutil.copy(complete, output)
    return definition, complete, output


def _flip(path, dataset, index):
    """Flips a bit of value `index` of `dataset` (a contiguous dataset, or a
    one-value-a-point chunked one) in the file's bytes."""
    with h5py.File(path, "r") as f:
        item = f[dataset]
        if item.chunks is None:
            offset = item.id.get_offset() + index * item.dtype.itemsize + 3
        else:
            length = item.chunks[0]
            chunk = item.id.get_chunk_info_by_coord((index // length * length,))
            offset = chunk.byte_offset + index % length * item.dtype.itemsize + 7
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0x01]))


def test_a_damaged_z_is_damage_of_the_file_and_restored_without_failing_a_point(
    tmp_path, reference
):
    definition, complete, output = _copy(reference, tmp_path)
    _flip(output, "z", 10)
    summary = cli("grid-summary", output)
    assert summary.returncode == 1
    assert "its /z, the redshifts every point shares, fails its checksum" in summary.stderr
    assert "6 done, 3 refused or failed" in summary.stdout
    with pytest.raises(kelvarn.GridFileDamaged, match="/z"):
        _ = kelvarn.GridResult.load(output).z
    resumed = cli("grid", definition, "-o", output)
    assert resumed.returncode == 0, resumed.stderr
    assert "the points are intact" in resumed.stderr
    assert "Traceback" not in resumed.stderr
    assert_same_contents(output, complete)
    assert cli("grid-summary", output).returncode == 0


def test_a_z_that_no_recomputation_explains_refuses_the_grid(tmp_path, reference):
    # (a damaged checksum of an intact /z is mended the same way: the points
    # are computed again and the checksum made that of /z)
    definition, complete, output = _copy(reference, tmp_path)
    _flip(output, "z", 10)
    with h5py.File(output, "r+") as f:
        f["z"].attrs["checksum"] = 12345  # neither /z's nor any computed one's
    resumed = cli("grid", definition, "-o", output)
    assert resumed.returncode == 1
    assert "match neither /z nor its checksum" in resumed.stderr
    assert "Traceback" not in resumed.stderr
    assert not kelvarn.GridResult(output, verify=False).status.tolist().count(1) > 3


@pytest.mark.parametrize("dataset, index", [("params/F_H", 4), ("params/omega_b", 0)])
def test_damaged_parameters_raise_in_history_and_point(tmp_path, reference, dataset, index):
    definition, complete, output = _copy(reference, tmp_path)
    with h5py.File(output, "r+") as f:  # a value an HDF5 tool could have changed
        values = f[dataset][()]
        values[index] *= 2
        f[dataset][index] = values[index]
    result = kelvarn.GridResult.load(output)
    for read in (lambda: result.history(index), lambda: result.point(index), lambda: result.params):
        with pytest.raises(kelvarn.GridFileDamaged, match="/params fail their checksum"):
            read()


@pytest.mark.parametrize("name", ["x_e", "T_m", "derived", "status", "message"])
def test_arrays_handed_out_are_checked_on_first_use(tmp_path, reference, name):
    definition, complete, output = _copy(reference, tmp_path)
    with h5py.File(output, "r+") as f:
        row = f["x_e"][4]
        row[100] *= 1.5
        f["x_e"][4] = row
    result = kelvarn.GridResult.load(output)
    with pytest.raises(kelvarn.GridFileDamaged, match=r"1 point \(4\) fails its checksum"):
        getattr(result, name)
    # the points that pass are still read, one by one or a few at a time
    good = [0, 1, 3]
    np.testing.assert_array_equal(
        result.rows("x_e", good), kelvarn.GridResult(complete).rows("x_e", good)
    )
    with pytest.raises(kelvarn.GridFileDamaged):
        result.rows("x_e", [3, 4])
    assert result.damaged().tolist() == [4]
    assert kelvarn.GridResult(output, verify=False).x_e[4][100] == row[100]


def test_a_fifo_journal_is_refused_at_once(tmp_path, reference):
    definition, complete, output = _copy(reference, tmp_path)
    os.mkfifo(str(output) + ".journal")
    for target in (output, tmp_path / "new.h5"):
        if target != output:
            os.mkfifo(str(target) + ".journal")
        started = time.monotonic()
        told = cli("grid", definition, "-o", target, timeout=30)
        # the refusal takes the start of Python and h5py, nothing more
        max_seconds = 10
        assert time.monotonic() - started < max_seconds
        assert told.returncode == 1
        assert "journal of the grid, is a FIFO: move it away" in told.stderr, told.stderr
        assert "Traceback" not in told.stderr


@pytest.mark.parametrize("kind", ["directory", "fifo", "unreadable"])
def test_a_lock_file_that_cannot_be_used_is_named(tmp_path, reference, kind):
    definition, complete, output = _copy(reference, tmp_path)
    lock = str(output) + ".lock"
    if kind == "directory":
        os.mkdir(lock)
    elif kind == "fifo":
        os.mkfifo(lock)
    else:
        open(lock, "w").close()
        os.chmod(lock, 0)
        if os.access(lock, os.R_OK):
            pytest.skip("running as a user who reads any file")
    told = cli("grid", definition, "-o", output, timeout=30)
    assert told.returncode == 1
    assert "%s.lock" % output in told.stderr and "lock file of the grid" in told.stderr
    assert "cannot create" not in told.stderr and "Traceback" not in told.stderr


def test_rows_held_back_land_in_their_own_rows(tmp_path, monkeypatch):
    # Rows arrive out of order, with gaps and one written twice, and pass the
    # limit of rows held: each run of consecutive points written as one block
    # must put every row at its own index, the last value written winning,
    # and leave the rows never written as they were.
    from kelvarn.grid import _file

    monkeypatch.setattr(_file, "ROWS_HELD", 4)
    with h5py.File(tmp_path / "rows.h5", "w") as f:
        dataset = f.create_dataset("x_e", (10, 3), dtype="f8", chunks=(1, 3), fillvalue=np.nan)
        writer = _file._RowWriter(dataset)
        order = [5, 0, 1, 3, 3, 2, 7, 9, 8]
        for arrival, index in enumerate(order):
            writer.write(index, np.full(3, 10.0 * index + arrival))
        writer.flush()
        stored = dataset[()]
    last = {index: 10.0 * index + arrival for arrival, index in enumerate(order)}
    for index in range(10):
        expected = np.full(3, last.get(index, np.nan))
        np.testing.assert_array_equal(stored[index], expected)
