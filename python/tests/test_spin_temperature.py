"""The 21-cm signal of the dark ages: the rate coefficients against the
tabulated ones they fit, the limits of the coupling, and the trough."""

import numpy as np
import pytest

import kelvarn
from conftest import EXAMPLE, H_100, log_grid
from kelvarn import spin_temperature as st

# Node values of the published tables checked at a few temperatures each
# (the three tables, cm^3 s^-1): a transposed digit or a shifted column
# would show here.
PUBLISHED = [
    (st.kappa_HH, 30, 3.67e-11),
    (st.kappa_HH, 300, 2.09e-10),
    (st.kappa_eH, 100, 2.26e-9),
    (st.kappa_eH, 10000, 8.37e-9),
    (st.kappa_pH, 10, 3.69e-10),
    (st.kappa_pH, 1000, 7.05e-10),
]
# exp(log(kappa)) returns a node's value to a few units of the last bit
ROUND_TRIP = 1e-14
# The magnetic-dipole rate with mu_B, to the four digits of A_10.
A_10_DIGITS = 2e-4


@pytest.mark.parametrize(
    "rate, T, kappa", PUBLISHED, ids=["%s %g K" % (r.__name__, T) for r, T, _ in PUBLISHED]
)
def test_rates_are_the_published_tables_at_their_nodes(rate, T, kappa):
    assert rate(T) == pytest.approx(kappa, rel=ROUND_TRIP)


@pytest.mark.parametrize(
    "rate, table",
    [(st.kappa_HH, st.HH_TABLE), (st.kappa_eH, st.EH_TABLE), (st.kappa_pH, st.PH_TABLE)],
)
def test_rates_are_log_log_between_the_nodes_and_held_outside(rate, table):
    T, kappa = table[:, 0], table[:, 1]
    # halfway in ln T, the geometric mean of the two nodes
    np.testing.assert_allclose(
        rate(np.sqrt(T[:-1] * T[1:])), np.sqrt(kappa[:-1] * kappa[1:]), rtol=ROUND_TRIP
    )
    # held at the ends: the sub-kelvin gas of the present without sources, and
    # the hot gas before recombination
    np.testing.assert_allclose(rate([1e-3, 0.5]), kappa[0], rtol=ROUND_TRIP)
    np.testing.assert_allclose(rate([T[-1] * 2, 1e6]), kappa[-1], rtol=ROUND_TRIP)
    assert np.all(np.diff(T) > 0)


def test_hyperfine_decay_rate_is_the_magnetic_dipole_rate():
    mu_B = 9.2740100783e-21  # erg G^-1 (CODATA 2018)
    h = 2 * np.pi * st.HBAR
    rate = 64 * np.pi**4 * st.NU_21**3 * mu_B**2 / (3 * h * st.C**3)
    assert st.A_10 == pytest.approx(rate, rel=A_10_DIGITS)


def test_spin_temperature_lies_between_radiation_and_gas():
    T_gamma, T_k = 100.0, 40.0
    assert st.spin_temperature(T_k, T_gamma, 0.0) == T_gamma  # no coupling
    assert st.spin_temperature(T_k, T_gamma, 1e12) == pytest.approx(T_k, rel=1e-10)
    coupled = st.spin_temperature(T_k, T_gamma, np.array([0.1, 1, 10]))
    assert np.all((coupled < T_gamma) & (coupled > T_k)) and np.all(np.diff(coupled) < 0)
    # at T_s = T_gamma the line is invisible
    assert st.brightness_temperature(100.0, T_gamma, T_gamma, 1.0, 1e-15) == 0


# The usual estimate of the signal in matter domination, optically thin
# (Furlanetto, Oh & Briggs 2006, eq. 2):
#   27 x_HI (1 - T_gamma/T_s) (Omega_b h^2 / 0.023) ((0.15 / Omega_m h^2) (1+z)/10)^0.5 mK;
# at z = 30 radiation adds 1 % to H and the line's optical depth (0.03)
# takes 1.5 % off, besides the estimate's rounded 27 mK.
ESTIMATE_AT_30 = 0.04


def test_brightness_temperature_against_the_usual_estimate():
    background = kelvarn.Background.from_directory(EXAMPLE)
    z = 30.0
    T_gamma = background.radiation_temperature(z)
    T_s = 0.5 * T_gamma
    signal = st.brightness_temperature(
        z, T_s, T_gamma, background.hydrogen_density(z), background.hubble_rate(z)
    )
    h2 = (background.H0 / H_100) ** 2
    estimate = (
        27
        * (1 - T_gamma / T_s)
        * (background.omega_b * h2 / 0.023)
        * np.sqrt(0.15 / (background.omega_m * h2) * (1 + z) / 10)
    )
    assert signal == pytest.approx(estimate, rel=ESTIMATE_AT_30)


def test_trough_is_the_refined_minimum_and_nan_off_the_table():
    z = log_grid(1000, 1)
    signal = -40 * np.exp(-(np.log((1 + z) / 88) ** 2) / 0.5)  # a trough at z = 87
    depth, z_trough = st.trough(z, signal)
    assert depth == pytest.approx(-40, rel=1e-6) and z_trough == pytest.approx(87, abs=1e-3)
    above = z > 200
    assert np.isnan(st.trough(z[above], signal[above])).all()  # the table ends above it
    assert np.isnan(st.trough(z, -signal)).all()  # no absorption


# The Planck 2018 trough in the accurate setting with the published rates
# interpolated log-log and A_10 = 2.869e-15 s^-1: -39.436 mK at z = 86.290
# (the fits with A_10 = 2.85e-15 gave -39.297 mK at z = 86.923).  Either
# engine gives it: the program's 8-digit tables move it by less than 1e-4 mK
# and 1e-3 in z; the tolerances are a tenth of the change of any one rate
# (replacing the H-H table by the old fit moves it by 0.02 mK and 0.8 in z).
TROUGH_DEPTH = 0.002  # mK
TROUGH_Z = 0.02


def test_the_default_history_has_the_planck_2018_trough(kelvarn_program):
    history = kelvarn.run()
    # down to the present: the last step of the march at or above z_end = 1e-3
    assert history.setting == "accurate" and 1e-3 <= history.z.min() < 1e-3 + 1e-3
    depth, z = history.dark_ages_trough
    assert depth == pytest.approx(-39.436, abs=TROUGH_DEPTH)
    assert z == pytest.approx(86.290, abs=TROUGH_Z)
    assert history.delta_T_b.min() == pytest.approx(depth, rel=1e-3)
    T_r = history.background.radiation_temperature(history.z)
    assert np.all((history.T_spin <= T_r) & (history.T_spin >= history.T_m))
    without = kelvarn.History(
        history.z, history.x_e, vars(history), history.background, options=history.options
    )
    assert without.T_spin is None and np.isnan(without.dark_ages_trough).all()
    assert history.ascending().dark_ages_trough == (depth, z)


def test_signal_of_the_quasi_static_temperature_is_refused(kelvarn_program, tmp_path):
    coarse = {"z_end": 20, "D_ln_1_plus_z": 1e-2}
    standard = kelvarn.run(accurate=False, workdir=tmp_path, **coarse)
    for history in (standard, kelvarn.History.load(tmp_path)):
        for name in ("T_spin", "delta_T_b", "dark_ages_trough"):
            with pytest.raises(
                kelvarn.QuasiStaticTemperatureError,
                match=r"%s needs the matter temperature integrated.*"
                r"quasi-static.*matter_temperature=\"integrated\"" % name,
            ):
                getattr(history, name)
    # the three-level atom with the integrated T_m has it
    mixed = kelvarn.run(accurate=False, matter_temperature="integrated", **coarse)
    assert mixed.setting == "hydrogen = three_level, matter_temperature = integrated"
    assert np.isfinite(mixed.delta_T_b).all()
