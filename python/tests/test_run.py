"""kelvarn.run against a stand-in program: a shell script in place of kelvarn."""

import os
import tempfile
from fractions import Fraction

import numpy as np
import pytest

import kelvarn
from conftest import EXAMPLE, H_100, example_run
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
    history = kelvarn.run(workdir=tmp_path / "run", **overrides)
    assert _read_as_the_program(tmp_path / "run") == dict(_read_as_the_program(EXAMPLE),
                                                         **overrides)
    assert history.background.H0 == pytest.approx(0.7 * H_100, rel=1e-6)


def test_run_takes_the_values_of_a_directory_of_parameter_files(tmp_path, canned, stand_in):
    base = tmp_path / "base"
    base.mkdir()
    kelvarn.parameters.write_parameter_files(
        base, kelvarn.parameters.parameter_values({"z_end": 1000, "omega_b": 0.05}))
    stand_in("cp %s/*.dat ." % canned(z_end=1000))
    kelvarn.run(workdir=tmp_path / "run", base=base, T0=2.7)
    written = _read_as_the_program(tmp_path / "run")
    assert (written["z_end"], written["omega_b"], written["T0"]) == (1000, 0.05, 2.7)
    os.remove(base / "fund.in")
    with pytest.raises(FileNotFoundError, match="fund.in"):
        kelvarn.run(base=base)


def test_camb_names_are_converted_exactly(tmp_path, canned, stand_in):
    stand_in("cp %s/*.dat ." % canned())
    kelvarn.run(workdir=tmp_path / "run", ombh2=0.02237, omch2=0.1200, H0=67.36)
    written = _read_as_the_program(tmp_path / "run")
    h = Fraction(67.36) / 100
    # each the double nearest to the exact value of its formula
    assert written["H0"] == 67.36
    assert written["omega_b"] == float(Fraction(0.02237) / h ** 2)
    omega_m = Fraction(0.02237) / h ** 2 + Fraction(0.1200) / h ** 2
    assert written["omega_m"] == float(omega_m)
    assert written["omega_lambda"] == float(1 - omega_m)
    # the example's omega_b written as CAMB's ombh2 comes back unchanged
    values = kelvarn.parameters.parameter_values({"ombh2": 0.0493 * 0.6736 ** 2})
    assert values["omega_b"] == pytest.approx(0.0493, rel=1e-15)
    assert values["omega_lambda"] == 0.6847          # omega_lambda stays without omch2


@pytest.mark.parametrize("params, error, message", [
    ({"omega_b": 0.05, "ombh2": 0.022}, TypeError, "omega_b or ombh2, not both"),
    ({"omega_m": 0.3, "omch2": 0.12}, TypeError, "omega_m or omch2, not both"),
    ({"H0": 0, "ombh2": 0.022}, ValueError, "H0 = 0"),
    ({"omch2": float("nan")}, ValueError, "omch2 = nan gives omega_m = nan is refused"),
])
def test_camb_names_that_cannot_be_converted(stand_in, tmp_path, params, error, message):
    stand_in("touch %s/ran" % tmp_path)
    with pytest.raises(error, match=message):
        kelvarn.run(**params)
    assert not (tmp_path / "ran").exists()


@pytest.mark.parametrize("exit_status, raised", [(0, None), (1, kelvarn.ParameterError)])
def test_run_in_a_temporary_directory_leaves_nothing(tmp_path, canned, stand_in, monkeypatch,
                                                     exit_status, raised):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "tmp"))
    os.mkdir(tempfile.tempdir)
    stand_in("ls > %s/seen; cp %s/*.dat .; exit %d" % (tmp_path, canned(), exit_status))
    if raised:
        with pytest.raises(raised):
            kelvarn.run()
    else:
        kelvarn.run()
    assert (tmp_path / "seen").read_text().split() == [
        "cosm_p.in", "fine_effects.in", "fudge_factors.in", "fund.in", "redshifts.in"]
    assert os.listdir(tempfile.tempdir) == []


@pytest.mark.parametrize("message, category", [
    ("convergence norm not reached at z = 7960.0948", kelvarn.ConvergenceWarning),
    ("error of creation of Hyd_Rad_Overheat.dat", kelvarn.ProgramWarning),
])
def test_messages_of_a_successful_run_reach_the_caller(canned, stand_in, message, category):
    stand_in("cp %s/*.dat .; printf '%%-56s\\n' '%s'" % (canned(), message))
    with pytest.warns(category) as caught:
        history = kelvarn.run()
    assert [(type(w.message), str(w.message)) for w in caught] == [(category, message)]
    assert caught[0].filename == __file__           # reported where run() was called
    assert history.messages == (message,)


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


def test_tables_of_an_incomplete_run_are_not_passed_off_as_a_history(canned, stand_in):
    # e.g. tables left by an earlier run with another range
    stand_in("cp %s/*.dat ." % canned(z_end=1000))
    with pytest.raises(kelvarn.RunError, match="el.dat has 2078 lines .* gives 3684 lines"):
        kelvarn.run()


@pytest.mark.parametrize("params, named", [
    ({"omega_c": 0.26}, "omega_c"),
    ({"nu_number": 3.5}, "nu_number"),
    ({"number_of_info_points": True}, "number_of_info_points"),
    ({"z_end": True}, "z_end"),
    ({"H0": "70"}, "H0"),
    ({"H0": "abc"}, "H0"),
    ({"omega_b": None}, "omega_b"),
    ({"T0": np.bool_(True)}, "T0"),
    ({"T0": np.array([2.7])}, "T0"),
    ({"nu_number": float("inf")}, "nu_number"),
])
def test_bad_values_are_refused_before_the_program_runs(tmp_path, stand_in, params, named):
    stand_in("touch %s/ran" % tmp_path)
    with pytest.raises(TypeError, match=named):
        kelvarn.run(**params)
    assert not (tmp_path / "ran").exists()


def test_numpy_numbers_are_numbers(tmp_path, canned, stand_in):
    stand_in("cp %s/*.dat ." % canned())
    kelvarn.run(workdir=tmp_path / "run", T0=np.float32(2.75), nu_number=np.int64(4), X_M=np.float64(0.75))
    written = _read_as_the_program(tmp_path / "run")
    assert (written["T0"], written["nu_number"], written["X_M"]) == (float(np.float32(2.75)), 4, 0.75)


def test_a_relative_KELVARN_BIN_is_taken_from_where_it_was_set(tmp_path, canned, stand_in,
                                                                monkeypatch):
    script = stand_in("cp %s/*.dat ." % canned())
    monkeypatch.chdir(script.parent)
    monkeypatch.setenv("KELVARN_BIN", "./" + script.name)
    assert kelvarn.find_binary() == str(script)
    kelvarn.run()                     # the program runs in a directory of its own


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
