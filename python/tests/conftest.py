import math
import os
import shutil
import zlib
from pathlib import Path

import numpy as np
import pytest

import kelvarn
import kelvarn._core  # the compiled library: its absence fails the tests, not skips them

REPOSITORY = Path(__file__).resolve().parents[2]
EXAMPLE = REPOSITORY / "examples" / "planck2018"
BACKGROUND_TOOL = REPOSITORY / "build" / "tests" / "tools" / "background_values"

# Textbook values, independent of the program's constants.
SIGMA_T = 6.652458558e-25  # Thomson cross-section, cm^2 (CODATA 2006)
RHO_CRIT_100 = 1.87847e-29  # critical density for H0 = 100 km/s/Mpc, g cm^-3
M_H = 1.6735328e-24  # hydrogen atom mass, g
C = 2.99792458e10  # cm s^-1
H_100 = 3.2407792e-18  # 100 km/s/Mpc in s^-1

# A matter-only universe with H0 = 100 km/s/Mpc: H(z) = H_100 (1+z)^1.5.
MATTER_ONLY = {
    "H0": 100,
    "omega_m": 1,
    "omega_lambda": 0,
    "nu_number": 3,
    "omega_b": 0.05,
    "X_M": 0.75,
    "T0": 1e-6,
}
MATTER_ONLY_N0_H = 0.75 * 0.05 * RHO_CRIT_100 / M_H  # cm^-3


def pytest_configure(config):
    # The tables the tests write by hand have no manifest, as those of a
    # kelvarn before manifests; the tests of that warning catch it themselves.
    config.addinivalue_line("filterwarnings", "ignore::kelvarn.history.NoManifestWarning")


def manifest_text(version, inputs, tables, options=()):
    """The text of a run's manifest as the program writes it: `inputs` and
    `tables` are [(name, bytes)], `options` [(name, value)]."""
    lines = ["kelvarn manifest 1", "version %s" % version]
    lines += ["input %s %d %08x" % (name, len(data), zlib.crc32(data)) for name, data in inputs]
    lines += ["table %s %d %08x" % (name, len(data), zlib.crc32(data)) for name, data in tables]
    lines += ["option %s %s" % option for option in options]
    return "\n".join(lines + ["end"]) + "\n"


def write_manifest(directory, options=()):
    """Writes the manifest of the run in `directory` as the program does:
    its parameter files (in reading order) and its tables, as they are now."""
    directory = Path(directory)
    inputs = [
        (name, (directory / name).read_bytes())
        for name in kelvarn.parameters.PARAMETER_FILES
        if (directory / name).exists()
    ]
    tables = [(path.name, path.read_bytes()) for path in sorted(directory.glob("*.dat"))]
    (directory / "kelvarn.manifest").write_text(
        manifest_text(kelvarn.__version__, inputs, tables, options)
    )
    return directory


def log_grid(z_high, z_low, step=1e-3):
    """Redshifts falling in equal steps of ln(1+z), as kelvarn marches."""
    return np.expm1(np.arange(np.log1p(z_high), np.log1p(z_low) - step / 2, -step))


def march_redshifts(z_begin, z_end, step, every=1):
    """The redshifts of the table lines of a run, step by step as the
    program's march goes: ln(1+z) from one step below z_begin, lowered by
    repeated addition while >= ln(z_end + 1), a line every `every` steps."""
    redshifts, level, j = [], math.log(1 + z_begin) + -step, 0
    while level >= math.log(z_end + 1):
        if j % every == 0:
            redshifts.append(math.exp(level) - 1)
        level, j = level + -step, j + 1
    return np.array(redshifts)


def write_run(directory, z, x_e, species=None, cosmology=MATTER_ONLY, redshifts=None, T_m=None):
    """Writes the tables as kelvarn does ("%-20.8g" columns), the example's
    "fund.in" and a "cosm_p.in" holding `cosmology`; with `redshifts`
    (name -> value) also a "redshifts.in"; with `T_m` also "T_matter.dat".
    Returns the directory.

    `species` defaults to hydrogen recombining at z = 1300 with helium neutral.
    """
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    if species is None:
        ionized = 0.92 / (1 + np.exp(-(z - 1300) / 50))
        species = {
            "HydI": 0.92 - ionized,
            "HydII": ionized,
            "HeI": np.full_like(z, 0.08),
            "HeII": np.zeros_like(z),
            "HeIII": np.zeros_like(z),
        }
    tables = dict(species, el=x_e)
    if T_m is not None:
        tables["T_matter"] = T_m
    for name, values in tables.items():
        with open(directory / (name + ".dat"), "w") as table:
            for row in zip(z, values):
                table.write("%-20.8g%-20.8g\n" % row)
    shutil.copy(EXAMPLE / "fund.in", directory / "fund.in")
    _write_entries(directory / "cosm_p.in", cosmology)
    if redshifts is not None:
        _write_entries(directory / "redshifts.in", redshifts)
    return directory


def _write_entries(path, entries):
    path.write_text("".join("%s = %r\n" % entry for entry in entries.items()))


def example_run(directory, **redshifts):
    """A plausible history on the grid of the example's march, its tables
    and all five parameter files of the example (with `redshifts` in place
    of its redshifts.in entries) in `directory`."""
    values = dict(kelvarn.parameters.parameter_values({}), **redshifts)
    z = march_redshifts(
        values["z_begin"], values["z_end"], values["D_ln_1_plus_z"], values["number_of_info_points"]
    )
    x_e = 1.08 / (1 + np.exp(-(z - 1200) / 80)) + 2e-4
    write_run(directory, z, x_e, T_m=2.7255 * (1 + z))
    kelvarn.parameters.write_parameter_files(directory, values)
    return Path(directory)


@pytest.fixture(scope="session")
def kelvarn_program():
    """Path of the built kelvarn program; a skip without one, a failure in CI."""
    try:
        return kelvarn.find_binary()
    except kelvarn.RunError as missing:
        _missing("the kelvarn program is not built yet (%s)" % missing)


@pytest.fixture(scope="session")
def background_tool():
    """Path of the test tool that prints the program's background."""
    if not os.access(BACKGROUND_TOOL, os.X_OK):
        _missing("%s is not built yet (cmake -DKELVARN_TESTS=ON)" % BACKGROUND_TOOL)
    return BACKGROUND_TOOL


def _missing(reason):
    if os.environ.get("CI"):
        pytest.fail("CI runs the real programs, but: %s" % reason)
    pytest.skip(reason)
