"""The package as a whole: its modules, its installation."""

import ast
import os
import subprocess
import sys
import venv
import zipfile
from pathlib import Path

import pytest

import kelvarn

PACKAGE = Path(kelvarn.__file__).resolve().parent
REPOSITORY = Path(__file__).resolve().parents[2]


def _name(path):
    """The module's name within the package: "history", "grid._run", "grid"."""
    parts = path.relative_to(PACKAGE).with_suffix("").parts
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


def _imports(path):
    """The package's modules that the module at `path` imports, at any depth
    of its code (a subpackage's __init__ among them when a name is taken
    from it)."""
    name = _name(path)
    package = name.split(".") if path.name == "__init__.py" else name.split(".")[:-1]
    found = set()
    for node in ast.walk(ast.parse(path.read_text())):
        if isinstance(node, ast.ImportFrom) and node.level >= 1:
            base = package[: len(package) - (node.level - 1)]
            if node.module:
                found.add(".".join(base + [node.module]))
            else:
                found.update(".".join(base + [alias.name]) for alias in node.names)
    return {module for module in found if module} - {name}


def test_modules_import_each_other_without_cycles():
    graph = {
        _name(path): _imports(path)
        for path in PACKAGE.rglob("*.py")
        if path.name != "__init__.py" or path.parent != PACKAGE
    }
    placed = []
    while len(placed) < len(graph):
        ready = sorted(
            name for name, uses in graph.items() if name not in placed and uses <= set(placed)
        )
        assert ready, "modules that import each other: %s" % sorted(set(graph) - set(placed))
        placed += ready
    assert placed.index("plot") < placed.index("history")
    # the grids come after the runs, and their worker needs no coordinator
    assert placed.index("_runner") < placed.index("grid._worker") < placed.index("grid._run")


def test_pip_installs_the_package_with_its_module_and_program(tmp_path):
    # The wheel of the repository as pip builds it (the build directory is
    # that of make-venv.sh: only what changed is built again), installed
    # offline into a fresh environment: the package, its compiled module, the
    # program beside the interpreter, found there; its metadata complete.
    pytest.importorskip("scikit_build_core", reason="the build backend is not installed")
    pytest.importorskip("nanobind", reason="nanobind is not installed")
    source = REPOSITORY
    wheels = tmp_path / "wheels"
    subprocess.run(
        [
            sys.executable,
            "-m",
            "pip",
            "wheel",
            "--quiet",
            "--no-deps",
            "--no-build-isolation",
            "--wheel-dir",
            str(wheels),
            "--config-settings=build-dir=%s" % (source / "build" / "python-module"),
            str(source),
        ],
        check=True,
        cwd=tmp_path,
    )
    (wheel,) = wheels.glob("kelvarn-%s-*.whl" % kelvarn.__version__)
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        metadata = archive.read("kelvarn-%s.dist-info/METADATA" % kelvarn.__version__).decode()
    assert "kelvarn-%s.data/scripts/kelvarn" % kelvarn.__version__ in names
    assert [name for name in names if name.startswith("kelvarn/_core.")]
    assert {path.name for path in PACKAGE.glob("*.py")} | {"py.typed", "_core.pyi"} <= {
        name.split("/")[1] for name in names if name.startswith("kelvarn/")
    }
    for requirement in ("numpy", "matplotlib", 'h5py; extra == "grid"'):
        assert "Requires-Dist: %s" % requirement in metadata
    for field in (
        "License-Expression: BSD-3-Clause",
        "License-File: LICENSE",
        "Requires-Python: >=3.11",
        "Description-Content-Type: text/markdown",
        "Classifier: Topic :: Scientific/Engineering :: Astronomy",
    ):
        assert field + "\n" in metadata
    assert "kelvarn-%s.dist-info/licenses/LICENSE" % kelvarn.__version__ in names
    assert metadata.split("\n\n", 1)[1].startswith("# kelvarn")  # the README as description

    environment = tmp_path / "venv"
    venv.create(environment, system_site_packages=True, with_pip=True)
    python = str(environment / "bin" / "python")
    subprocess.run(
        [python, "-m", "pip", "install", "--quiet", "--no-deps", "--no-index", str(wheel)],
        check=True,
        cwd=tmp_path,
    )
    env = {
        name: value
        for name, value in os.environ.items()
        if name not in ("PYTHONPATH", "KELVARN_BIN")
    }
    env["PATH"] = "/nonexistent"
    done = subprocess.run(
        [
            python,
            "-c",
            "import kelvarn, kelvarn._core as core; print(kelvarn.__file__); "
            "print(kelvarn.find_binary()); print(core.version())",
        ],
        cwd=tmp_path,
        env=env,
        stdout=subprocess.PIPE,
        universal_newlines=True,
        check=True,
    )
    module, found, version = done.stdout.splitlines()
    assert Path(module).is_relative_to(environment)
    assert found == str(environment / "bin" / "kelvarn")
    assert version == kelvarn.__version__
    done = subprocess.run(
        [python, "-m", "kelvarn", "--version"],
        cwd=tmp_path,
        env=env,
        stdout=subprocess.PIPE,
        universal_newlines=True,
        check=True,
    )
    assert done.stdout == "kelvarn %s\n" % kelvarn.__version__
