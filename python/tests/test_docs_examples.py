"""The documentation's examples run as shown: every Python block of README.md
and of the pages under docs/ as a script of its own, in a directory laid out
as the repository after the set-up command (examples/, and build/planck2018
with the tables of the example run), and every TOML block read as a grid
definition.  A block whose line before says "<!-- not run: why -->" is
skipped with that reason."""

import doctest
import importlib
import os
import pkgutil
import re
import subprocess
import sys
import tomllib

import pytest

import kelvarn
from conftest import EXAMPLE, REPOSITORY

PAGES = [REPOSITORY / "README.md"] + sorted((REPOSITORY / "docs").rglob("*.md"))
# A fenced block, with the line before it (which may say "<!-- not run: why -->").
BLOCK = re.compile(r"(?P<before>[^\n]*)\n```(?P<language>\w+)\n(?P<code>.*?)\n```", re.DOTALL)


def _page_blocks(page):
    text = page.read_text()
    where = page.relative_to(REPOSITORY)
    return [
        (
            match["language"],
            match["code"],
            match["before"],
            "%s:%d" % (where, text[: match.start()].count("\n") + 2),
        )
        for match in BLOCK.finditer(text)
    ]


BLOCKS = [block for page in PAGES for block in _page_blocks(page)]


def _blocks(language):
    return [
        pytest.param(code, before, id=place)
        for found, code, before, place in BLOCKS
        if found == language
    ]


@pytest.fixture(scope="module")
def repository_copy(tmp_path_factory, kelvarn_program):
    """A working directory with examples/ and the tables of the set-up command."""
    directory = tmp_path_factory.mktemp("docs")
    os.symlink(EXAMPLE.parent, directory / "examples")
    kelvarn.run(workdir=directory / "build" / "planck2018", base=EXAMPLE, z_end=1)
    return directory


def test_the_readme_and_the_user_guide_have_examples_to_run():
    readme = [
        place
        for found, _, _, place in BLOCKS
        if found == "python" and place.startswith("README.md")
    ]
    assert readme, "README.md has lost its quick start"
    assert len(_blocks("python")) >= 5 and len(_blocks("toml")) >= 2


@pytest.mark.parametrize("code, before", _blocks("python"))
def test_python_examples_run_as_shown(repository_copy, kelvarn_program, code, before):
    if "<!-- not run" in before:
        pytest.skip(before)
    if "astropy" in code:
        pytest.importorskip("astropy")
    # The package the tests import (the source tree's, or an installed copy
    # with its compiled library), not necessarily the source tree.
    package_root = os.path.dirname(os.path.dirname(kelvarn.__file__))
    environment = dict(
        os.environ, MPLBACKEND="Agg", KELVARN_BIN=kelvarn_program, PYTHONPATH=package_root
    )
    done = subprocess.run(
        [sys.executable, "-c", code],
        cwd=repository_copy,
        env=environment,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
    )
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize("code, before", _blocks("toml"))
def test_toml_examples_are_grid_definitions(code, before):
    definition = kelvarn.GridDefinition.from_dict(tomllib.loads(code))
    assert definition.size >= 1


def test_the_shifts_of_the_varied_constants_are_those_of_the_runs(kelvarn_program):
    page = (REPOSITORY / "docs" / "user" / "varied-constants.md").read_text()
    rows = re.findall(r"^\| `(m_e_ratio|alpha_ratio) = 1\.01` \|(.*)\|$", page, re.MULTILINE)
    assert [name for name, _ in rows] == ["m_e_ratio", "alpha_ratio"]
    base = kelvarn.run(z_end=1)
    for name, cells in rows:
        shown = [cell.strip().replace("\u2212", "-") for cell in cells.split("|")]
        h = kelvarn.run(z_end=1, **{name: 1.01})
        computed = [
            "%.2f" % h.z_star,
            "%+.2f" % (h.z_star - base.z_star),
            "%.5f" % (100 * h.theta_star),
            "%+.5f" % (100 * (h.theta_star - base.theta_star)),
            "%.3f" % h.r_drag,
            "%+.3f" % (h.r_drag - base.r_drag),
        ]
        assert shown == computed, name


def test_the_signature_of_run_names_every_parameter_and_option():
    """help(kelvarn.run) and editors show the keywords the run takes."""
    import inspect

    keywords = inspect.signature(kelvarn.run).parameters
    assert all(
        parameter.kind is inspect.Parameter.KEYWORD_ONLY
        for name, parameter in keywords.items()
        if name != "params"
    )
    every = set(kelvarn.DEFAULTS) | set(kelvarn.parameters.OTHER_NAMES) | set(kelvarn.OPTIONS)
    assert every <= set(keywords), every - set(keywords)


def test_a_keyword_given_as_none_is_not_given(kelvarn_program):
    """None, the default the signature shows, leaves the value to the example set
    (as CAMB's and astropy's keywords do); it is not a number for a value."""
    assert kelvarn.run(z_end=1, omega_b=None, hydrogen=None).z_star == kelvarn.run(z_end=1).z_star


MODULES = sorted(
    module.name
    for module in pkgutil.iter_modules(kelvarn.__path__)
    if not module.name.startswith("_")
)


@pytest.mark.parametrize("module", MODULES)
def test_docstring_examples_give_what_they_show(kelvarn_program, module, monkeypatch, tmp_path):
    """The >>> examples of the docstrings, run by doctest (help() shows them)."""
    monkeypatch.setenv("KELVARN_BIN", kelvarn_program)
    monkeypatch.setenv("MPLBACKEND", "Agg")
    monkeypatch.chdir(tmp_path)
    finder, runner = (
        doctest.DocTestFinder(),
        doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE),
    )
    for test in finder.find(importlib.import_module("kelvarn." + module)):
        runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_the_stub_of_the_compiled_module_declares_what_it_has():
    """Editors read kelvarn/_core.pyi: its functions and their arguments are
    those of the module."""
    core = pytest.importorskip("kelvarn._core")
    stub = (REPOSITORY / "python" / "kelvarn" / "_core.pyi").read_text()
    declared = dict(re.findall(r"^def (\w+)\(([^)]*)\)", stub, re.MULTILINE | re.DOTALL))
    public = {name for name in dir(core) if not name.startswith("_")}
    assert set(declared) == public
    for name, arguments in declared.items():
        stub_names = re.findall(r"(\w+):", arguments)
        shown = getattr(core, name).__doc__.splitlines()[0]  # nanobind's signature line
        assert re.findall(r"(\w+):", shown.split("->")[0]) == stub_names, shown


def test_the_api_reference_lists_every_public_name():
    page = (REPOSITORY / "docs" / "api" / "python.md").read_text()
    unlisted = [name for name in kelvarn.__all__ if "kelvarn.%s\n" % name not in page]
    assert not unlisted, "add them to docs/api/python.md: %s" % ", ".join(unlisted)
