"""What the program, the command line and the package say when a newcomer
goes wrong: help that names every option with its unit, and refusals that
say what to do."""

import shutil
import subprocess
import warnings
from pathlib import Path

import pytest

import kelvarn
from conftest import EXAMPLE, example_run, write_manifest
from kelvarn.parameters import close_names
from test_cli import kelvarn_cli

PARAMETER_FILES = ("redshifts.in", "fine_effects.in", "fund.in", "fudge_factors.in", "cosm_p.in")


def _program(binary, directory, *arguments):
    return subprocess.run(
        [binary, *arguments],
        cwd=directory,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
    )


# ---------------------------------------------------------------------------
# The program


def test_program_help_names_every_physics_option_and_its_values(kelvarn_program, tmp_path):
    done = _program(kelvarn_program, tmp_path, "--help")
    assert done.returncode == 0
    for name, option in kelvarn.OPTIONS.items():
        line = next(
            (line for line in done.stdout.splitlines() if line.strip().startswith(name + " = ")),
            None,
        )
        assert line is not None, name
        for allowed in option.choices or ():
            assert allowed in line, (name, allowed)
        if option.choices is None:  # "name = <default> (default) | a number >= 0"
            value = line.split("=", 1)[1].split("(default)")[0]
            assert float(value) == option.default, (name, line)
        if option.unit:
            assert option.unit in done.stdout, option.unit
    assert "examples/planck2018" in done.stdout


def test_program_in_a_directory_without_parameter_files_says_where_the_examples_are(
    kelvarn_program, tmp_path
):
    done = _program(kelvarn_program, tmp_path)
    # the run's own message first, as ever; then the hint, on standard error
    assert (done.returncode, done.stdout) == (1, "error of opening file redshifts.in\n")
    assert done.stderr.startswith("kelvarn: this directory holds none of the five parameter files")
    copy = next(line.split() for line in done.stderr.splitlines() if "cp " in line)
    # the command it gives works: the files it names are the example's
    examples = copy[1][: -len("/*.in")]
    assert sorted(path.name for path in EXAMPLE.glob("*.in")) == sorted(
        path.name for path in Path(examples).glob("*.in")
    )
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(
    "damaged, text, hint",
    [
        ("redshifts.in", "", "redshifts.in holds 0 of its 5 entries"),
        ("redshifts.in", "z_begin = 8000\nz_end = 200\n", "redshifts.in holds 2 of its 5 entries"),
        ("cosm_p.in", "H0 67.36\n", "cosm_p.in holds 0 of its 7 entries"),
        ("fund.in", None, "fund.in is missing: it holds G, h, c, m_e, m_p, e, kB"),
    ],
)
def test_program_tells_which_entries_a_parameter_file_lacks(
    kelvarn_program, tmp_path, damaged, text, hint
):
    for path in EXAMPLE.glob("*.in"):
        shutil.copy(path, tmp_path)
    if text is None:
        (tmp_path / damaged).unlink()
    else:
        (tmp_path / damaged).write_text(text)
    done = _program(kelvarn_program, tmp_path)
    assert done.returncode == 1
    # the refusal the program has always printed stays as it is on standard
    # output (a line for each missing entry, the checks' own words) ...
    expected = (
        "error of opening file fund.in\n"
        if text is None
        else "file reading message: stop_signal '='is lost\n"
    )
    assert expected in done.stdout
    # ... and a line on standard error says what the file should hold,
    # with an example of it
    assert done.stderr.startswith("kelvarn: " + hint)
    assert done.stderr.endswith("/planck2018/%s\n" % damaged) and done.stderr.count("\n") == 1


def test_program_in_a_complete_directory_adds_no_hint(kelvarn_program, tmp_path):
    for path in EXAMPLE.glob("*.in"):
        shutil.copy(path, tmp_path)
    (tmp_path / "redshifts.in").write_text(
        (EXAMPLE / "redshifts.in").read_text().replace("z_end = 200", "z_end = 9000")
    )
    done = _program(kelvarn_program, tmp_path)
    assert done.returncode == 1 and "z_begin>=z_end" in done.stdout
    assert done.stderr == ""


# ---------------------------------------------------------------------------
# The command line


def test_run_help_gives_each_parameter_its_unit_and_default():
    done = kelvarn_cli("run", "--help")
    assert done.returncode == 0
    text = " ".join(done.stdout.split())  # argparse wraps the help
    for option, unit in (
        ("--H0", "[km s^-1 Mpc^-1]"),
        ("--T0", "[K]"),
        ("--G", "[cm^3 g^-1 s^-2]"),
        ("--h", "[erg s]"),
        ("--TCMB", "[K]"),
        ("--p_ann", "cm^3 s^-1 GeV^-1"),
        ("--decay_rate", "s^-1"),
    ):
        assert unit in text[text.index(option + " VALUE") :][:200], option
    assert "default 67.36" in text and "default 0.001" in text
    # every parameter has a help of its own
    for name in (*kelvarn.DEFAULTS, *kelvarn.parameters.OTHER_NAMES):
        after = text[text.index("--%s VALUE" % name) + len(name) + 9 :]
        assert not after.startswith("--"), name


@pytest.mark.parametrize(
    "command, words",
    [
        ("grid-summary", ["refused or failed", "minimum, median and maximum", "checksums"]),
        ("grid-plot", ["coloured by one varied parameter", "the horizontal axis the second"]),
    ],
)
def test_grid_commands_describe_themselves(command, words):
    done = kelvarn_cli(command, "--help")
    assert done.returncode == 0
    text = " ".join(done.stdout.split())
    for word in words:
        assert word in text, word


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["run", "--accurate", "yes"], "error: --accurate takes no value: give --accurate alone"),
        (["run", "--standard", "no"], "error: --standard takes no value: give --accurate alone"),
        # without either flag, "yes" is only a directory that is none
        (["run", "yes"], "error: yes is no directory: DIRECTORY holds the five parameter"),
        (["run", "nowhere"], "error: nowhere is no directory: DIRECTORY holds the five parameter"),
        (
            ["run", "--omegab", "0.05"],
            "error: unrecognized arguments: --omegab; --omegab: did you mean --omega_b or --Omega_b",
        ),
        (["run", "--Hydrogen", "calibrated"], "did you mean --hydrogen?"),
        (["run", "--z-end", "1"], "did you mean --z_end?"),
    ],
)
def test_run_says_what_was_meant(tmp_path, arguments, message):
    done = kelvarn_cli(*arguments, cwd=tmp_path, env={"KELVARN_BIN": "/nonexistent"})
    assert done.returncode == 2
    assert message in done.stderr, done.stderr
    assert "Traceback" not in done.stderr


# ---------------------------------------------------------------------------
# The package


@pytest.mark.parametrize(
    "name, meant",
    [
        ("omegab", ["omega_b", "Omega_b"]),
        ("Z_END", ["z_end"]),
        ("pann", ["p_ann"]),
        ("H_0", ["H0"]),
        ("t0", ["T0"]),
        ("hubble", []),
    ],
)
def test_close_names_find_what_was_meant(name, meant):
    known = (*kelvarn.DEFAULTS, *kelvarn.parameters.OTHER_NAMES, *kelvarn.OPTIONS)
    assert close_names(name, known)[: len(meant)] == meant
    if not meant:
        assert close_names(name, known) == []


def test_run_with_a_mistyped_name_suggests_the_parameter():
    with pytest.raises(
        TypeError,
        match=r"unknown kelvarn parameter\(s\) omegab \(did you mean "
        r"omega_b or Omega_b.*\?\), zend \(did you mean z_end",
    ):
        kelvarn.run(omegab=0.05, zend=1)
    with pytest.raises(TypeError, match=r"hydrogn \(did you mean hydrogen\?\)"):
        kelvarn.run(hydrogn="calibrated")
    with pytest.raises(TypeError, match=r"option\(s\) deposit \(did you mean deposition\?\)"):
        kelvarn.options.option_values({"deposit": "delayed"})


@pytest.mark.parametrize("engine", ["library", "program"])
def test_a_run_too_coarse_to_stay_finite_is_told_of_its_step(kelvarn_program, engine):
    if engine == "library":
        pytest.importorskip("kelvarn._core")
    with pytest.raises(kelvarn.ParameterError) as refused:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            # the fixed-step march, which steps at D_ln_1_plus_z (the adaptive
            # one only writes its lines there)
            kelvarn.run(D_ln_1_plus_z=0.5, engine=engine, march_tolerance=0)
    text = str(refused.value)
    assert "abundances are not finite" in text  # the run's own message, first
    assert text.splitlines()[-1].startswith("hint: the step D_ln_1_plus_z = 0.5 is too coarse")
    # a run that fails for another reason gets no such hint
    assert kelvarn._runner._step_hint(text, 1e-3) == ""
    assert kelvarn._runner._step_hint("convergence norm not reached at z = 4851", 0.5) == ""


def test_load_of_a_directory_without_tables_says_what_to_do(tmp_path):
    for path in EXAMPLE.glob("*.in"):
        shutil.copy(path, tmp_path)
    for directory in (tmp_path, tmp_path / "empty"):
        directory.mkdir(exist_ok=True)
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # no NoManifestWarning before it
            with pytest.raises(
                FileNotFoundError,
                match="holds no kelvarn tables .el.dat, HydI.dat, .*run kelvarn there first",
            ):
                kelvarn.History.load(directory)


@pytest.mark.parametrize("format", ["table", "csv"])
def test_load_of_an_exported_file_points_to_save(tmp_path, format):
    history = kelvarn.History.load(write_manifest(example_run(tmp_path / "run", z_end=200)))
    exported = tmp_path / "x_e.txt"
    history.export(exported, format=format)
    with pytest.raises(kelvarn.TableError, match="written by History.export .* History.save"):
        kelvarn.History.load(exported)
    saved = tmp_path / "history.txt"
    history.save(saved)
    assert kelvarn.History.load(saved).z.size == history.z.size
