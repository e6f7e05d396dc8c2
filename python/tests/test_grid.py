"""Grids on the local process pool: results, resuming, interruptions,
refused points, dying workers, and the file's guards.  Where a test counts
or stops the runs of the program, through a stand-in of it, the grid runs
the program (engine="program"); the library's grids give the same files
(test_grid_engines)."""

import fcntl
import os
import pty
import struct
import termios
import signal
import subprocess
import sys
import threading
import time

import h5py
import numpy as np
import pytest

import kelvarn
from kelvarn.grid._plot import grid_figure
from kelvarn.grid import _worker as grid_worker
from kelvarn.grid._file import GridFile
from gridtools import (
    COARSE,
    LATIN,
    PACKAGE_PARENT,
    PRODUCT,
    REFUSAL,
    assert_points_equal_single_runs,
    assert_same_contents,
    cli,
    counting_program,
    file_digest,
    runs,
    write_definition,
)


@pytest.fixture
def counted(tmp_path, kelvarn_program, monkeypatch):
    """KELVARN_BIN set to a stand-in that logs each start; returns the log."""
    script, log = counting_program(tmp_path / "bin", kelvarn_program)
    monkeypatch.setenv("KELVARN_BIN", str(script))
    return log


@pytest.mark.parametrize("text", [PRODUCT, LATIN], ids=["product", "latin"])
def test_every_point_equals_a_single_run(tmp_path, counted, text):
    result = kelvarn.grid(
        write_definition(tmp_path, text),
        tmp_path / "grid.h5",
        workers=2,
        progress=False,
        engine="program",
    )
    assert_points_equal_single_runs(result)
    assert result.size == (9 if text is PRODUCT else 5)
    assert (result.status == 1).sum() == (3 if text is PRODUCT else 0)
    with h5py.File(tmp_path / "grid.h5", "r") as f:
        # the definition's text under its name, and no other copy of it
        assert [
            name for name, value in f.attrs.items() if isinstance(value, str) and value == text
        ] == ["definition"]
        assert f["x_e"].chunks == (1, f["z"].size) and f["x_e"].compression is None
        assert ("HydI" in f) == (text is PRODUCT)  # the species only on request
    history = result.history(0)
    single = kelvarn.run(engine="program", **result.point(0))
    assert history.z_star == single.z_star and history.tau[0] == single.tau[0]


def test_a_refused_point_is_recorded_and_the_grid_goes_on(tmp_path, counted):
    result = kelvarn.grid(
        write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5", progress=False, engine="program"
    )
    refused = result.status == 1
    assert list(result.params["F_H"][refused]) == [1e300, 1e300, 1e300]
    assert set(result.message[refused]) == {REFUSAL}
    assert np.isnan(result.x_e[refused]).all()
    assert np.isnan(result.derived["z_star"][refused]).all()
    assert np.isfinite(result.x_e[~refused]).all()
    assert sum(runs(counted).values()) == 9


def test_what_the_program_prints_on_a_point_done_is_kept_with_it(tmp_path, counted):
    # the iteration's norm is the fixed-step march's (march_tolerance = 0)
    points = [
        {"z_begin": 3000, "z_end": 2500, "D_ln_1_plus_z": 1e-2, "norm": norm, "march_tolerance": 0}
        for norm in (1e-20, 1e-8)
    ]
    result = kelvarn.grid(points, tmp_path / "grid.h5", progress=False, engine="program")
    assert list(result.status) == [0, 0]
    assert result.message[0].startswith("convergence norm not reached at z = ")
    assert result.message[1] == ""
    assert result.history(0).messages == (result.message[0],)
    summary = cli("grid-summary", tmp_path / "grid.h5").stdout
    assert "1 point done with a message of the program, as point 0: convergence norm" in summary


def test_running_again_computes_nothing_and_retry_failed_reruns_the_refused(tmp_path, counted):
    definition, output = write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5"
    kelvarn.grid(definition, output, progress=False, engine="program")
    before = runs(counted)
    again = cli("grid", "--engine", "program", definition, "-o", output)
    assert again.returncode == 0, again.stderr
    assert again.stdout == "%s: 9 points, 6 done, 3 refused or failed\n" % output
    assert runs(counted) == before
    kelvarn.grid(definition, output, retry_failed=True, progress=False, engine="program")
    assert sum(runs(counted).values()) == 9 + 3


def test_interrupted_grid_resumes_without_computing_a_point_twice(tmp_path, kelvarn_program):
    """Ctrl-C (or the SIGTERM of a batch system): the points in progress are
    recorded, the command says how to go on, and running it again computes
    exactly the points that are missing.  The third run of the program
    sends the signal itself, and it and every later run wait until the
    coordinator says that it is stopping: the moment is the same each time."""
    definition, output = write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5"
    release = tmp_path / "release"
    held, log = counting_program(
        tmp_path / "held",
        kelvarn_program,
        extra="if [ $(wc -l < %s) -ge 3 ]; then\n"
        "  mkdir %s/signalled 2>/dev/null && kill -INT $(awk '{print $4}' /proc/$PPID/stat)\n"
        "  while [ ! -e %s ]; do sleep 0.01; done\n"
        "fi" % (tmp_path / "held" / "runs.log", tmp_path, release),
    )
    # Ctrl-C reaches the coordinator as on a terminal even when the tests
    # run with SIGINT ignored (started in the background, or under nohup),
    # which the coordinator would inherit and keep
    grid = subprocess.Popen(
        [
            sys.executable,
            "-m",
            "kelvarn",
            "grid",
            "--engine",
            "program",
            definition,
            "-o",
            output,
            "--workers",
            "2",
        ],
        env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT, KELVARN_BIN=str(held)),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    watchdog = threading.Timer(120, grid.kill)
    watchdog.start()
    try:
        told = []
        for line in grid.stderr:
            told.append(line)
            if "stopping: waiting for the" in line:
                break
        release.touch()
        out, err = grid.communicate()
    finally:
        watchdog.cancel()
        release.touch()
    err = "".join(told) + err
    assert grid.returncode == 130, err
    assert "interrupted; the points recorded in %s are kept" % output in err
    recorded = int(np.count_nonzero(kelvarn.GridResult.load(output).status >= 0))
    # every point started is recorded, the one that sent the signal among them
    assert 3 <= recorded < 9 and sum(runs(log).values()) == recorded

    fast, log_again = counting_program(tmp_path / "fast", kelvarn_program)
    done = cli(
        "grid", "--engine", "program", definition, "-o", output, env={"KELVARN_BIN": str(fast)}
    )
    assert done.returncode == 0, done.stderr
    assert sum(runs(log_again).values()) == 9 - recorded
    assert runs(log) + runs(log_again) == runs(log) | runs(log_again)  # no point twice
    assert_points_equal_single_runs(kelvarn.GridResult.load(output))


def test_killed_grid_keeps_its_file_and_resumes_the_missing_points(tmp_path, kelvarn_program):
    """SIGKILL of the coordinating process: its workers end with it, the
    points in flight are lost, every point recorded before stays, and the
    next run computes only the rest."""
    definition, output = write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5"
    complete = tmp_path / "complete.h5"
    assert cli("grid", "--engine", "program", definition, "-o", complete).returncode == 0
    # Two runs go on (the first two to take one of two places, made with
    # mkdir, which one process alone wins), the others wait, and the
    # coordinator is killed once it says that it has recorded two points:
    # it then has nothing else to record, so the moment of the kill falls
    # between its writes, the same each time.  (The runs' own ends say
    # nothing of the recording: a worker starts its next point before the
    # coordinator has written the last.)
    release = tmp_path / "release"
    held, log = counting_program(
        tmp_path / "held",
        kelvarn_program,
        extra="mkdir %s/place-1 2>/dev/null || mkdir %s/place-2 2>/dev/null ||\n"
        "  while [ ! -e %s ]; do sleep 0.01; done" % (tmp_path, tmp_path, release),
    )
    grid = subprocess.Popen(
        [
            sys.executable,
            "-m",
            "kelvarn",
            "grid",
            "--engine",
            "program",
            definition,
            "-o",
            output,
            "--workers",
            "2",
        ],
        env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT, KELVARN_BIN=str(held)),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        universal_newlines=True,
        start_new_session=True,
    )
    watchdog = threading.Timer(120, grid.kill)
    watchdog.start()
    try:
        told = []
        for line in grid.stderr:
            told.append(line)
            if "(2 of 9 points)" in line:
                break
        grid.kill()
        grid.wait()
        assert told and "(2 of 9 points)" in told[-1], "".join(told)
        deadline = time.monotonic() + 120
        workers = {int(line.split()[2]) for line in log.read_text().splitlines()}
        while any(os.path.exists("/proc/%d" % pid) for pid in workers):
            assert time.monotonic() < deadline, "the workers outlived their coordinator"
            time.sleep(0.01)
    finally:
        watchdog.cancel()
        release.touch()
        grid.stderr.close()
    # the two points recorded are in the journal (the file may not hold them yet)
    assert os.path.exists(str(output) + ".journal")

    fast, log_again = counting_program(tmp_path / "fast", kelvarn_program)
    done = cli(
        "grid", "--engine", "program", definition, "-o", output, env={"KELVARN_BIN": str(fast)}
    )
    assert done.returncode == 0, done.stderr
    assert sum(runs(log_again).values()) == 9 - 2
    assert_same_contents(output, complete)


def test_a_worker_that_dies_once_is_replaced_and_its_point_computed(
    tmp_path, kelvarn_program, monkeypatch
):
    mark = tmp_path / "died"
    killer, _ = counting_program(
        tmp_path / "bin",
        kelvarn_program,
        extra="if grep -q '^F_H = 1.1$' fudge_factors.in && [ ! -e %s ]; then "
        "touch %s; kill -9 $PPID; fi" % (mark, mark),
    )
    monkeypatch.setenv("KELVARN_BIN", str(killer))
    output = tmp_path / "grid.h5"
    result = kelvarn.grid(
        write_definition(tmp_path, PRODUCT), output, workers=2, progress=False, engine="program"
    )
    assert mark.exists()
    assert (result.status == 0).sum() == 6 and (result.status == 1).sum() == 3
    assert_points_equal_single_runs(result)


def test_a_worker_that_dies_in_the_library_is_replaced_and_its_point_computed(
    tmp_path, kelvarn_program, monkeypatch
):
    # the pool's processes are forked: they compute with the function put here
    mark, computed = tmp_path / "died", grid_worker.library_run

    def dying_once(values, options, timeout):
        if values["F_H"] == 1.1:
            try:
                os.mkdir(mark)  # one process alone makes it
                os._exit(9)
            except FileExistsError:
                pass
        return computed(values, options, timeout)

    monkeypatch.setattr(grid_worker, "library_run", dying_once)
    result = kelvarn.grid(
        write_definition(tmp_path, PRODUCT),
        tmp_path / "grid.h5",
        workers=2,
        engine="library",
        progress=False,
    )
    assert mark.exists()
    assert (result.status == 0).sum() == 6 and (result.status == 1).sum() == 3
    assert_points_equal_single_runs(result)


@pytest.mark.parametrize("executor", ["processes", "threads"])
def test_a_point_past_its_timeout_is_failed(tmp_path, kelvarn_program, executor):
    # runs of thousands of steps: the library asks whether to stop many times
    result = kelvarn.grid(
        [{"H0": 65}, {"H0": 70}],
        tmp_path / "grid.h5",
        executor,
        engine="library",
        timeout=0,
        progress=False,
    )
    assert list(result.status) == [1, 1]
    assert set(result.message) == {"the run did not finish within 0 s and was stopped"}


def test_a_point_that_always_kills_its_worker_is_left_for_later(tmp_path, kelvarn_program):
    definition, output = write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5"
    killer, _ = counting_program(
        tmp_path / "bin",
        kelvarn_program,
        extra="grep -q '^omega_b = 0.05$' cosm_p.in && grep -q '^F_H = 1.0$' "
        "fudge_factors.in && kill -9 $PPID",
    )
    done = cli(
        "grid",
        "--engine",
        "program",
        definition,
        "-o",
        output,
        "--workers",
        "2",
        env={"KELVARN_BIN": str(killer)},
    )
    assert done.returncode == 1
    assert (
        "1 point not computed: its worker process died each of the 2 times it ran "
        "alone; run the same grid again to compute it" in done.stderr
    )
    assert done.stdout == "%s: 9 points, 5 done, 3 refused or failed, 1 not computed\n" % output
    result = kelvarn.GridResult.load(output)
    assert result.point(int(np.flatnonzero(result.status < 0)[0]))["omega_b"] == 0.05

    assert cli("grid", "--engine", "program", definition, "-o", output).returncode == 0
    assert_points_equal_single_runs(kelvarn.GridResult.load(output))


def test_a_file_keeps_the_precision_it_was_made_with(tmp_path, kelvarn_program):
    # A grid of the program holds the tables' 8 digits: the library resumes
    # it with its numbers rounded so, the file then as the program's alone.
    points = [
        {"z_end": 200, "D_ln_1_plus_z": 1e-2, "omega_b": value} for value in (0.048, 0.049, 0.050)
    ]
    complete = kelvarn.grid(points, tmp_path / "program.h5", progress=False, engine="program")
    assert complete.precision == "8 digits"
    definition = kelvarn.GridDefinition.from_points(points)
    gridfile = GridFile.open(tmp_path / "resumed.h5", definition, "8 digits")
    gridfile.record(0, grid_worker.compute_point(definition.point(0), False, None, "program"))
    gridfile.close()
    kelvarn.grid(points, tmp_path / "resumed.h5", progress=False, engine="library")
    assert_same_contents(tmp_path / "resumed.h5", tmp_path / "program.h5")

    # one of the library holds its doubles, which the program cannot continue
    doubles = kelvarn.grid(points[:1], tmp_path / "library.h5", progress=False, engine="library")
    assert doubles.precision == "double"
    assert_points_equal_single_runs(doubles)
    kept = file_digest(tmp_path / "library.h5")
    with pytest.raises(
        kelvarn.GridFileError,
        match="holds the library's doubles, which the "
        "program's tables .8 digits. cannot "
        "continue: resume it with "
        'engine="library"',
    ):
        kelvarn.grid(
            points[:1], tmp_path / "library.h5", progress=False, engine="program", retry_failed=True
        )
    assert file_digest(tmp_path / "library.h5") == kept


def test_a_changed_grid_toml_is_refused_and_the_file_left_alone(tmp_path, counted):
    definition, output = write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5"
    kelvarn.grid(definition, output, progress=False, engine="program")
    digest, before = file_digest(output), runs(counted)
    for changed, difference in [
        (PRODUCT.replace("n = 3", "n = 4"), "the number of points: 9 there, 12"),
        (PRODUCT.replace("1.1", "1.2"), "F_H of point 1: 1.1 there, 1.2"),
        (PRODUCT.replace("species = true", ""), "the species: stored there, not stored"),
        (
            LATIN,
            "the parameters: z_end, D_ln_1_plus_z, omega_b, F_H there, "
            "z_end, D_ln_1_plus_z, omega_b, H0",
        ),
    ]:
        refused = cli(
            "grid",
            "--engine",
            "program",
            write_definition(tmp_path, changed, "changed.toml"),
            "-o",
            output,
        )
        assert refused.returncode == 1
        assert refused.stderr == (
            "kelvarn grid: %s holds another grid (%s in this definition); it is left as "
            "it is: resume it with its own definition, or write to another file\n"
            % (output, difference)
        )
    assert file_digest(output) == digest and runs(counted) == before


@pytest.mark.parametrize(
    "target, message",
    [
        ("missing/grid.h5", "cannot create {path}: No such file or directory"),
        ("directory", "{path} is a directory; give the name of a file to write"),
        ("notes.txt", "{path} exists and is not an HDF5 file; it is left as it is"),
    ],
)
def test_an_output_that_cannot_be_written_is_refused_before_any_run(
    tmp_path, counted, target, message
):
    (tmp_path / "directory").mkdir()
    (tmp_path / "notes.txt").write_text("my notes\n")
    path = tmp_path / target
    refused = cli("grid", "--engine", "program", write_definition(tmp_path, PRODUCT), "-o", path)
    assert refused.returncode == 1
    assert refused.stderr.startswith("kelvarn grid: " + message.format(path=path))
    assert runs(counted) == {}
    assert (tmp_path / "notes.txt").read_text() == "my notes\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "bin",
        "directory",
        "grid.toml",
        "notes.txt",
    ]


def test_a_file_being_written_by_another_grid_is_refused(tmp_path, counted):
    definition, output = write_definition(tmp_path, PRODUCT), tmp_path / "grid.h5"
    kelvarn.grid(definition, output, progress=False, engine="program")
    with h5py.File(output, "r+"):
        refused = cli("grid", "--engine", "program", definition, "-o", output)
        summary = cli("grid-summary", output)
    assert refused.returncode == 1 and "is being written by another process" in refused.stderr
    assert summary.returncode == 1 and "is being written by a running grid" in summary.stderr


def test_a_bad_grid_toml_is_reported_without_a_traceback(tmp_path, counted):
    refused = cli(
        "grid",
        "--engine",
        "program",
        write_definition(tmp_path, "[vary]\nz_end = [1, 200]"),
        "-o",
        tmp_path / "grid.h5",
    )
    assert refused.returncode == 1
    assert refused.stderr.startswith("kelvarn grid: z_end cannot vary")
    assert not (tmp_path / "grid.h5").exists() and runs(counted) == {}


def test_progress_is_a_line_per_tenth_off_a_terminal_and_a_bar_on_one(tmp_path, counted):
    definition = write_definition(tmp_path, PRODUCT)
    lines = cli(
        "grid", "--engine", "program", definition, "-o", tmp_path / "lines.h5"
    ).stderr.splitlines()
    assert len(lines) == 9 and lines[-1].startswith(
        "kelvarn grid: 100 % (9 of 9 points), 3 refused or failed, "
    )
    assert all(line.startswith("kelvarn grid: ") and "points/s" in line for line in lines)

    controller, terminal = pty.openpty()
    # 24 rows of 80 columns, as a terminal has (tqdm draws nothing on one of no width)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    bar = subprocess.run(
        [
            sys.executable,
            "-m",
            "kelvarn",
            "grid",
            "--engine",
            "program",
            definition,
            "-o",
            tmp_path / "bar.h5",
        ],
        env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT),
        stdout=subprocess.DEVNULL,
        stderr=terminal,
    )
    os.close(terminal)
    shown = _read_all(controller)
    assert bar.returncode == 0
    assert "9/9" in shown and "3 failed" in shown
    assert "point/s" in shown or "s/point" in shown  # the rate, however slow


def test_summary_and_plot_of_a_grid_file(tmp_path, counted):
    output = tmp_path / "grid.h5"
    kelvarn.grid(write_definition(tmp_path, PRODUCT), output, progress=False, engine="program")
    summary = cli("grid-summary", output)
    assert summary.returncode == 0, summary.stderr
    lines = summary.stdout.splitlines()
    assert lines[0] == "%s: 9 points, 6 done, 3 refused or failed" % output
    assert "       3  " + REFUSAL.replace("\n", " / ") in lines
    result = kelvarn.GridResult.load(output)
    z_star = result.derived["z_star"][result.done]
    row = next(line.split() for line in lines if line.startswith("z_star "))
    assert [float(value) for value in row[1:]] == pytest.approx(
        [z_star.min(), np.median(z_star), z_star.max()], rel=1e-7
    )
    F_H = next(line for line in lines if line.startswith("F_H "))
    assert F_H.split()[1:] == ["1", "1.1", "1e+300"]

    drawn = cli(
        "grid-plot",
        output,
        "-o",
        tmp_path / "grid.png",
        "--color",
        "F_H",
        "--derived",
        "z_rec",
        "--against",
        "omega_b",
    )
    assert drawn.returncode == 0, drawn.stderr
    assert (tmp_path / "grid.png").read_bytes().startswith(b"\x89PNG")
    for name, signature in (("grid.pdf", b"%PDF"), ("grid.svg", b"<?xml")):
        result.plot(tmp_path / name)
        assert (tmp_path / name).read_bytes().startswith(signature)
    unknown = cli("grid-plot", output, "-o", tmp_path / "x.png", "--derived", "z_nothing")
    assert unknown.returncode == 1 and "holds no derived quantity z_nothing" in unknown.stderr
    # by default the colour shows one varied parameter and the horizontal
    # axis the other, whichever colours
    for color, against in ((None, "F_H"), ("F_H", "omega_b"), ("omega_b", "F_H")):
        figure = grid_figure(result, color=color)
        curves, scatter, colorbar = figure.axes
        assert (scatter.get_xlabel(), colorbar.get_ylabel()) == (against, color or "omega_b")


def _read_all(descriptor):
    chunks = []
    while True:
        try:
            chunk = os.read(descriptor, 65536)
        except OSError:  # the terminal closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(descriptor)
    return b"".join(chunks).decode(errors="replace")


def test_a_grid_records_the_ratio_given_and_runs_its_constant(tmp_path, kelvarn_program):
    text = "[vary]\nalpha_ratio = [0.99, 1.01]\n" + COARSE + "m_e_ratio = 1.02\n"
    result = kelvarn.grid(write_definition(tmp_path, text), tmp_path / "grid.h5", progress=False)
    assert list(result.params["alpha_ratio"]) == [0.99, 1.01]
    assert list(result.params["m_e_ratio"]) == [1.02, 1.02]
    single = kelvarn.run(
        e=4.80320427e-10 * 1.01**0.5,
        m_e=9.10938215e-28 * 1.02,
        z_end=200,
        D_ln_1_plus_z=1e-2,
        engine="library",
    )
    np.testing.assert_array_equal(result.rows("x_e", [1])[0], single.x_e)
    assert result.history(1).z_star == single.z_star


def test_a_grid_with_a_value_no_run_can_take_runs_no_point(tmp_path, counted):
    text = "[vary]\nH0 = [67, 68, -1]\n" + COARSE
    with pytest.raises(kelvarn.GridDefinitionError, match="point 2: H0 = -1 is refused"):
        kelvarn.grid(
            write_definition(tmp_path, text), tmp_path / "grid.h5", progress=False, engine="program"
        )
    assert not (tmp_path / "grid.h5").exists() and not runs(counted)
