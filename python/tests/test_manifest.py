"""History.load against the run's manifest: the files of one run are read
together, those of another are named and refused."""

import os
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest

import kelvarn
from conftest import EXAMPLE, example_run, manifest_text, write_manifest
from kelvarn import History
from kelvarn.history import NoManifestWarning
from kelvarn import ManifestError
from kelvarn.options import option_values, write_options_file
from kelvarn.parameters import read_parameter_file

TABLES = ["el.dat", "HydI.dat", "HydII.dat", "HeI.dat", "HeII.dat", "HeIII.dat", "T_matter.dat"]


@pytest.fixture
def runs(tmp_path):
    """Two finished runs of the same range, with manifests: the example's
    cosmology (old) and one with another H0 (new)."""
    old = write_manifest(example_run(tmp_path / "old", z_end=1000))
    new = example_run(tmp_path / "new", z_end=1000)
    (new / "cosm_p.in").write_text((new / "cosm_p.in").read_text().replace("67.36", "70.02"))
    for name in TABLES:  # the tables of another history, of the same sizes
        lines = (new / name).read_text().splitlines(keepends=True)
        (new / name).write_text("".join(lines[:5] + [lines[6], lines[5]] + lines[7:]))
    return old, write_manifest(new)


def _loads_without_warning(directory):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return History.load(directory)


def test_a_run_with_its_manifest_loads_without_a_warning_and_one_without_warns(runs, tmp_path):
    old, _ = runs
    history = _loads_without_warning(old)
    assert history.parameters["H0"] == 67.36
    (old / "kelvarn.manifest").unlink()
    with pytest.warns(NoManifestWarning, match="has no kelvarn.manifest"):
        again = History.load(old)
    np.testing.assert_array_equal(again.x_e, history.x_e)


def _kill_before_the_renames(old, new):
    """A new run killed before its renames: its parameter files in place
    (written by kelvarn.run before the program started), the old tables."""
    for name in ("cosm_p.in",):
        shutil.copy(new / name, old / name)


def _kill_after_the_manifest(old, new):
    """Killed after the manifest was renamed and two of the tables."""
    for name in ("kelvarn.manifest", "cosm_p.in", "el.dat", "HydI.dat"):
        shutil.copy(new / name, old / name)


def _kill_in_the_renames(old, new):
    """The new manifest and all but two tables renamed."""
    for name in ["kelvarn.manifest", "cosm_p.in"] + TABLES[:-2]:
        shutil.copy(new / name, old / name)


def _table_missing(old, new):
    (old / "HeII.dat").unlink()


def _table_not_named(old, new):
    manifest = (old / "kelvarn.manifest").read_text()
    (old / "kelvarn.manifest").write_text(
        "".join(line + "\n" for line in manifest.splitlines() if "T_matter.dat" not in line)
    )


def _table_cut(old, new):
    with open(old / "HydII.dat", "r+b") as table:
        table.truncate(41 * 100)


@pytest.mark.parametrize(
    "mixed, files, told",
    [
        (_kill_before_the_renames, ["cosm_p.in"], "CRC-32"),
        (_kill_after_the_manifest, TABLES[2:], "CRC-32"),
        (_kill_in_the_renames, TABLES[-2:], "CRC-32"),
        (_table_missing, ["HeII.dat"], "HeII.dat: missing"),
        (_table_not_named, ["T_matter.dat"], "T_matter.dat: not named in it"),
        (_table_cut, ["HydII.dat"], "HydII.dat: 4100 bytes, the run wrote"),
    ],
    ids=[
        "parameters-of-another-run",
        "manifest-and-two-tables-new",
        "two-tables-old",
        "table-missing",
        "table-not-named",
        "table-cut",
    ],
)
def test_files_of_another_run_are_refused_by_name(runs, mixed, files, told):
    old, new = runs
    mixed(old, new)
    with pytest.raises(
        ManifestError, match="not of the run that kelvarn.manifest describes"
    ) as refused:
        History.load(old)
    assert sorted(refused.value.files) == sorted(files)
    assert told in str(refused.value)
    assert isinstance(refused.value, kelvarn.TableError)


@pytest.mark.parametrize(
    "text, told",
    [
        ("kelvarn manifest 1\nversion 1.0.0\n", "is incomplete"),
        ("kelvarn manifest 2\nend\n", "is not a kelvarn manifest"),
        ("kelvarn manifest 1\ntable el.dat 12 xyz\nend\n", "a CRC-32 in 8 lowercase hex"),
        ("kelvarn manifest 1\ntable ../el.dat 12 0000abcd\nend\n", "is not the name of a file"),
        ("kelvarn manifest 1\nend\nend\n", "'end' before the last line"),
    ],
)
def test_a_manifest_that_cannot_be_used_is_refused(runs, text, told):
    old, _ = runs
    (old / "kelvarn.manifest").write_text(text)
    with pytest.raises(ManifestError, match=told):
        History.load(old)


def test_inputs_options_and_lines_of_later_programs_are_accepted(runs):
    old, _ = runs
    write_options_file(old, option_values({"matter_temperature": "integrated"}))
    (old / "later.in").write_text("an input of a later program\n")
    inputs = [
        (name, (old / name).read_bytes())
        for name in (
            "redshifts.in",
            "fine_effects.in",
            "fund.in",
            "fudge_factors.in",
            "cosm_p.in",
            "physics.in",
            "later.in",
        )
    ]
    tables = [(name, (old / name).read_bytes()) for name in TABLES]
    text = manifest_text("1.2.0", inputs, tables, [("matter_temperature", "integrated")])
    (old / "kelvarn.manifest").write_text(text.replace("end\n", "checksum sha256 abc\nend\n"))
    assert _loads_without_warning(old).options["matter_temperature"] == "integrated"
    (old / "later.in").write_text("an input of another run\n")  # checked, though not read
    (old / "physics.in").write_text("matter_temperature = standard\n")
    with pytest.raises(ManifestError) as refused:
        History.load(old)
    assert sorted(refused.value.files) == ["later.in", "physics.in"]


def test_a_run_published_while_the_directory_is_read_is_noticed(runs, monkeypatch):
    old, new = runs
    read = History._read_directory.__func__

    def publish_meanwhile(cls, directory, *arguments):
        history = read(cls, directory, *arguments)
        for name in ["kelvarn.manifest", "cosm_p.in"] + TABLES:
            shutil.copy(new / name, old / name)
        return history

    monkeypatch.setattr(History, "_read_directory", classmethod(publish_meanwhile))
    with pytest.raises(ManifestError, match="changed while it was read"):
        History.load(old)


def test_parameter_files_are_read_only_as_far_as_their_entries(tmp_path):
    example = read_parameter_file(EXAMPLE / "cosm_p.in")
    path = tmp_path / "cosm_p.in"
    shutil.copy(EXAMPLE / "cosm_p.in", path)
    with open(path, "r+b") as f:
        f.truncate(1 << 30)  # the entries, then a gigabyte of NUL bytes
    # read in a process that cannot hold the gigabyte
    script = (
        "import resource, sys\n"
        "resource.setrlimit(resource.RLIMIT_AS, (1 << 29, 1 << 29))\n"
        "from kelvarn.parameters import read_parameter_file\n"
        "print(read_parameter_file(sys.argv[1]))\n"
    )
    read = subprocess.run(
        [sys.executable, "-c", script, str(path)],
        env=dict(os.environ, PYTHONPATH=str(EXAMPLE.parents[1] / "python")),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
    )
    assert read.returncode == 0, read.stderr
    assert read.stdout.strip() == str(example)

    path.write_bytes(b" " * (2 << 20) + (EXAMPLE / "cosm_p.in").read_bytes())
    with pytest.raises(OSError, match="larger than 1048576 bytes whose entries run past"):
        read_parameter_file(path)


def test_the_manifest_the_program_writes_is_checked(tmp_path, kelvarn_program):
    work = tmp_path / "work"
    history = kelvarn.run(workdir=work, z_begin=3000, z_end=2500, D_ln_1_plus_z=1e-2)
    assert "kelvarn.manifest" in os.listdir(work)
    np.testing.assert_array_equal(_loads_without_warning(work).x_e, history.x_e)
    cosmology = (work / "cosm_p.in").read_text()
    (work / "cosm_p.in").write_text(cosmology.replace("H0 = 67.36", "H0 = 67.37"))
    with pytest.raises(ManifestError) as refused:
        History.load(work)
    assert refused.value.files == ("cosm_p.in",)
