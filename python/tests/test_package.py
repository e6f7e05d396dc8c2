"""The package as a whole: its modules, its installation."""

import ast
import os
import shutil
import subprocess
import venv
from pathlib import Path

import pytest

import kelvarn

PACKAGE = Path(kelvarn.__file__).resolve().parent


def _imports(module):
    """The package's modules that `module` imports, at any depth of its code."""
    tree = ast.parse(module.read_text())
    found = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.level == 1:
            found.update([node.module] if node.module else [a.name for a in node.names])
    return found


def test_modules_import_each_other_without_cycles():
    graph = {path.stem: _imports(path) for path in PACKAGE.glob("*.py")}
    placed = []
    while len(placed) < len(graph):
        ready = sorted(name for name, uses in graph.items()
                       if name not in placed and uses <= set(placed))
        assert ready, "modules that import each other: %s" % sorted(set(graph) - set(placed))
        placed += ready
    assert placed.index("plot") < placed.index("history")


@pytest.mark.parametrize("editable", [False, True], ids=["install", "editable"])
def test_pip_installs_the_front_offline(tmp_path, editable):
    # a copy of the repository's python/ with a stand-in program in build/
    source = tmp_path / "repository" / "python"
    shutil.copytree(PACKAGE, source / "kelvarn", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(PACKAGE.parent / "pyproject.toml", source)
    program = tmp_path / "repository" / "build" / "kelvarn"
    program.parent.mkdir()
    program.write_text("#!/bin/sh\n")
    program.chmod(0o755)
    environment = tmp_path / "venv"
    venv.create(environment, system_site_packages=True, with_pip=True)
    python = str(environment / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-deps", "--no-index",
                    "--no-build-isolation", *(["-e"] if editable else []), str(source)],
                   check=True, cwd=tmp_path)
    env = {name: value for name, value in os.environ.items()
           if name not in ("PYTHONPATH", "KELVARN_BIN")}
    env["PATH"] = str(program.parent) if not editable else "/nonexistent"
    done = subprocess.run(
        [python, "-c", "import kelvarn; print(kelvarn.__file__); print(kelvarn.find_binary())"],
        cwd=tmp_path, env=env, stdout=subprocess.PIPE, universal_newlines=True, check=True)
    module, found = done.stdout.splitlines()
    installed_in = source if editable else environment
    assert Path(module).is_relative_to(installed_in)
    assert found == str(program)          # the build tree when editable, else the PATH
    done = subprocess.run([python, "-m", "kelvarn", "--version"], cwd=tmp_path, env=env,
                          stdout=subprocess.PIPE, universal_newlines=True, check=True)
    assert done.stdout == "kelvarn %s\n" % kelvarn.__version__
