import math

import numpy as np
import pytest

import kelvarn

from conftest import (
    C,
    EXAMPLE,
    H_100,
    MATTER_ONLY,
    MATTER_ONLY_N0_H,
    SIGMA_T,
    example_run,
    log_grid,
    write_run,
)
from kelvarn import DERIVED, Background, History, TableError
from kelvarn.background import MPC
from kelvarn.parameters import read_parameter_file


def test_optical_depth_of_constant_x_e_in_matter_only_universe(tmp_path):
    # n_e = x_e n_H0 (1+z)^3 and dt = -dz / ((1+z) H0 (1+z)^1.5) give
    # tau(z) = x_e n_H0 sigma_T c / H0 * (2/3) ((1+z)^1.5 - (1+z_min)^1.5)
    z = log_grid(8000, 1)
    history = History.load(write_run(tmp_path, z, np.full_like(z, 0.3)))
    a = 1 + history.z
    expected = 0.3 * MATTER_ONLY_N0_H * SIGMA_T * C / H_100 * 2 / 3 * (a**1.5 - a.min() ** 1.5)
    np.testing.assert_allclose(history.tau, expected, rtol=2e-4, atol=1e-12)


def _bisect(f, low, high):
    """The root of f between low and high, where f changes sign."""
    for _ in range(200):
        middle = (low + high) / 2
        low, high = (middle, high) if (f(middle) > 0) == (f(low) > 0) else (low, middle)
    return (low + high) / 2


def test_derived_redshifts_of_a_history_made_to_measure(tmp_path):
    # x_e chosen, in the run's own background, so that
    # tau(z) = exp((z - z0)/w) - exp((z_min - z0)/w): then z_star, z_drag
    # and z_rec follow from equations of one variable
    z0, w = 1100.0, 60.0
    cosmology = dict(MATTER_ONLY, T0=2.7255)  # radiation, so that R is finite
    bg = Background.from_constants(read_parameter_file(EXAMPLE / "fund.in"), cosmology)
    z = log_grid(3000, 200)
    depth_per_z = np.exp((z - z0) / w) / w
    x_e = depth_per_z * (1 + z) * bg.hubble_rate(z) / (bg.hydrogen_density(z) * bg.sigma_t * bg.c)
    history = History.load(write_run(tmp_path, z, x_e, cosmology=cosmology))
    z_min = history.z.min()
    start = math.exp((z_min - z0) / w)

    z_star = z0 + w * math.log1p(start)
    # dtau_d = dtau / R with 1/R = k (1+z): tau_d = k [(1+z-w) e^((z-z0)/w)] from z_min
    k = 4 * bg.omega_gamma / (3 * bg.omega_b)
    z_drag = _bisect(
        lambda y: k * ((1 + y - w) * math.exp((y - z0) / w) - (1 + z_min - w) * start) - 1,
        z_min,
        3000,
    )

    # (dtau/deta) e^-tau = tau'(z) H(z) e^-tau peaks where 1/w + H'/H = tau'
    def slope(y):
        log_h = np.log(bg.hubble_rate([y - 1e-3, y + 1e-3]))
        return 1 / w + (log_h[1] - log_h[0]) / 2e-3 - math.exp((y - z0) / w) / w

    z_rec = _bisect(slope, 900, 1300)

    assert history.z_star == pytest.approx(z_star, abs=1e-4)
    assert history.z_drag == pytest.approx(z_drag, abs=1e-4)
    assert history.z_rec == pytest.approx(z_rec, abs=0.01)
    assert history.z_half == pytest.approx(1300, abs=0.01)
    assert history.x_e_freeze == history.x_e[-1]
    assert history.r_star == bg.sound_horizon(history.z_star) / MPC
    assert history.theta_star == history.r_star / history.D_M_star
    assert history.derived() == {name: getattr(history, name) for name in DERIVED}


def test_visibility_is_a_probability_density_in_redshift(tmp_path):
    history = History.load(example_run(tmp_path, z_end=1))
    # g = (dtau/dz) e^-tau integrates to 1 - e^-tau(z_max) over the table
    trapezoid = getattr(np, "trapezoid", None) or np.trapz  # np.trapz before NumPy 2.0
    total = -trapezoid(history.visibility, history.z)
    assert total == pytest.approx(1 - math.exp(-history.tau.max()), rel=1e-6)
    assert history.z[np.argmax(history.visibility)] == pytest.approx(history.z_rec, abs=20)


@pytest.mark.parametrize("hydrogen_ionized", [0.92, 0.0], ids=["stays-ionized", "starts-neutral"])
def test_quantities_the_table_does_not_reach_are_nan(tmp_path, hydrogen_ionized):
    # so few electrons that tau stays far below 1 and g = n_e sigma_T c/(1+z) e^-tau
    # grows towards the table's highest redshift
    z = log_grid(3000, 200)
    species = {
        "HydI": np.full_like(z, 0.92 - hydrogen_ionized),
        "HydII": np.full_like(z, hydrogen_ionized),
        "HeI": np.full_like(z, 0.08),
        "HeII": np.zeros_like(z),
        "HeIII": np.zeros_like(z),
    }
    history = History.load(write_run(tmp_path, z, np.full_like(z, 1e-6), species))
    derived = history.derived()
    assert derived.pop("x_e_freeze") == pytest.approx(1e-6)
    assert all(math.isnan(value) for value in derived.values()), derived


def test_tables_without_their_cosmology_load_only_with_the_parameters_given(tmp_path):
    z = log_grid(3000, 2000)
    write_run(tmp_path, z, np.ones_like(z), cosmology=MATTER_ONLY)
    (tmp_path / "cosm_p.in").unlink()
    with pytest.raises(FileNotFoundError, match=r"no cosm_p.in beside the tables .* parameters="):
        History.load(tmp_path)
    matter_only = History.load(tmp_path, parameters=MATTER_ONLY)
    example = Background.from_directory(EXAMPLE)
    assert matter_only.background == Background.from_constants(kelvarn.DEFAULTS, MATTER_ONLY)
    assert matter_only.parameters["omega_m"] == 1
    for parameters in (kelvarn.DEFAULTS, EXAMPLE, str(EXAMPLE)):
        assert History.load(tmp_path, parameters=parameters).background == example
    # the fund.in beside the tables is the run's: parameters that contradict it are refused
    with pytest.raises(
        ValueError,
        match=r"disagree with the fund.in .* m_e = 9.10938215e-28 "
        r"there, 9.2004759715e-28 given",
    ):
        History.load(tmp_path, parameters={"m_e_ratio": 1.01})
    # ... but what the parameters do not state is not held against it
    (tmp_path / "fund.in").write_text(
        (tmp_path / "fund.in").read_text().replace("9.10938215e-28", "9.2e-28")
    )
    assert History.load(tmp_path, parameters={"H0": 70}).background == Background.from_constants(
        dict(kelvarn.DEFAULTS, m_e=9.2e-28), dict(kelvarn.DEFAULTS, H0=70.0)
    )
    with pytest.raises(ValueError, match=r"m_e = 9.2e-28 there, 9.10938215e-28 given"):
        History.load(tmp_path, parameters=EXAMPLE)


@pytest.mark.parametrize("name", ["history.txt", "history.npz"])
def test_save_and_load_give_back_the_same_history(tmp_path, name):
    history = History.load(example_run(tmp_path / "run", z_end=1000))
    history.messages = ("convergence norm not reached at z = 7000.1234",)
    path = tmp_path / name
    history.save(path)
    again = History.load(path)
    for attribute in ("z", "x_e", "T_m", "HydI", "HydII", "HeI", "HeII", "HeIII"):
        np.testing.assert_array_equal(getattr(again, attribute), getattr(history, attribute))
    assert again.background == history.background
    assert again.parameters == history.parameters
    assert len(again.parameters) == len(kelvarn.DEFAULTS)
    assert again.messages == history.messages
    assert again.derived() == history.derived()


def test_saved_text_describes_itself_and_numpy_reads_it(tmp_path):
    (example_run(tmp_path / "run", z_end=1000) / "T_matter.dat").unlink()
    history = History.load(tmp_path / "run")
    history.save(tmp_path / "history.txt")
    header = [
        line for line in (tmp_path / "history.txt").read_text().splitlines() if line.startswith("#")
    ]
    assert header[0] == "# kelvarn %s recombination history" % kelvarn.__version__
    assert header[1].startswith("# saved 20")
    assert all(
        any(line.startswith("#   %s = " % name) for line in header) for name in kelvarn.DEFAULTS
    )
    assert header[-1] == "# z x_e T_m HydI HydII HeI HeII HeIII"
    columns = np.loadtxt(tmp_path / "history.txt")
    np.testing.assert_array_equal(columns[:, 1], history.x_e)
    assert np.isnan(columns[:, 2]).all()
    assert History.load(tmp_path / "history.txt").T_m is None


def test_load_refuses_a_text_file_it_did_not_write(tmp_path):
    (tmp_path / "other.txt").write_text("1 2 3\n")
    with pytest.raises(TableError, match="not a history saved by kelvarn"):
        History.load(tmp_path / "other.txt")


# The tables' 8 significant digits bound how well any interpolation can
# match the function they were written from: half a unit of the 8th digit
# of z (up to 5e-5 at z = 1000) moves this x_e by up to 5e-7 of itself where
# it falls fastest.  The cubic Hermite's own error on steps of 1e-3 in
# ln(1+z) is far smaller.
TABLE_DIGITS = 1e-6


def _logistic_x_e(z):
    """The x_e that example_run writes."""
    return 1.08 / (1 + np.exp(-(z - 1200) / 80)) + 2e-4


def test_values_at_any_redshift_exact_at_the_table_in_any_order(tmp_path):
    history = History.load(example_run(tmp_path, z_end=1000))
    shuffled = np.random.default_rng(1).permutation(history.z.size)
    np.testing.assert_array_equal(history.x_e_at(history.z[shuffled]), history.x_e[shuffled])
    np.testing.assert_array_equal(history.T_m_at(history.z[::-1]), history.T_m[::-1])
    between = (history.z[1:] + history.z[:-1]) / 2
    np.testing.assert_allclose(history.x_e_at(between), _logistic_x_e(between), rtol=TABLE_DIGITS)
    np.testing.assert_allclose(history.T_m_at(between), 2.7255 * (1 + between), rtol=TABLE_DIGITS)
    value = history.x_e_at(1100)
    assert isinstance(value, float) and value == pytest.approx(
        _logistic_x_e(1100), rel=TABLE_DIGITS
    )
    # outside the table: nan, not the value at its end
    assert np.isnan(history.x_e_at([999, 9000])).all()


def test_values_at_the_tables_redshifts_whatever_the_last_bit_of_ln(tmp_path, monkeypatch):
    # NumPy 2 gives ln(1+z) of a reversed array a last bit other than the
    # table's own: the values there must still be the table's
    history = History.load(example_run(tmp_path, z_end=1000))
    history.derived()  # the table's ln(1+z), as NumPy gives it
    log1p = np.log1p
    for away in (np.inf, -np.inf):
        monkeypatch.setattr(np, "log1p", lambda z, away=away: np.nextafter(log1p(z), away))
        np.testing.assert_array_equal(history.x_e_at(history.z), history.x_e)
        np.testing.assert_array_equal(history.T_m_at(history.z[::-1]), history.T_m[::-1])


def test_ascending_arrays_are_what_numpy_interp_needs(tmp_path):
    history = History.load(example_run(tmp_path, z_end=1000))
    rising = history.ascending()
    assert np.all(np.diff(rising.z) > 0)
    for name in ("x_e", "T_m", "HydI", "HeIII"):
        np.testing.assert_array_equal(getattr(rising, name), getattr(history, name)[::-1])
    assert np.interp(1100, rising.z, rising.x_e) == pytest.approx(history.x_e_at(1100), rel=1e-5)
    assert rising.derived() == history.derived()


@pytest.mark.parametrize(
    "form, separator, header", [("table", None, "# z x_e T_m"), ("csv", ",", "z,x_e,T_m")]
)
def test_export_for_other_codes_in_increasing_redshift(tmp_path, form, separator, header):
    history = History.load(example_run(tmp_path / "run", z_end=1000))
    history.export(tmp_path / "x_e.out", format=form)
    lines = (tmp_path / "x_e.out").read_text().splitlines()
    assert header in lines[:3]
    columns = np.loadtxt(
        tmp_path / "x_e.out", delimiter=separator, skiprows=1 if form == "csv" else 0
    )
    rising = history.ascending()
    for k, name in enumerate(("z", "x_e", "T_m")):
        np.testing.assert_array_equal(columns[:, k], getattr(rising, name))


def test_export_refuses_what_it_cannot_write(tmp_path):
    history = History.load(example_run(tmp_path / "run", z_end=1000))
    with pytest.raises(ValueError, match="format must be one of table, csv, not 'hdf5'"):
        history.export(tmp_path / "x", format="hdf5")
    (tmp_path / "run" / "T_matter.dat").unlink()
    with pytest.raises(ValueError, match="no matter temperature"):
        History.load(tmp_path / "run").export(tmp_path / "x")
    assert not (tmp_path / "x").exists()


def test_a_history_describes_itself_in_a_notebook(tmp_path):
    history = History.load(example_run(tmp_path, z_end=1000))
    history.messages = ("convergence norm not reached at z = 7000 <sic>",)
    text = repr(history)
    assert text.startswith(
        "<kelvarn.History: 2078 redshifts from 7992 down to 1000.57; standard setting; "
    )
    assert "H0 = 67.36, omega_b = 0.0493" in text and "1 program message>" in text
    assert "z_star = %.6g" % history.z_star in text
    page = history._repr_html_()
    assert "z_end</td><td>1000.0" in page  # differs from the example
    assert "<td>z_star</td><td>%.6g</td>" % history.z_star in page
    assert "7000 &lt;sic&gt;" in page
    # a description never fails, not even for tables too short to integrate
    short = History(
        history.z[:2],
        history.x_e[:2],
        {name: getattr(history, name)[:2] for name in ("HydI", "HydII", "HeI", "HeII", "HeIII")},
        history.background,
    )
    assert repr(short) == (
        "<kelvarn.History: 2 redshifts from 7992 down to 7984.01; standard "
        "setting; too few lines for the derived quantities; 0 program "
        "messages>"
    )
    assert "z_star" not in short._repr_html_()
