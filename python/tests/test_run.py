"""kelvarn.run against a stand-in program: a shell script in place of kelvarn.

The stand-in copies tables of the example's standard run, so the runs here
are in the standard setting (accurate=False): what is tested is the front
around the program, whatever the physics."""

import fcntl
import os
import tempfile
import threading
import time
import warnings
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import kelvarn
from conftest import EXAMPLE, H_100, example_run, write_manifest
from kelvarn.parameters import PARAMETER_FILES, read_parameter_file


@pytest.fixture
def canned(tmp_path):
    """Makes the tables of a finished run with the example's parameters and
    `redshifts` in place of its redshifts.in entries, for the stand-in to copy."""

    def make(**redshifts):
        return example_run(tmp_path / "canned", **redshifts)

    return make


@pytest.fixture
def stand_in(tmp_path, monkeypatch):
    """Makes an executable shell script from `body`, points KELVARN_BIN at it."""

    def make(body, name="stand-in"):
        script = tmp_path / "bin" / name
        script.parent.mkdir(exist_ok=True)
        script.write_text("#!/bin/sh\n" + body + "\n")
        script.chmod(0o755)
        monkeypatch.setenv("KELVARN_BIN", str(script))
        return script

    return make


def _read_as_the_program(directory):
    """{name: value} of the five parameter files, read positionally."""
    values = {}
    for filename in PARAMETER_FILES:
        values.update(read_parameter_file(os.path.join(directory, filename)))
    return values


def test_run_writes_the_example_parameter_set_with_overrides(tmp_path, canned, stand_in):
    overrides = {"H0": 70, "nu_number": 4, "z_end": 1, "number_of_info_points": 10}
    stand_in("cp %s/*.dat ." % canned(z_end=1, number_of_info_points=10))
    history = kelvarn.run(accurate=False, workdir=tmp_path / "run", **overrides)
    assert _read_as_the_program(tmp_path / "run") == dict(
        _read_as_the_program(EXAMPLE), **overrides
    )
    assert history.background.H0 == pytest.approx(0.7 * H_100, rel=1e-6)


def test_run_takes_the_values_of_a_directory_of_parameter_files(tmp_path, canned, stand_in):
    base = tmp_path / "base"
    base.mkdir()
    kelvarn.parameters.write_parameter_files(
        base, kelvarn.parameters.parameter_values({"z_end": 1000, "omega_b": 0.05})
    )
    stand_in("cp %s/*.dat ." % canned(z_end=1000))
    kelvarn.run(accurate=False, workdir=tmp_path / "run", base=base, T0=2.7)
    written = _read_as_the_program(tmp_path / "run")
    assert (written["z_end"], written["omega_b"], written["T0"]) == (1000, 0.05, 2.7)
    os.remove(base / "fund.in")
    with pytest.raises(FileNotFoundError, match="fund.in"):
        kelvarn.run(accurate=False, base=base)


def test_camb_names_are_converted_exactly(tmp_path, canned, stand_in):
    stand_in("cp %s/*.dat ." % canned())
    kelvarn.run(accurate=False, workdir=tmp_path / "run", ombh2=0.02237, omch2=0.1200, H0=67.36)
    written = _read_as_the_program(tmp_path / "run")
    h = Fraction(67.36) / 100
    # each the double nearest to the exact value of its formula
    assert written["H0"] == 67.36
    assert written["omega_b"] == float(Fraction(0.02237) / h**2)
    omega_m = Fraction(0.02237) / h**2 + Fraction(0.1200) / h**2
    assert written["omega_m"] == float(omega_m)
    assert written["omega_lambda"] == float(1 - omega_m)
    # the example's omega_b written as CAMB's ombh2 comes back unchanged
    values = kelvarn.parameters.parameter_values({"ombh2": 0.0493 * 0.6736**2})
    assert values["omega_b"] == pytest.approx(0.0493, rel=1e-15)
    assert values["omega_lambda"] == 0.6847  # omega_lambda stays without omch2


@pytest.mark.parametrize(
    "params, error, message",
    [
        ({"omega_b": 0.05, "ombh2": 0.022}, TypeError, "omega_b or ombh2, not both"),
        ({"omega_m": 0.3, "omch2": 0.12}, TypeError, "omega_m or omch2, not both"),
        ({"H0": 0, "ombh2": 0.022}, ValueError, "H0 = 0"),
        ({"omch2": float("nan")}, ValueError, "omch2 = nan gives omega_m = nan is refused"),
    ],
)
def test_camb_names_that_cannot_be_converted(stand_in, tmp_path, params, error, message):
    stand_in("touch %s/ran" % tmp_path)
    with pytest.raises(error, match=message):
        kelvarn.run(accurate=False, **params)
    assert not (tmp_path / "ran").exists()


@pytest.mark.parametrize("exit_status, raised", [(0, None), (1, kelvarn.ParameterError)])
def test_run_in_a_temporary_directory_leaves_nothing(
    tmp_path, canned, stand_in, monkeypatch, exit_status, raised
):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "tmp"))
    os.mkdir(tempfile.tempdir)
    stand_in(
        "ls > %s/seen; cp %s/*.dat .; [ %d = 0 ] || echo 'F_H should be positive and "
        "double'; exit %d" % (tmp_path, canned(), exit_status, exit_status)
    )
    if raised:
        with pytest.raises(raised):
            kelvarn.run(accurate=False, engine="program")
    else:
        kelvarn.run(accurate=False, engine="program")
    assert (tmp_path / "seen").read_text().split() == [
        "cosm_p.in",
        "fine_effects.in",
        "fudge_factors.in",
        "fund.in",
        "redshifts.in",
    ]
    assert os.listdir(tempfile.tempdir) == []


@pytest.mark.parametrize(
    "message, category",
    [
        ("convergence norm not reached at z = 7960.0948", kelvarn.ConvergenceWarning),
        ("error of creation of Hyd_Rad_Overheat.dat", kelvarn.ProgramWarning),
    ],
)
def test_messages_of_a_successful_run_reach_the_caller(canned, stand_in, message, category):
    stand_in("cp %s/*.dat .; printf '%%-56s\\n' '%s'" % (canned(), message))
    with pytest.warns(category) as caught:
        history = kelvarn.run(accurate=False, engine="program")
    assert [(type(w.message), str(w.message)) for w in caught] == [(category, message)]
    assert caught[0].filename == __file__  # reported where run() was called
    assert history.messages == (message,)


@pytest.mark.parametrize(
    "body, raised, expected, status",
    [
        (
            "printf 'Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double.'; exit 1",
            kelvarn.ParameterError,
            "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double.",
            1,
        ),
        (
            "echo 'abundances are not finite at z = 1234.5'; exit 1",
            kelvarn.ParameterError,
            "abundances are not finite at z = 1234.5",
            1,
        ),
        (
            "echo 'half way'; exit 3",
            kelvarn.RunError,
            "exited with status 3; it printed:\nhalf way",
            3,
        ),
        (
            "echo 'going down'; kill -9 $$",
            kelvarn.RunError,
            "killed by signal 9; it printed:\ngoing down",
            -9,
        ),
        ("echo 'done, I think'", kelvarn.RunError, "no readable tables", 0),
        (
            "exit 1",
            kelvarn.RunError,
            "exited with status 1 and printed nothing: is it the kelvarn program?",
            1,
        ),
    ],
    ids=["rejected", "not-finite", "other-status", "signal", "no-tables", "not-the-program"],
)
def test_program_failures_raise_with_what_it_printed(stand_in, body, raised, expected, status):
    stand_in(body)
    with pytest.raises(raised) as failure:
        kelvarn.run(accurate=False, engine="program")
    if raised is kelvarn.ParameterError:
        assert str(failure.value) == expected
    else:
        assert expected in str(failure.value)
    printed = body.split("'")[1] if "'" in body else ""
    assert (failure.value.status, failure.value.output) == (status, printed)


def test_a_program_that_never_ends_is_stopped_after_the_timeout(tmp_path, stand_in):
    stand_in("echo started; echo $$ > %s/pid; exec sleep 600" % tmp_path)
    with pytest.raises(
        kelvarn.RunError, match="did not finish within 0.5 s and was stopped; it printed:\nstarted"
    ) as stopped:
        kelvarn.run(accurate=False, engine="program", timeout=0.5)
    assert stopped.value.status is None and stopped.value.output == "started"
    pid = int((tmp_path / "pid").read_text())
    assert not os.path.exists("/proc/%d" % pid)  # ended and reaped


def test_the_output_of_a_program_that_floods_it_is_kept_bounded(stand_in):
    stand_in(
        "echo first; yes 'kelvarn kelvarn kelvarn' | head -c 20000000; echo; echo last; exit 3"
    )
    with pytest.raises(kelvarn.RunError) as failure:
        kelvarn.run(accurate=False, engine="program")
    output = failure.value.output
    assert output.startswith("first\n") and output.endswith("\nlast")
    assert "bytes of output left out ...]" in output
    assert len(output) < 2 * kelvarn._runner.OUTPUT_KEPT + 100


def test_tables_of_an_incomplete_run_are_not_passed_off_as_a_history(canned, stand_in):
    # e.g. tables left by an earlier run with another range
    stand_in("cp %s/*.dat ." % canned(z_end=1000))
    with pytest.raises(kelvarn.RunError, match="el.dat has 2078 lines .* gives 3684 lines"):
        kelvarn.run(accurate=False, engine="program")


@pytest.mark.parametrize(
    "params, named",
    [
        ({"omega_c": 0.26}, "omega_c"),
        ({"nu_number": 3.5}, "nu_number"),
        ({"number_of_info_points": True}, "number_of_info_points"),
        ({"z_end": True}, "z_end"),
        ({"H0": "70"}, "H0"),
        ({"H0": "abc"}, "H0"),
        ({"omega_b": [0.05]}, "omega_b"),
        ({"T0": np.bool_(True)}, "T0"),
        ({"T0": np.array([2.7])}, "T0"),
        ({"nu_number": float("inf")}, "nu_number"),
    ],
)
def test_bad_values_are_refused_before_the_program_runs(tmp_path, stand_in, params, named):
    stand_in("touch %s/ran" % tmp_path)
    with pytest.raises(TypeError, match=named):
        kelvarn.run(accurate=False, **params)
    assert not (tmp_path / "ran").exists()


def test_numpy_numbers_are_numbers(tmp_path, canned, stand_in):
    stand_in("cp %s/*.dat ." % canned())
    kelvarn.run(
        accurate=False,
        workdir=tmp_path / "run",
        T0=np.float32(2.75),
        nu_number=np.int64(4),
        X_M=np.float64(0.75),
    )
    written = _read_as_the_program(tmp_path / "run")
    assert (written["T0"], written["nu_number"], written["X_M"]) == (
        float(np.float32(2.75)),
        4,
        0.75,
    )


def test_a_relative_KELVARN_BIN_is_taken_from_where_it_was_set(
    tmp_path, canned, stand_in, monkeypatch
):
    script = stand_in("cp %s/*.dat ." % canned())
    monkeypatch.chdir(script.parent)
    monkeypatch.setenv("KELVARN_BIN", "./" + script.name)
    assert kelvarn.find_binary() == str(script)
    kelvarn.run(accurate=False, engine="program")  # the program runs in a directory of its own


@pytest.mark.parametrize(
    "environment, build_tree, installed, on_path, found",
    [
        ("env", "build", "installed", "path", "env"),
        (None, "build", "installed", "path", "build"),
        (None, None, "installed", "path", "installed"),
        (None, None, None, "path", "path"),
        (None, None, None, None, None),
        ("not-executable", "build", "installed", "path", None),
    ],
)
def test_program_is_found_through_environment_then_build_tree_then_installed_then_path(
    tmp_path, stand_in, monkeypatch, environment, build_tree, installed, on_path, found
):
    programs = {
        "env": stand_in("", "env"),
        "build": stand_in("", "build"),
        "installed": stand_in("", "installed"),
        "path": stand_in("", "kelvarn"),
        "not-executable": tmp_path / "bin" / "not-executable",
    }
    programs["not-executable"].write_text("")
    monkeypatch.delenv("KELVARN_BIN")
    if environment:
        monkeypatch.setenv("KELVARN_BIN", str(programs[environment]))
    monkeypatch.setattr(
        kelvarn._runner,
        "BUILD_TREE_BINARY",
        programs["build"] if build_tree else tmp_path / "no-build",
    )
    monkeypatch.setattr(
        kelvarn._runner,
        "INSTALLED_BINARY",
        programs["installed"] if installed else tmp_path / "no-install",
    )
    monkeypatch.setenv("PATH", str(tmp_path / "bin") if on_path else str(tmp_path / "empty"))
    if found:
        assert kelvarn.find_binary() == str(programs[found])
    else:
        with pytest.raises(kelvarn.RunError, match="KELVARN_BIN" if environment else "pip install"):
            kelvarn.find_binary()


# ---------------------------------------------------------------------------
# kelvarn.run into a directory: one run's files, or the earlier ones untouched


def _snapshot(directory):
    """The names and bytes of the files of `directory`, and its own mtime."""
    directory = Path(directory)
    return (
        {path.name: path.read_bytes() for path in sorted(directory.iterdir())},
        directory.stat().st_mtime_ns,
    )


@pytest.fixture
def earlier(tmp_path):
    """A run directory holding the files of an earlier run, its manifest and
    its overheating table."""
    directory = example_run(tmp_path / "work", z_end=1000)
    (directory / "Hyd_Rad_Overheat.dat").write_text("1 2\n")
    return write_manifest(directory)


@pytest.mark.parametrize(
    "body, raised",
    [
        ("echo 'F_H should be positive and double'; exit 1", kelvarn.ParameterError),
        ("echo 'half way'; exit 3", kelvarn.RunError),
        ("touch el.dat; echo done", kelvarn.RunError),
    ],
)
def test_a_run_that_fails_leaves_the_directory_as_it_was(earlier, stand_in, body, raised):
    before = _snapshot(earlier)
    stand_in(body)
    with pytest.raises(raised):
        kelvarn.run(accurate=False, workdir=earlier, H0=70)
    assert _snapshot(earlier) == before


def test_a_run_locked_out_by_the_program_touches_nothing(earlier, stand_in, tmp_path):
    before = _snapshot(earlier)
    stand_in("touch %s/ran" % tmp_path)
    holder = os.open(earlier, os.O_RDONLY | os.O_DIRECTORY)  # as the program holds it
    try:
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with pytest.raises(kelvarn.DirectoryBusy, match="another run is using this directory"):
            kelvarn.run(accurate=False, workdir=earlier, H0=70)
    finally:
        os.close(holder)
    assert _snapshot(earlier) == before and not (tmp_path / "ran").exists()
    assert not issubclass(kelvarn.DirectoryBusy, kelvarn.ParameterError)


def test_two_runs_into_one_directory_each_keep_their_own_cosmology(
    earlier, canned, stand_in, tmp_path
):
    started, release = tmp_path / "started", tmp_path / "release"
    # (the wait ends after a minute, so that a second run let in cannot hang the test)
    stand_in(
        "cp %s/*.dat .; touch %s; i=0; while [ ! -e %s ] && [ $i -lt 6000 ]; do "
        "sleep 0.01; i=$((i + 1)); done" % (canned(z_end=1000), started, release)
    )
    first = {}
    thread = threading.Thread(
        target=lambda: first.update(
            history=kelvarn.run(accurate=False, workdir=earlier, H0=71, z_end=1000)
        )
    )
    thread.start()
    try:
        deadline = time.monotonic() + 60
        while not started.exists():
            assert thread.is_alive() and time.monotonic() < deadline
            time.sleep(0.01)
        with pytest.raises(kelvarn.DirectoryBusy):
            kelvarn.run(accurate=False, workdir=earlier, H0=65, z_end=1000)
    finally:
        release.touch()
        thread.join()
    assert first["history"].parameters["H0"] == 71
    assert read_parameter_file(earlier / "cosm_p.in")["H0"] == 71
    assert kelvarn.History.load(earlier).r_star == first["history"].r_star


def test_a_run_puts_its_own_files_in_place_of_the_earlier_ones(earlier, stand_in, tmp_path):
    canned = write_manifest(example_run(tmp_path / "canned", z_end=1.0))
    stand_in("cp %s/*.dat %s/kelvarn.manifest ." % (canned, canned))
    (tmp_path / "mine").write_text("mine\n")
    (earlier / "el.dat.partial").symlink_to(tmp_path / "mine")  # replaced, not followed
    history = kelvarn.run(accurate=False, workdir=earlier, z_end=1)
    assert (tmp_path / "mine").read_text() == "mine\n"
    assert sorted(os.listdir(earlier)) == sorted(os.listdir(canned))  # no overheating table
    for name in os.listdir(canned):
        assert (earlier / name).read_bytes() == (canned / name).read_bytes(), name
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        again = kelvarn.History.load(earlier)
    np.testing.assert_array_equal(again.x_e, history.x_e)


def test_a_run_stopped_while_it_puts_its_files_in_place_is_refused_by_load(
    earlier, stand_in, tmp_path, monkeypatch
):
    canned = write_manifest(example_run(tmp_path / "canned", z_end=1.0))
    stand_in("cp %s/*.dat %s/kelvarn.manifest ." % (canned, canned))
    renames = []

    def stopped_after_two(source, target):
        if len(renames) == 2:
            raise KeyboardInterrupt
        renames.append(os.path.basename(target))
        os.rename(source, target)

    monkeypatch.setattr(kelvarn._runner.os, "replace", stopped_after_two)
    with pytest.raises(KeyboardInterrupt):
        kelvarn.run(accurate=False, workdir=earlier, z_end=1)
    assert renames == ["kelvarn.manifest", "HeI.dat"]  # the manifest goes first
    monkeypatch.undo()
    with pytest.raises(kelvarn.ManifestError) as refused:
        kelvarn.History.load(earlier)
    assert "HeI.dat" not in refused.value.files and "el.dat" in refused.value.files
