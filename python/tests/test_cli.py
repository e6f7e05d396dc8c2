import os
import re
import subprocess
import sys

import pytest

import kelvarn
from conftest import EXAMPLE, example_run, write_manifest
from gridtools import PACKAGE_PARENT


def kelvarn_cli(*args, cwd=None, env=None):
    env = dict(os.environ, PYTHONPATH=PACKAGE_PARENT, **(env or {}))
    return subprocess.run(
        [sys.executable, "-m", "kelvarn", *map(str, args)],
        cwd=cwd,
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
    )


def _stand_in(directory, body):
    """An executable shell script in place of the program; its path."""
    script = directory / "stand-in"
    script.write_text("#!/bin/sh\n%s\n" % body)
    script.chmod(0o755)
    return str(script)


@pytest.fixture
def tables(tmp_path):
    return write_manifest(example_run(tmp_path / "tables", z_end=1))


def test_summary_prints_the_derived_quantities_aligned(tables):
    done = kelvarn_cli("summary", tables)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    history = kelvarn.History.load(tables)
    title, blank, *rows = done.stdout.splitlines()
    assert title == (
        "%s: %d redshifts from 7992 down to 1.00035; standard setting" % (tables, history.z.size)
    )
    assert [row.split()[0] for row in rows] == [
        "quantity",
        "z_star",
        "z_rec",
        "z_half",
        "z_drag",
        "r_star",
        "r_drag",
        "D_M_star",
        "100theta_star",
        "x_e_freeze",
    ]
    for row in rows[1:]:
        label, value = row.split()[:2]
        name, factor = ("theta_star", 100) if label == "100theta_star" else (label, 1)
        assert float(value) == pytest.approx(factor * getattr(history, name), rel=1e-5)
    assert "Mpc" in rows[5] and "1e-08" in rows[5]
    value_ends = {re.match(r"\S+\s+\S+", row).end() for row in rows}
    assert len(value_ends) == 1


def test_summary_of_a_run_that_stops_early_warns_what_it_misses(tmp_path):
    done = kelvarn_cli("summary", write_manifest(example_run(tmp_path, z_end=200)))
    assert done.returncode == 0
    assert done.stderr == (
        "kelvarn: warning: the tables stop at z = 200.003: tau, z_star and "
        "z_drag (and with them r_star, D_M_star and theta_star) miss the "
        "scattering below it; run to z_end = 1 for them\n"
    )


@pytest.mark.parametrize(
    "name, magic",
    [
        ("history.png", b"\x89PNG\r\n\x1a\n"),
        ("history.PDF", b"%PDF"),
        ("history.svg", b"<?xml"),
    ],
)
def test_plot_format_follows_the_extension(tables, tmp_path, name, magic):
    done = kelvarn_cli("plot", tables, "-o", name, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "wrote %s\n" % name
    assert (tmp_path / name).read_bytes().startswith(magic)


@pytest.mark.parametrize("name", ["history", "history.xyz"])
def test_plot_to_a_name_without_a_format_is_refused(tables, tmp_path, name):
    done = kelvarn_cli("plot", tables, "-o", name, cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr.startswith("kelvarn: cannot tell the picture format of %s" % name)
    assert ".png, .pdf or .svg" in done.stderr
    assert os.listdir(tmp_path) == ["tables"]


@pytest.mark.parametrize("command", ["summary", "plot"])
def test_directory_without_tables_is_reported_without_a_traceback(tmp_path, command):
    done = kelvarn_cli(command, tmp_path, cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr.startswith("kelvarn: ") and "el.dat" in done.stderr
    assert "Traceback" not in done.stderr
    assert not (tmp_path / "history.png").exists()


# The command line runs the accurate setting unless told --standard; the
# summary's title says which.
@pytest.mark.parametrize(
    "setting, physics_in, title",
    [
        ((), "matter_temperature = integrated\nhydrogen = calibrated\n", "accurate setting"),
        (
            ("--accurate",),
            "matter_temperature = integrated\nhydrogen = calibrated\n",
            "accurate setting",
        ),
        (("--standard",), None, "standard setting"),
    ],
)
def test_run_runs_the_program_and_prints_the_summary(tmp_path, setting, physics_in, title):
    canned = example_run(tmp_path / "canned", z_end=1, number_of_info_points=2)
    done = kelvarn_cli(
        "run",
        "--z_end",
        "1",
        "--number_of_info_points",
        "2",
        "--ombh2",
        "0.0224",
        "-o",
        tmp_path / "run",
        *setting,
        env={"KELVARN_BIN": _stand_in(tmp_path, "cp %s/*.dat ." % canned)},
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(
        "%s: 4147 redshifts from 7992 down to 1.00235; %s\n\nquantity" % (tmp_path / "run", title)
    )
    written = kelvarn._runner.base_values(tmp_path / "run")
    assert (written["z_end"], written["number_of_info_points"]) == (1, 2)
    assert written["omega_b"] == pytest.approx(0.0224 / 0.6736**2, rel=1e-15)
    options = tmp_path / "run" / "physics.in"
    assert (options.read_text() if options.exists() else None) == physics_in


def test_run_takes_one_setting():
    done = kelvarn_cli("run", "--accurate", "--standard")
    assert done.returncode == 2
    assert "argument --standard: not allowed with argument --accurate" in done.stderr


@pytest.mark.parametrize(
    "arguments, message",
    [
        (
            ["--nu_number", "3.5"],
            "nu_number must be a whole number (kelvarn counts whole species "
            "of massless neutrinos; give N_eff for a real number), not 3.5",
        ),
        (["--omega_b", "0.05", "--ombh2", "0.02"], "give omega_b or ombh2, not both"),
        (["--z_end", "one"], "argument --z_end: invalid number value: 'one'"),
        (
            ["--omega_c"],
            "unrecognized arguments: --omega_c; --omega_c: did you mean --Omega_cdm or "
            "--omega_cdm or --omega_m?",
        ),
    ],
)
def test_run_refuses_bad_values_as_a_usage_error(tmp_path, arguments, message):
    done = kelvarn_cli(
        "run", "--engine", "program", *arguments, env={"KELVARN_BIN": "/nonexistent"}
    )
    assert done.returncode == 2
    assert done.stderr.startswith("usage: python3 -m kelvarn")
    assert done.stderr.endswith("error: %s\n" % message)


def test_run_reports_what_the_program_refuses(tmp_path):
    stand_in = _stand_in(tmp_path, "printf 'F_H should be positive and double'; exit 1")
    done = kelvarn_cli(
        "run", "--engine", "program", "--F_H", "1e300", env={"KELVARN_BIN": stand_in}
    )
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == "kelvarn: F_H should be positive and double\n"


def test_version():
    done = kelvarn_cli("--version")
    assert (done.returncode, done.stdout) == (0, "kelvarn 1.0.0\n")
    assert kelvarn.__version__ == "1.0.0"


def test_help_has_texts_of_its_own():
    done = kelvarn_cli("--help")
    assert done.returncode == 0
    for command in ("run", "summary", "plot"):
        assert re.search(r"^ +%s +\w" % command, done.stdout, re.MULTILINE), command


def test_a_reader_that_stops_early_is_no_failure(tables):
    # "summary DIR | head -1": the pipe closes after the first line.
    env = dict(os.environ, PYTHONPATH=PACKAGE_PARENT)
    reader = subprocess.Popen(
        [sys.executable, "-m", "kelvarn", "summary", str(tables)],
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    reader.stdout.readline()
    reader.stdout.close()
    stderr = reader.stderr.read().decode()
    assert reader.wait() == 0
    assert "Broken pipe" not in stderr and "Traceback" not in stderr


@pytest.mark.parametrize(
    "arguments, usage",
    [
        (["run", "--Omega_x", "0.05"], "usage: python3 -m kelvarn run [DIRECTORY]"),
        (["run", "--omega", "0.3"], "usage: python3 -m kelvarn run [DIRECTORY]"),  # no abbreviation
        (["summary", "somewhere", "--z_end", "1"], "usage: python3 -m kelvarn summary"),
        (["plot", "somewhere", "--z_end", "1"], "usage: python3 -m kelvarn plot"),
    ],
)
def test_a_wrong_option_shows_the_usage_of_its_subcommand(arguments, usage):
    done = kelvarn_cli(*arguments, env={"KELVARN_BIN": "/nonexistent"})
    assert done.returncode == 2
    assert done.stderr.startswith(usage)
    assert "error: unrecognized arguments: %s" % arguments[-2] in done.stderr


def test_run_takes_ratios_other_codes_names_and_an_astropy_cosmology(tmp_path):
    canned = example_run(tmp_path / "canned", z_end=1)
    stand_in = _stand_in(tmp_path, "cp %s/*.dat ." % canned)
    done = kelvarn_cli(
        "run",
        "--z_end",
        "1",
        "--m_e_ratio",
        "1.01",
        "--alpha_ratio",
        "0.98",
        "--Omega_b",
        "0.05",
        "-o",
        tmp_path / "ratios",
        env={"KELVARN_BIN": stand_in},
    )
    assert done.returncode == 0, done.stderr
    written = kelvarn._runner.base_values(tmp_path / "ratios")
    assert written["m_e"] == 9.10938215e-28 * 1.01
    assert written["e"] == 4.80320427e-10 * 0.98**0.5
    assert written["omega_b"] == 0.05
    pytest.importorskip("astropy")
    done = kelvarn_cli(
        "run",
        "--z_end",
        "1",
        "--cosmology",
        "Planck18",
        "-o",
        tmp_path / "p18",
        env={"KELVARN_BIN": stand_in},
    )
    assert done.returncode == 0, done.stderr
    assert kelvarn._runner.base_values(tmp_path / "p18")["H0"] == 67.66


@pytest.mark.parametrize(
    "arguments, status, message",
    [
        (["--h", "0.67"], 1, "kelvarn: h = 0.67 is refused: .* for that give H0 = 100 h"),
        (
            ["--omega_b", "0.0224"],
            1,
            "kelvarn: omega_b = 0.0224 with H0 = 67.36 looks like CLASS's",
        ),
        (["--m_e", "9e-28", "--m_e_ratio", "1.01"], 2, "error: give m_e or m_e_ratio, not both"),
        # (the names of the installed astropy, in its order, which changes between releases)
        (
            ["--cosmology", "Planck99"],
            2,
            "error: --cosmology takes one of astropy's ([A-Za-z0-9]+, )*Planck18, .*not 'Planck99'$",
        ),
    ],
)
def test_run_refuses_other_codes_habits_before_the_program(tmp_path, arguments, status, message):
    if "--cosmology" in arguments:
        pytest.importorskip("astropy")
    started = tmp_path / "started"
    done = kelvarn_cli(
        "run",
        "--engine",
        "program",
        *arguments,
        env={"KELVARN_BIN": _stand_in(tmp_path, "touch %s" % started)},
    )
    assert done.returncode == status
    assert re.search(message, done.stderr), done.stderr
    assert not started.exists()


def test_summary_of_tables_without_their_parameter_files(tables):
    (tables / "cosm_p.in").unlink()
    done = kelvarn_cli("summary", tables)
    assert done.returncode == 1 and "no cosm_p.in beside the tables" in done.stderr
    assert "--parameters DIR" in done.stderr
    done = kelvarn_cli("summary", tables, "--parameters", EXAMPLE)
    assert done.returncode == 0, done.stderr
    assert "z_star" in done.stdout
