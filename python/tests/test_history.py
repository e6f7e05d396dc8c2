import math

import numpy as np
import pytest

from conftest import (C, EXAMPLE, H_100, M_H, MATTER_ONLY, MATTER_ONLY_N0_H,
                      RHO_CRIT_100, SIGMA_T, log_grid, matter_only_depth_rate,
                      write_run)
from kelvarn import Background, History


def test_background_of_the_example_matches_textbook_values():
    bg = Background.from_directory(EXAMPLE)
    h = 0.6736
    # photons at T0 = 2.7255 K: Omega_gamma h^2 = 2.4728e-5; three massless
    # neutrino species add 3 (7/8) (4/11)^(4/3) of it
    neutrinos = 3 * 7 / 8 * (4 / 11) ** (4 / 3)
    omega_radiation = 2.4728e-5 * (1 + neutrinos) / h ** 2
    assert bg.omega_radiation == pytest.approx(omega_radiation, rel=1e-3)
    assert bg.N0_H == pytest.approx(0.7547 * 0.0493 * RHO_CRIT_100 * h ** 2 / M_H, rel=1e-4)
    assert bg.sigma_T == pytest.approx(SIGMA_T, rel=1e-7)
    assert bg.hubble_rate(0) == pytest.approx(h * H_100, rel=1e-6)
    # radiation domination sets in above the equality redshift, about 3400
    a = 1e4
    flat = h * H_100 * math.sqrt(0.3153 * a ** 3 + omega_radiation * a ** 4 + 0.6847)
    assert bg.hubble_rate(a - 1) == pytest.approx(flat, rel=1e-3)


def test_optical_depth_of_constant_x_e_in_matter_only_universe(tmp_path):
    # n_e = x_e n_H0 (1+z)^3 and dt = -dz / ((1+z) H0 (1+z)^1.5) give
    # tau(z) = x_e n_H0 sigma_T c / H0 * (2/3) ((1+z)^1.5 - (1+z_min)^1.5)
    z = log_grid(8000, 1)
    history = History.load(write_run(tmp_path, z, np.full_like(z, 0.3)))
    a = 1 + history.z
    expected = (0.3 * MATTER_ONLY_N0_H * SIGMA_T * C / H_100
                * 2 / 3 * (a ** 1.5 - a.min() ** 1.5))
    np.testing.assert_allclose(history.tau, expected, rtol=2e-4, atol=1e-12)


def test_derived_redshifts_of_a_synthetic_history(tmp_path):
    # x_e chosen so that tau(z) = exp((z - 1100)/60) - exp((z_min - 1100)/60)
    # in the matter-only universe
    z0, width = 1100.0, 60.0
    z = log_grid(3000, 200)
    x_e = np.exp((z - z0) / width) / width / matter_only_depth_rate(z)
    history = History.load(write_run(tmp_path, z, x_e))
    z_min = history.z.min()

    z_star = z0 + width * math.log1p(math.exp((z_min - z0) / width))
    # g = (dtau/dz) H e^-tau with H ~ (1+z)^1.5 peaks where
    # exp((z - z0)/width) = 1 + 1.5 width / (1+z)
    z_rec = z0
    for _ in range(50):
        z_rec = z0 + width * math.log1p(1.5 * width / (1 + z_rec))

    assert history.z_star == pytest.approx(z_star, abs=0.02)
    assert history.z_rec == pytest.approx(z_rec, abs=0.05)
    assert history.z_half == pytest.approx(1300, abs=0.01)
    assert history.x_e_freeze == history.x_e[-1]
    assert history.derived() == {"z_star": history.z_star, "z_rec": history.z_rec,
                                 "z_half": history.z_half,
                                 "x_e_freeze": history.x_e_freeze}


@pytest.mark.parametrize("hydrogen_ionized", [0.92, 0.0], ids=["stays-ionized", "starts-neutral"])
def test_redshifts_the_table_does_not_reach_are_nan(tmp_path, hydrogen_ionized):
    # so few electrons that tau stays far below 1 and g = n_e sigma_T c/(1+z) e^-tau
    # grows towards the table's highest redshift
    z = log_grid(3000, 200)
    species = {"HydI": np.full_like(z, 0.92 - hydrogen_ionized),
               "HydII": np.full_like(z, hydrogen_ionized),
               "HeI": np.full_like(z, 0.08), "HeII": np.zeros_like(z), "HeIII": np.zeros_like(z)}
    history = History.load(write_run(tmp_path, z, np.full_like(z, 1e-6), species))
    assert math.isnan(history.z_star)
    assert math.isnan(history.z_rec)
    assert math.isnan(history.z_half)
    assert history.x_e_freeze == pytest.approx(1e-6)


def _empty_el(directory):
    (directory / "el.dat").write_text("")


def _short_HeI(directory):
    lines = (directory / "HeI.dat").read_text().splitlines(keepends=True)
    (directory / "HeI.dat").write_text("".join(lines[:-1]))


def _third_column(directory):
    with open(directory / "HydII.dat", "a") as table:
        table.write("1.5\n")


def _no_HeIII(directory):
    (directory / "HeIII.dat").unlink()


@pytest.mark.parametrize("damage, error", [
    (_empty_el, ValueError),
    (_short_HeI, ValueError),
    (_third_column, ValueError),
    (_no_HeIII, FileNotFoundError),
])
def test_load_rejects_incomplete_tables(tmp_path, damage, error):
    z = log_grid(3000, 2000)
    write_run(tmp_path, z, np.ones_like(z))
    damage(tmp_path)
    with pytest.raises(error):
        History.load(tmp_path)


def test_missing_cosmology_falls_back_to_the_example_with_a_warning(tmp_path):
    z = log_grid(3000, 2000)
    write_run(tmp_path, z, np.ones_like(z), cosmology=MATTER_ONLY)
    (tmp_path / "cosm_p.in").unlink()
    with pytest.warns(UserWarning, match="no cosm_p.in"):
        history = History.load(tmp_path)
    assert history.background == Background.from_directory(EXAMPLE)
