"""kelvarn.run against a stand-in program: a shell script in place of kelvarn."""

import os
import tempfile

import numpy as np
import pytest

import kelvarn
from conftest import EXAMPLE, H_100, log_grid, write_run


@pytest.fixture
def canned(tmp_path):
    """Tables of a finished run, for the stand-in to copy."""
    z = log_grid(3000, 1000)
    return write_run(tmp_path / "canned", z, np.linspace(1.1, 0.1, z.size))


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


def _entries(path):
    """[(label, value)] of a file with one "label = value" a line."""
    return [(label.strip(), float(value))
            for label, value in (line.split("=") for line in path.read_text().splitlines())]


def test_run_writes_the_example_parameter_set_with_overrides(tmp_path, canned, stand_in):
    stand_in("cp %s/*.dat ." % canned)
    overrides = {"H0": 70, "nu_number": 4, "z_end": 1, "number_of_info_points": 10}
    history = kelvarn.run(workdir=tmp_path / "run", **overrides)

    for example in sorted(EXAMPLE.iterdir()):
        expected = [(label, float(overrides.get(label, value)))
                    for label, value in _entries(example)]
        assert _entries(tmp_path / "run" / example.name) == expected
    assert history.z == pytest.approx(kelvarn.History.load(canned).z)
    assert history.background.H0 == pytest.approx(0.7 * H_100, rel=1e-6)


@pytest.mark.parametrize("exit_status, raised", [(0, None), (1, kelvarn.ParameterError)])
def test_run_in_a_temporary_directory_leaves_nothing(tmp_path, canned, stand_in, monkeypatch,
                                                     exit_status, raised):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "tmp"))
    os.mkdir(tempfile.tempdir)
    stand_in("ls > %s/seen; cp %s/*.dat .; exit %d" % (tmp_path, canned, exit_status))
    if raised:
        with pytest.raises(raised):
            kelvarn.run()
    else:
        kelvarn.run()
    assert (tmp_path / "seen").read_text().split() == [
        "cosm_p.in", "fine_effects.in", "fudge_factors.in", "fund.in", "redshifts.in"]
    assert os.listdir(tempfile.tempdir) == []


@pytest.mark.parametrize("body, raised, expected", [
    ("printf 'Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double.'; exit 1",
     kelvarn.ParameterError, "Values H0, omega_m, omega_lambda, omega_b, X_M, T0 have to be positive and double."),
    ("echo 'abundances are not finite at z = 1234.5'; exit 1",
     kelvarn.ParameterError, "abundances are not finite at z = 1234.5"),
    ("echo 'half way'; exit 3", kelvarn.RunError, "exited with status 3; it printed:\nhalf way"),
    ("echo 'going down'; kill -9 $$", kelvarn.RunError, "killed by signal 9; it printed:\ngoing down"),
    ("echo 'done, I think'", kelvarn.RunError, "no readable tables"),
], ids=["rejected", "not-finite", "other-status", "signal", "no-tables"])
def test_program_failures_raise_with_what_it_printed(stand_in, body, raised, expected):
    stand_in(body)
    with pytest.raises(raised) as failure:
        kelvarn.run()
    if raised is kelvarn.ParameterError:
        assert str(failure.value) == expected
    else:
        assert expected in str(failure.value)


@pytest.mark.parametrize("params, named", [
    ({"omega_c": 0.26}, "omega_c"),
    ({"nu_number": 3.5}, "nu_number"),
    ({"number_of_info_points": True}, "number_of_info_points"),
])
def test_bad_keywords_are_refused_before_the_program_runs(tmp_path, stand_in, params, named):
    stand_in("touch %s/ran" % tmp_path)
    with pytest.raises(TypeError, match=named):
        kelvarn.run(**params)
    assert not (tmp_path / "ran").exists()


@pytest.mark.parametrize("environment, build_tree, on_path, found", [
    ("env", "build", "path", "env"),
    (None, "build", "path", "build"),
    (None, None, "path", "path"),
    (None, None, None, None),
    ("not-executable", "build", "path", None),
])
def test_program_is_found_through_environment_then_build_tree_then_path(
        tmp_path, stand_in, monkeypatch, environment, build_tree, on_path, found):
    programs = {"env": stand_in("", "env"),
                "build": stand_in("", "build"),
                "path": stand_in("", "kelvarn"),
                "not-executable": tmp_path / "bin" / "not-executable"}
    programs["not-executable"].write_text("")
    monkeypatch.delenv("KELVARN_BIN")
    if environment:
        monkeypatch.setenv("KELVARN_BIN", str(programs[environment]))
    monkeypatch.setattr(kelvarn.runner, "BUILD_TREE_BINARY",
                        programs["build"] if build_tree else tmp_path / "no-build")
    monkeypatch.setenv("PATH", str(tmp_path / "bin") if on_path else str(tmp_path / "empty"))
    if found:
        assert kelvarn.find_binary() == str(programs[found])
    else:
        with pytest.raises(kelvarn.RunError, match="KELVARN_BIN" if environment else "cmake"):
            kelvarn.find_binary()
