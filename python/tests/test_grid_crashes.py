"""Grid files through crashes: the coordinator killed at chosen writes (also
with slowed writes), a full disk, two coordinators on one file, bytes
flipped on the disk, and a grid larger than a chunk resumed.  After each, a
resume gives the file of an uninterrupted run, point for point and bit for
bit."""

import concurrent.futures
import os
import re
import resource
import shutil
import subprocess
import sys

import h5py
import numpy as np
import pytest

import kelvarn
from kelvarn.grid import GridDefinition
from kelvarn.grid._file import GridFile
from gridtools import (
    PACKAGE_PARENT,
    PRODUCT,
    assert_same_contents,
    cli,
    counting_program,
    runs,
    write_definition,
)


@pytest.fixture(scope="module")
def reference(tmp_path_factory, kelvarn_program):
    """The definition of a grid of done and refused points, and its file
    from an uninterrupted run."""
    directory = tmp_path_factory.mktemp("reference")
    definition = write_definition(directory, PRODUCT)
    done = cli("grid", definition, "-o", directory / "grid.h5", "--workers", "2")
    assert done.returncode == 0, done.stderr
    return definition, directory / "grid.h5"


def _strace():
    if shutil.which("strace") is None:
        if os.environ.get("CI"):
            pytest.fail("CI runs the crash tests, but strace is not installed")
        pytest.skip("strace is not installed")
    return shutil.which("strace")


def _coordinator(definition, output, *wrapper, env=None, **popen):
    """The grid command on 2 workers, under the command `wrapper` if any."""
    return subprocess.run(
        [
            *wrapper,
            sys.executable,
            "-m",
            "kelvarn",
            "grid",
            definition,
            "-o",
            output,
            "--workers",
            "2",
        ],
        env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT, **(env or {})),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
        **popen,
    )


def _resumed_equals(definition, output, reference):
    done = _coordinator(definition, output)
    assert done.returncode == 0, done.stderr
    assert "Traceback" not in done.stderr
    assert_same_contents(output, reference)
    left = sorted(
        name
        for name in os.listdir(os.path.dirname(output))
        if name.startswith(".") or name.startswith(os.path.basename(output))
    )
    assert left == ["grid.h5", "grid.h5.lock"]  # no journal, no half-made file
    return done


# Moments of the kills, one run after the other on the same file, each run
# resuming what the one before left: the N-th write to a file of the
# coordinating process (strace counts them; HDF5 writes with pwrite64, the
# journal with write).  A fresh run of this grid makes about 75 pwrite64
# (its nine points reach the file when it is closed) and 45 write calls, a
# resumed one (which first writes the file anew) about as many: the moments
# fall in the laying out of the file, in the writing of points and in the
# rebuilding from a journal.
KILLS = {
    "hdf5-writes": ("pwrite64", [40, 12, 60, 30], None),
    "journal-and-other-writes": ("write", [12, 20, 9], None),
    "slowed-hdf5-writes": ("write", [15, 25], "5000"),  # 5 ms a pwrite64, as a slow disk
}


@pytest.mark.parametrize("case", list(KILLS))
def test_a_coordinator_killed_at_any_write_resumes_to_the_uninterrupted_file(
    tmp_path, reference, case
):
    strace = _strace()
    definition, complete = reference
    syscall, moments, delay = KILLS[case]
    output = tmp_path / "grid.h5"
    told = ""
    for moment in moments:
        injections = ["-e", "inject=%s:signal=KILL:when=%d" % (syscall, moment)]
        if delay:
            injections += ["-e", "inject=pwrite64:delay_exit=%s" % delay]
        killed = _coordinator(
            definition, output, strace, "-o", "/dev/null", "-e", "trace=write,pwrite64", *injections
        )
        assert killed.returncode == -9, (moment, killed.stderr)
        told += killed.stderr
        assert "Traceback" not in cli("grid-summary", output).stderr
    told += _resumed_equals(definition, output, complete).stderr
    assert "did not stop cleanly: the file was written anew" in told


def _limited(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

    return limit


@pytest.mark.parametrize("size", [40_000, 300_000])
def test_a_full_disk_stops_the_grid_with_a_message_and_loses_nothing(tmp_path, reference, size):
    # a limit on a file's size stands for the full disk: it fails the same writes
    definition, complete = reference
    output = tmp_path / "grid.h5"
    stopped = _coordinator(definition, output, preexec_fn=_limited(size))
    assert stopped.returncode == 1
    assert stopped.stderr.splitlines()[-1].startswith("kelvarn grid: no room to record point ")
    assert "every point recorded before is kept" in stopped.stderr
    assert "Traceback" not in stopped.stderr
    _resumed_equals(definition, output, complete)


# The file flushed after every point: HDF5 meets the full disk while writing
# one.  At the default, points wait in HDF5's memory: the journal meets the
# full disk first, or HDF5 when it writes them as the file is closed.
@pytest.mark.parametrize(
    "flush_points, told",
    [
        (1, r"cannot write {0} \(.*File too large\): point "),
        (None, r"cannot write ({0}|the journal {0}.journal) \(.*File too large\)"),
    ],
)
def test_a_write_that_fails_half_way_is_mended_from_the_journal(
    tmp_path, reference, flush_points, told
):
    # without the check of the room left, the writes meet the full disk half
    # way: the process must neither crash nor lose points
    definition, complete = reference
    output = tmp_path / "grid.h5"
    script = (
        "import runpy, sys\n"
        "import kelvarn.grid._file\n"
        "kelvarn.grid._file.GridFile._make_room = lambda *args: None\n"
        "kelvarn.grid._file.FLUSH_POINTS = %r or kelvarn.grid._file.FLUSH_POINTS\n"
        "sys.argv = ['kelvarn', 'grid', %r, '-o', %r, '--workers', '2']\n"
        "runpy.run_module('kelvarn', run_name='__main__')\n"
        % (flush_points, str(definition), str(output))
    )
    for size in (60_000, 150_000):
        stopped = subprocess.run(
            [sys.executable, "-c", script],
            preexec_fn=_limited(size),
            env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            universal_newlines=True,
        )
        assert stopped.returncode == 1, stopped.stderr
        assert re.search("kelvarn grid: " + told.format(re.escape(str(output))), stopped.stderr), (
            stopped.stderr
        )
        assert "Traceback" not in stopped.stderr
        assert os.path.exists(str(output) + ".journal")
    _resumed_equals(definition, output, complete)


def test_a_second_coordinator_is_refused_without_hdf5_file_locking(
    tmp_path, reference, kelvarn_program
):
    definition, _ = reference
    output = tmp_path / "grid.h5"
    release = tmp_path / "release"
    held, log = counting_program(
        tmp_path / "held", kelvarn_program, extra="while [ ! -e %s ]; do sleep 0.01; done" % release
    )
    unlocked = {"HDF5_USE_FILE_LOCKING": "FALSE"}
    first = subprocess.Popen(  # the program's runs, held, keep it running
        [
            sys.executable,
            "-m",
            "kelvarn",
            "grid",
            definition,
            "-o",
            output,
            "--workers",
            "2",
            "--engine",
            "program",
        ],
        env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT, KELVARN_BIN=str(held), **unlocked),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
    )
    try:
        _wait_for(lambda: sum(runs(log).values()) >= 1, first)
        second = _coordinator(definition, output, env=unlocked)
        assert second.returncode == 1
        assert second.stderr == (
            "kelvarn grid: %s is being written by another process (a grid "
            "still running holds %s.lock)\n" % (output, output)
        )
    finally:
        release.touch()
    out, err = first.communicate(timeout=120)
    assert first.returncode == 0, err
    # the program's numbers are the tables' 8 digits: as a grid of the program has them
    done = cli("grid", definition, "-o", tmp_path / "program.h5", "--engine", "program")
    assert done.returncode == 0, done.stderr
    assert_same_contents(output, tmp_path / "program.h5")


def _wait_for(condition, process, seconds=120):
    """Waits for `condition()` to hold (an event of another process: a line
    in its log), as long as `process` runs."""
    import time

    deadline = time.monotonic() + seconds
    while not condition():
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "the grid did not get there"
        time.sleep(0.01)


def _flip_byte(path, dataset, point):
    """Flips a byte in the middle of the data of `point` in `dataset` (a row
    of an array over z: its chunk; a value of a one-value-a-point array)."""
    with h5py.File(path, "r") as f:
        item = f[dataset]
        if item.ndim == 2:
            chunk = item.id.get_chunk_info_by_coord((point, 0))
            offset = chunk.byte_offset + chunk.size // 2
        else:
            length = item.chunks[0]
            chunk = item.id.get_chunk_info_by_coord((point // length * length,))
            offset = chunk.byte_offset + point % length * item.dtype.itemsize + 1
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0x10]))


@pytest.mark.parametrize("dataset, point", [("x_e", 4), ("derived/z_star", 1), ("T_m", 0)])
def test_flipped_bytes_in_a_point_are_reported_and_the_point_computed_again(
    tmp_path, reference, dataset, point
):
    definition, complete = reference
    output = tmp_path / "grid.h5"
    shutil.copy(complete, output)
    _flip_byte(output, dataset, point)
    for command in (["grid-summary", output], ["grid-plot", output, "-o", tmp_path / "a.png"]):
        told = cli(*command)
        assert told.returncode == 1
        assert (
            "kelvarn: %s is damaged: 1 point (%d) fails its checksum" % (output, point)
            in told.stderr
        ), told.stderr
    assert not (tmp_path / "a.png").exists()
    # (a compressed row with a flipped byte may fail to inflate, or pass and fail its checksum)
    with pytest.raises(
        kelvarn.GridFileDamaged,
        match="is damaged: (HDF5 cannot read it|point %d fails its checksum)" % point,
    ):
        kelvarn.GridResult.load(output).history(point)
    resumed = _resumed_equals(definition, output, complete)
    assert (
        "1 point failed its checksum (the file was changed on the disk): computed "
        "again" in resumed.stderr
    )


def test_flipped_bytes_in_the_parameters_are_damage_not_another_grid(tmp_path, reference):
    definition, complete = reference
    output = tmp_path / "grid.h5"
    shutil.copy(complete, output)
    _flip_byte(output, "params/omega_b", 2)
    for told in (cli("grid-summary", output), cli("grid", definition, "-o", output)):
        assert told.returncode == 1
        assert "%s is damaged: its /params fail their checksum" % output in told.stderr
        assert "another grid" not in told.stderr


# A grid of more points than a chunk of the one-value-a-point arrays (4096),
# with a stand-in for the worker's computation: the file's own bookkeeping
# is what is tested.
LARGE = {
    "fixed": {"z_end": 200},
    "vary": {
        "omega_b": {"min": 0.04, "max": 0.06, "n": 100},
        "H0": {"min": 60, "max": 75, "n": 50},
    },
}


def _computed_here(log):
    z = np.linspace(3000, 200, 12)

    def compute(params, species, timeout=None, engine=None, rounded=False):
        log.append((params["omega_b"], params["H0"]))
        if params["H0"] == 75:
            return {"status": 1, "message": "refused at H0 = 75"}
        return {
            "status": 0,
            "message": "",
            "z": z,
            "x_e": params["omega_b"] * z / params["H0"],
            "T_m": z * params["H0"],
            "derived": {"z_star": 1000 + params["H0"], "r_star": params["omega_b"]},
        }

    return compute


def test_a_grid_larger_than_a_chunk_resumes_exactly_its_missing_points(tmp_path, monkeypatch):
    definition = GridDefinition.from_dict(LARGE)
    assert definition.size == 5000
    log = []
    monkeypatch.setattr(sys.modules["kelvarn.grid._run"], "compute_point", _computed_here(log))
    with concurrent.futures.ThreadPoolExecutor(2) as threads:
        kelvarn.grid(definition, tmp_path / "complete.h5", threads, progress=False)
        gridfile = GridFile.open(tmp_path / "resumed.h5", definition)
        compute = _computed_here([])
        for index in range(4500):
            gridfile.record(index, compute(definition.point(index), False))
        gridfile.close()
        log.clear()
        kelvarn.grid(definition, tmp_path / "resumed.h5", threads, progress=False)
    expected = [
        (point["omega_b"], point["H0"]) for point in map(definition.point, range(4500, 5000))
    ]
    assert sorted(log) == sorted(expected)
    assert_same_contents(tmp_path / "resumed.h5", tmp_path / "complete.h5")

    # a point beyond the first chunk damaged on the disk is found and computed again
    _flip_byte(tmp_path / "resumed.h5", "derived/z_star", 4700)
    damaged = kelvarn.GridResult.load(tmp_path / "resumed.h5").damaged()
    assert damaged.tolist() == [4700]
    log.clear()
    with concurrent.futures.ThreadPoolExecutor(2) as threads:
        kelvarn.grid(definition, tmp_path / "resumed.h5", threads, progress=False)
    assert log == [tuple(definition.point(4700)[name] for name in ("omega_b", "H0"))]
    assert_same_contents(tmp_path / "resumed.h5", tmp_path / "complete.h5")
