import os
import shutil
from pathlib import Path

import numpy as np
import pytest

import kelvarn

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "planck2018"

# Textbook values, independent of the program's constants.
SIGMA_T = 6.652458558e-25     # Thomson cross-section, cm^2 (CODATA 2006)
RHO_CRIT_100 = 1.87847e-29    # critical density for H0 = 100 km/s/Mpc, g cm^-3
M_H = 1.6735328e-24           # hydrogen atom mass, g
C = 2.99792458e10             # cm s^-1
H_100 = 3.2407792e-18         # 100 km/s/Mpc in s^-1

# A matter-only universe with H0 = 100 km/s/Mpc: H(z) = H_100 (1+z)^1.5.
MATTER_ONLY = {"H0": 100, "omega_m": 1, "omega_lambda": 0, "nu_number": 3,
               "omega_b": 0.05, "X_M": 0.75, "T0": 1e-6}
MATTER_ONLY_N0_H = 0.75 * 0.05 * RHO_CRIT_100 / M_H      # cm^-3


def matter_only_depth_rate(z):
    """dtau/dz per unit x_e in the matter-only universe: n_H sigma_T c / ((1+z) H)."""
    return MATTER_ONLY_N0_H * SIGMA_T * C / H_100 * np.sqrt(1 + z)


def log_grid(z_high, z_low, step=1e-3):
    """Redshifts falling in equal steps of ln(1+z), as kelvarn marches."""
    return np.expm1(np.arange(np.log1p(z_high), np.log1p(z_low) - step / 2, -step))


def write_run(directory, z, x_e, species=None, cosmology=MATTER_ONLY):
    """Writes the six tables as kelvarn does ("%-20.8g" columns), the example's
    "fund.in" and a "cosm_p.in" holding `cosmology`; returns the directory.

    `species` defaults to hydrogen recombining at z = 1300 with helium neutral.
    """
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    if species is None:
        ionized = 0.92 / (1 + np.exp(-(z - 1300) / 50))
        species = {"HydI": 0.92 - ionized, "HydII": ionized, "HeI": np.full_like(z, 0.08),
                   "HeII": np.zeros_like(z), "HeIII": np.zeros_like(z)}
    for name, values in dict(species, el=x_e).items():
        with open(directory / (name + ".dat"), "w") as table:
            for row in zip(z, values):
                table.write("%-20.8g%-20.8g\n" % row)
    shutil.copy(EXAMPLE / "fund.in", directory / "fund.in")
    (directory / "cosm_p.in").write_text(
        "".join("%s = %r\n" % entry for entry in cosmology.items()))
    return directory


@pytest.fixture(scope="session")
def kelvarn_program():
    """Path of the built kelvarn program; a skip without one, a failure in CI."""
    try:
        return kelvarn.find_binary()
    except kelvarn.RunError as missing:
        if os.environ.get("CI"):
            pytest.fail("CI runs the real program, but: %s" % missing)
        pytest.skip("the kelvarn program is not built yet (%s)" % missing)
