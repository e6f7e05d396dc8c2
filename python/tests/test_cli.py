import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import kelvarn
from conftest import log_grid, write_run

PACKAGE_PARENT = str(Path(kelvarn.__file__).resolve().parents[1])


def kelvarn_cli(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=PACKAGE_PARENT)
    return subprocess.run([sys.executable, "-m", "kelvarn", *map(str, args)], cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)


@pytest.fixture
def tables(tmp_path):
    z = log_grid(8000, 200)
    x_e = 1.16 / (1 + np.exp(-(z - 1100) / 80)) + 4e-4
    return write_run(tmp_path / "tables", z, x_e)


def test_summary_prints_the_derived_quantities_aligned(tables):
    done = kelvarn_cli("summary", tables)
    assert done.returncode == 0, done.stderr
    history = kelvarn.History.load(tables)
    rows = [line for line in done.stdout.splitlines()[2:]]
    assert [row.split()[0] for row in rows] == ["quantity", "z_star", "z_rec", "z_half", "x_e_freeze"]
    for row in rows[1:]:
        name, value = row.split()[:2]
        assert float(value) == pytest.approx(getattr(history, name), rel=1e-5)
    value_ends = {re.match(r"\S+\s+\S+", row).end() for row in rows}
    assert len(value_ends) == 1


def test_plot_writes_a_png(tables, tmp_path):
    done = kelvarn_cli("plot", tables, "-o", "history.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with open(tmp_path / "history.png", "rb") as picture:
        assert picture.read(8) == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("command", ["summary", "plot"])
def test_directory_without_tables_is_reported_without_a_traceback(tmp_path, command):
    done = kelvarn_cli(command, tmp_path, cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr.startswith("kelvarn: ") and "el.dat" in done.stderr
    assert "Traceback" not in done.stderr
    assert not (tmp_path / "history.png").exists()
