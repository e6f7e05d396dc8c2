"""What the package tells a user who gave it something hostile or unlucky:
every parameter set to the values a careless caller could pass, a run
directory missing a file its manifest lists or holding a huge table, a
workdir that is no directory, a grid definition that is no reasonable TOML.
Each ends in data or in an error naming what to fix, never in a traceback,
a hang or a silently wrong history."""

import math
import os
import sys
import time
import warnings

import numpy as np
import pytest

import kelvarn
from conftest import example_run, manifest_text
from gridtools import cli, write_definition

# A short march (368 steps from 8000 to 200) keeps each of the sweep's runs
# to milliseconds.
SHORT = {"D_ln_1_plus_z": 1e-2}
HOSTILE_REALS = [
    math.nan,
    math.inf,
    -math.inf,
    0.0,
    -0.0,
    5e-324,
    1e-310,
    sys.float_info.min,
    1e-300,
    -1.0,
    1e300,
    sys.float_info.max,
    -sys.float_info.max,
]
HOSTILE_INTEGERS = [-(2**31), -1, 0, 1, 2, 100000, 100001, 2**31 - 1, 2**31, 10**400]
# A run that has not finished by then is stopped: extreme but accepted values
# march long, which is no hang; the stop must come within the margin after.
SWEEP_TIMEOUT = 1.0
STOP_MARGIN = 1.0
# The march leaves a vanishing helium species slightly below zero, as the
# standard model does (He II at -1.5e-7 of the nuclei in the reference
# tables); nothing else may go below zero.
HELIUM_UNDERSHOOT = 1e-5
ACCEPTED_FAILURES = (kelvarn.ParameterError, kelvarn.RunError, ValueError, TypeError)


def _hostile_cases():
    for name, default in kelvarn.DEFAULTS.items():
        values = HOSTILE_INTEGERS if isinstance(default, int) else HOSTILE_REALS + [10**400]
        for value in values:
            yield name, value, {}
    for name in ("p_ann", "decay_rate"):  # injection needs the integrated temperature
        for value in HOSTILE_REALS + [10**400]:
            yield name, value, {"matter_temperature": "integrated"}


@pytest.mark.filterwarnings("ignore::kelvarn.ConvergenceWarning", "ignore::kelvarn.ProgramWarning")
def test_no_value_of_any_parameter_crashes_hangs_or_gives_a_history_without_numbers():
    pytest.importorskip("kelvarn._core")
    faults = []
    for name, value, extra in _hostile_cases():
        started = time.monotonic()
        try:
            history = kelvarn.run(
                engine="library", timeout=SWEEP_TIMEOUT, **{**SHORT, **extra, name: value}
            )
        except ACCEPTED_FAILURES as failure:
            if "Traceback" in str(failure) or not str(failure):
                faults.append((name, value, "a failure without a message: %r" % failure))
            # refused before the run: the message names the parameter (the run's
            # own messages say what went wrong at which z)
            if name not in str(failure) and not isinstance(
                failure, (kelvarn.ParameterError, kelvarn.RunError)
            ):
                faults.append((name, value, "%r does not name the parameter" % failure))
            history = None
        elapsed = time.monotonic() - started
        if elapsed > SWEEP_TIMEOUT + STOP_MARGIN:
            faults.append((name, value, "took %.1f s" % elapsed))
        if history is None:
            continue
        for column in ("z", "x_e", "T_m", "HydI", "HydII", "HeI", "HeII", "HeIII"):
            values = getattr(history, column)
            lowest = -HELIUM_UNDERSHOOT if column.startswith("He") else 0
            if not (np.isfinite(values).all() and (values >= lowest).all()):
                faults.append(
                    (
                        name,
                        value,
                        "a history with %s from %g to %g"
                        % (column, np.min(values), np.max(values)),
                    )
                )
    assert faults == []


def test_a_denormal_hydrogen_share_is_refused_not_returned_with_infinite_x_e():
    pytest.importorskip("kelvarn._core")
    with pytest.raises(kelvarn.ParameterError, match="abundances are not finite at z = "):
        kelvarn.run(engine="library", X_M=5e-324, **SHORT)


def test_a_timeout_stops_the_library_within_a_bound_whatever_the_step_costs():
    pytest.importorskip("kelvarn._core")
    # 1e5 levels: some hundredths of a second a step of the second pass,
    # so that 256 steps between two looks would be seconds
    timeout, margin = 0.5, 1.0
    started = time.monotonic()
    with pytest.raises(kelvarn.RunError, match="did not finish within 0.5 s"):
        kelvarn.run(
            engine="library", timeout=timeout, Number_of_levels_for_Resonant_Feedback=100000
        )
    assert time.monotonic() - started < timeout + margin


@pytest.mark.parametrize("name", ["physics.in", "cosm_p.in"])
def test_load_tells_of_a_file_the_manifest_lists_that_is_missing(tmp_path, name):
    directory = example_run(tmp_path / "run")
    (directory / "physics.in").write_text("matter_temperature = integrated\n")
    inputs = [
        (file, (directory / file).read_bytes())
        for file in (*kelvarn.parameters.PARAMETER_FILES, "physics.in")
    ]
    tables = [(path.name, path.read_bytes()) for path in sorted(directory.glob("*.dat"))]
    (directory / "kelvarn.manifest").write_text(manifest_text(kelvarn.__version__, inputs, tables))
    os.unlink(directory / name)
    if name == "physics.in":
        with pytest.raises(
            kelvarn.ManifestError, match="physics.in, which kelvarn.manifest lists, is missing"
        ):
            kelvarn.History.load(directory)
    else:
        with pytest.warns(
            kelvarn.MissingInputWarning, match="cosm_p.in, which kelvarn.manifest lists, is missing"
        ):
            kelvarn.History.load(directory, parameters=kelvarn.DEFAULTS)


def test_load_without_a_manifest_reads_no_table_beyond_a_bound(tmp_path):
    directory = example_run(tmp_path / "run", z_end=1000)
    with open(directory / "el.dat", "r+b") as table:
        table.truncate(1 << 31)  # sparse: 2 GiB of no disk
    started = time.monotonic()
    with pytest.raises(
        kelvarn.TableError,
        match="el.dat has 2147483648 bytes, but the march of the redshifts.in beside it writes",
    ):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", kelvarn.NoManifestWarning)
            kelvarn.History.load(directory)
    assert time.monotonic() - started < 5  # the table was not read
    os.unlink(directory / "redshifts.in")
    with pytest.raises(
        kelvarn.TableError,
        match="neither a kelvarn.manifest nor a redshifts.in beside it tells its size",
    ):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", kelvarn.NoManifestWarning)
            kelvarn.History.load(directory)


@pytest.mark.parametrize("kind", ["file", "dangling link", "link loop"])
def test_a_workdir_that_is_no_directory_is_named(tmp_path, kind, kelvarn_program):
    workdir = tmp_path / "work"
    if kind == "file":
        workdir.write_text("not a directory\n")
    elif kind == "dangling link":
        workdir.symlink_to(tmp_path / "nowhere")
    else:
        workdir.symlink_to(tmp_path / "work")
    with pytest.raises(
        kelvarn.RunError,
        match="workdir %s cannot be used: .*%s"
        % (
            workdir,
            {"file": "a file", "dangling link": "does not exist", "link loop": "a loop of links"}[
                kind
            ],
        ),
    ):
        kelvarn.run(workdir=workdir, **SHORT)


@pytest.mark.parametrize(
    "text, message",
    [
        ("[vary]\nH0 = " + "[" * 5000 + "]" * 5000 + "\n", "nests its tables or arrays too deeply"),
        (
            '[fixed]\nH0 = "' + "x" * 10_000_000 + '"\n[vary]\nomega_b = [0.04, 0.05]\n',
            r"\[fixed\] H0 must be a number, not 'xxxx.*\(10000002 characters\)$",
        ),
        (
            "[vary]\nH0 = { min = 60, max = inf, n = 3 }\n",
            r"H0.max = inf: min and max must be finite",
        ),
        ("[vary]\nH0 = [60, %d]\n" % 10**400, r"H0.values = 1000.*beyond the numbers a double "),
    ],
    ids=["deep", "huge-string", "infinite-max", "huge-integer"],
)
def test_a_grid_definition_a_user_got_wrong_is_named_without_a_traceback(tmp_path, text, message):
    definition = write_definition(tmp_path, text)
    told = cli("grid", definition, "-o", tmp_path / "grid.h5")
    assert told.returncode == 1
    assert "Traceback" not in told.stderr
    assert len(told.stderr) < 2000
    assert any(__import__("re").search(message, line) for line in told.stderr.splitlines()), (
        told.stderr[:2000]
    )
