"""The README's examples run as shown: every Python block as a script of
its own, in a directory laid out as the repository after the set-up
command (examples/, and build/planck2018 with the tables of the example
run), and every TOML block read as a grid definition."""

import os
import re
import subprocess
import sys
import tomllib

import pytest

import kelvarn
from conftest import EXAMPLE, REPOSITORY

README = (REPOSITORY / "README.md").read_text()
# A fenced block, with the line before it (which may say "<!-- not run: why -->").
BLOCK = re.compile(r"(?P<before>[^\n]*)\n```(?P<language>\w+)\n(?P<code>.*?)\n```", re.DOTALL)
BLOCKS = [(match["language"], match["code"], match["before"],
           README[:match.start()].count("\n") + 2) for match in BLOCK.finditer(README)]


def _blocks(language):
    return [pytest.param(code, before, id="line %d" % line)
            for found, code, before, line in BLOCKS if found == language]


@pytest.fixture(scope="module")
def repository_copy(tmp_path_factory, kelvarn_program):
    """A working directory with examples/ and the tables of the set-up command."""
    directory = tmp_path_factory.mktemp("readme")
    os.symlink(EXAMPLE.parent, directory / "examples")
    kelvarn.run(workdir=directory / "build" / "planck2018", base=EXAMPLE, z_end=1)
    return directory


def test_the_readme_has_examples_to_run():
    assert len(_blocks("python")) >= 4 and len(_blocks("toml")) >= 2


@pytest.mark.parametrize("code, before", _blocks("python"))
def test_python_examples_run_as_shown(repository_copy, kelvarn_program, code, before):
    if "<!-- not run" in before:
        pytest.skip(before)
    if "astropy" in code:
        pytest.importorskip("astropy")
    environment = dict(os.environ, MPLBACKEND="Agg", KELVARN_BIN=kelvarn_program,
                       PYTHONPATH=str(REPOSITORY / "python"))
    done = subprocess.run([sys.executable, "-c", code], cwd=repository_copy, env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize("code, before", _blocks("toml"))
def test_toml_examples_are_grid_definitions(code, before):
    definition = kelvarn.GridDefinition.from_dict(tomllib.loads(code))
    assert definition.size >= 1


def test_the_shifts_of_the_varied_constants_are_those_of_the_runs(kelvarn_program):
    rows = re.findall(r"^\| `(m_e_ratio|alpha_ratio) = 1\.01` \|(.*)\|$", README, re.MULTILINE)
    assert [name for name, _ in rows] == ["m_e_ratio", "alpha_ratio"]
    # the table was measured on the example's standard model
    base = kelvarn.run(z_end=1, accurate=False)
    for name, cells in rows:
        shown = [cell.strip().replace("\u2212", "-") for cell in cells.split("|")]
        h = kelvarn.run(z_end=1, accurate=False, **{name: 1.01})
        computed = ["%.2f" % h.z_star, "%+.2f" % (h.z_star - base.z_star),
                    "%.5f" % (100 * h.theta_star),
                    "%+.5f" % (100 * (h.theta_star - base.theta_star)),
                    "%.3f" % h.r_drag, "%+.3f" % (h.r_drag - base.r_drag)]
        assert shown == computed, name
