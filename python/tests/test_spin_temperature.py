"""The 21-cm signal of the dark ages: the rate coefficients against the
tabulated ones they fit, the limits of the coupling, and the trough."""

import numpy as np
import pytest

import kelvarn
from conftest import EXAMPLE, H_100, log_grid
from kelvarn import spin_temperature as st

# kappa_10^HH of Zygelman (2005) as tabulated by Furlanetto, Oh & Briggs
# (2006, Table 2), cm^3 s^-1, at T_k in K.
ZYGELMAN_HH = {10: 2.88e-12, 20: 1.78e-11, 50: 6.86e-11, 100: 1.19e-10, 200: 1.75e-10,
               500: 2.56e-10}
# The fit of Kuhlen, Madau & Montgomery reproduces them to 4.5 % over the
# dark ages' 10-500 K (4.4 % at 500 K, 3.7 % at 50 K).
HH_FIT = 0.045


def test_hydrogen_collision_rates_follow_the_tabulated_ones():
    T = np.array(list(ZYGELMAN_HH))
    np.testing.assert_allclose(st.kappa_HH(T), list(ZYGELMAN_HH.values()), rtol=HH_FIT)
    assert np.all(st.kappa_pH(T) == 3.2 * st.kappa_HH(T))
    # electrons: rising with T, about 2.4e-9 cm^3 s^-1 at 100 K, finite
    # (and positive) down to the sub-kelvin gas of the present without sources
    electrons = st.kappa_eH(np.array([0.02, 1, 10, 100, 1000]))
    assert np.all(np.diff(electrons) > 0) and np.all(np.isfinite(electrons))
    assert electrons[3] == pytest.approx(2.40e-9, rel=1e-3)


def test_spin_temperature_lies_between_radiation_and_gas():
    T_gamma, T_k = 100.0, 40.0
    assert st.spin_temperature(T_k, T_gamma, 0.0) == T_gamma        # no coupling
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
    signal = st.brightness_temperature(z, T_s, T_gamma, background.hydrogen_density(z),
                                       background.hubble_rate(z))
    h2 = (background.H0 / H_100) ** 2
    estimate = (27 * (1 - T_gamma / T_s) * (background.omega_b * h2 / 0.023)
                * np.sqrt(0.15 / (background.omega_m * h2) * (1 + z) / 10))
    assert signal == pytest.approx(estimate, rel=ESTIMATE_AT_30)


def test_trough_is_the_refined_minimum_and_nan_off_the_table():
    z = log_grid(1000, 1)
    signal = -40 * np.exp(-np.log((1 + z) / 88) ** 2 / 0.5)   # a trough at z = 87
    depth, z_trough = st.trough(z, signal)
    assert depth == pytest.approx(-40, rel=1e-6) and z_trough == pytest.approx(87, abs=1e-3)
    above = z > 200
    assert np.isnan(st.trough(z[above], signal[above])).all()    # the table ends above it
    assert np.isnan(st.trough(z, -signal)).all()                 # no absorption


def test_history_of_an_integrated_run_has_the_signal(kelvarn_program):
    history = kelvarn.run(z_end=1, D_ln_1_plus_z=1e-2, matter_temperature="integrated")
    T_r = history.background.radiation_temperature(history.z)
    assert np.all((history.T_spin <= T_r) & (history.T_spin >= history.T_m))
    depth, z = history.dark_ages_trough
    assert history.delta_T_b.min() == pytest.approx(depth, rel=1e-3)
    assert -40 < depth < -34 and 80 < z < 90
    without = kelvarn.History(history.z, history.x_e, vars(history), history.background)
    assert without.T_spin is None and np.isnan(without.dark_ages_trough).all()
