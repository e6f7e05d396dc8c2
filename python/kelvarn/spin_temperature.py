"""The 21-cm signal of the dark ages: the spin temperature of neutral
hydrogen and the global brightness temperature against the background
radiation, from a history's x_e and T_m.

Before the first sources (z >~ 30) nothing but collisions couples the spin
temperature T_s to the gas temperature T_k: there is no Lyman-alpha
coupling (Wouthuysen-Field) and no heating by sources here, so below
z ~ 30 these formulas describe a universe without stars, not ours.

    x_c = T_* / (A_10 T_gamma) (n_HI k_HH + n_e k_eH + n_p k_pH)
    1/T_s = (1/T_gamma + x_c / T_k) / (1 + x_c)
    tau = 3 c^3 hbar A_10 n_HI / (16 k_B nu_21^2 T_s H)
    delta T_b = (T_s - T_gamma) (1 - e^-tau) / (1 + z)

(Field 1958; Furlanetto, Oh & Briggs 2006, Phys. Rep. 433, 181, eqs. 1-10,
with the optical depth of a Hubble flow, dv/dr = H.)

The rate coefficients of the collisional de-excitation, kappa_10 in
cm^3 s^-1, are the published tables, interpolated linearly in
ln T_k - ln kappa (numpy.interp):

  H-H  Zygelman (2005, ApJ 622, 1356), as tabulated by Furlanetto, Oh &
       Briggs (2006, Phys. Rep. 433, 181, Table 2): 1 K <= T_k <= 1e4 K
  e-H  Furlanetto & Furlanetto (2007, MNRAS 374, 547, Table 1 there; the
       same in FOB06 Table 2): 1 K <= T_k <= 2e4 K
  p-H  Furlanetto & Furlanetto (2007, MNRAS 379, 130): their fit evaluated
       at 1 K <= T_k <= 2e4 K (between these nodes the log-log
       interpolation follows the fit to better than 1 %)

Outside a table's range the rate is held at the value of its nearest end.
No published rate lies there, and nothing of the dark ages does either:
the gas of the dark ages (z >~ 30) is at 10 - 1000 K; it is above 1e4 K
only at z >~ 3600, where x_c is so large that T_s = T_k = T_gamma whatever
kappa; it cools below 1 K only at z <~ 5 in a universe without sources,
which is not ours.  Holding the end value keeps T_s finite and smooth there
(an extrapolation of the slopes would follow no physics either).

Their share: H-H dominates; electrons and protons (x_e ~ 2e-4) add a few
per cent near the trough (protons 3 % at z = 20).
"""

from __future__ import annotations

from typing import TYPE_CHECKING

import numpy as np

__all__ = [
    "brightness_temperature",
    "collisional_coupling",
    "dark_ages_signal",
    "kappa_HH",
    "kappa_eH",
    "kappa_pH",
    "spin_temperature",
    "trough",
]

if TYPE_CHECKING:
    import numpy.typing as npt

    from .background import Background

HBAR = 1.054571817e-27  # erg s (CODATA 2018)
K_B = 1.380649e-16  # erg K^-1 (CODATA 2018)
C = 2.99792458e10  # cm s^-1
NU_21 = 1.420405751768e9  # frequency of the hyperfine line, Hz
# The spontaneous decay rate of the line, s^-1: the magnetic-dipole rate
# 64 pi^4 nu_21^3 mu_B^2 / (3 h c^3) of the spin flip with the electron's
# moment mu_B (Wild 1952, ApJ 115, 206; Field 1958), the value of the 21-cm
# literature (e.g. Pritchard & Loeb 2012, Rep. Prog. Phys. 75, 086901).
A_10 = 2.869e-15
T_STAR = 2 * np.pi * HBAR * NU_21 / K_B  # h nu_21 / k_B = 0.0682 K

# The tables: T_k (K), kappa_10 (cm^3 s^-1).
# H-H: Zygelman (2005), Table 2 of Furlanetto, Oh & Briggs (2006).
HH_TABLE = np.array(
    [
        (1, 1.38e-13),
        (2, 1.43e-13),
        (4, 2.71e-13),
        (6, 6.60e-13),
        (8, 1.47e-12),
        (10, 2.88e-12),
        (15, 9.10e-12),
        (20, 1.78e-11),
        (25, 2.73e-11),
        (30, 3.67e-11),
        (40, 5.38e-11),
        (50, 6.86e-11),
        (60, 8.14e-11),
        (70, 9.25e-11),
        (80, 1.02e-10),
        (90, 1.11e-10),
        (100, 1.19e-10),
        (200, 1.75e-10),
        (300, 2.09e-10),
        (500, 2.56e-10),
        (700, 2.91e-10),
        (1000, 3.31e-10),
        (2000, 4.27e-10),
        (3000, 4.97e-10),
        (5000, 6.03e-10),
        (7000, 6.87e-10),
        (10000, 7.87e-10),
    ]
)
# e-H: Furlanetto & Furlanetto (2007, MNRAS 374, 547).
EH_TABLE = np.array(
    [
        (1, 2.39e-10),
        (2, 3.37e-10),
        (5, 5.30e-10),
        (10, 7.46e-10),
        (20, 1.05e-9),
        (50, 1.63e-9),
        (100, 2.26e-9),
        (200, 3.11e-9),
        (500, 4.59e-9),
        (1000, 5.92e-9),
        (2000, 7.15e-9),
        (3000, 7.71e-9),
        (5000, 8.17e-9),
        (7000, 8.32e-9),
        (10000, 8.37e-9),
        (15000, 8.29e-9),
        (20000, 8.11e-9),
    ]
)
# p-H: the fit of Furlanetto & Furlanetto (2007, MNRAS 379, 130) at these T_k.
PH_TABLE = np.array(
    [
        (1, 4.00e-10),
        (2, 4.50e-10),
        (5, 4.29e-10),
        (10, 3.69e-10),
        (20, 3.18e-10),
        (50, 3.06e-10),
        (100, 3.39e-10),
        (200, 4.05e-10),
        (500, 5.47e-10),
        (1000, 7.05e-10),
        (2000, 9.17e-10),
        (5000, 1.30e-9),
        (10000, 1.70e-9),
        (20000, 2.20e-9),
    ]
)


def _interpolated(table, T_k):
    """kappa of `table` at T_k (K): linear in ln T - ln kappa between its
    nodes, held at the end values outside them."""
    log_T, log_kappa = np.log(table[:, 0]), np.log(table[:, 1])
    return np.exp(np.interp(np.log(np.asarray(T_k, dtype=float)), log_T, log_kappa))


def kappa_HH(T_k: npt.ArrayLike) -> np.ndarray:
    """De-excitation rate coefficient of the hyperfine level in H-H
    collisions (:data:`HH_TABLE`, interpolated log-log, held at its ends).

    Parameters
    ----------
    T_k : float or array_like
        Gas (kinetic) temperature, K.

    Returns
    -------
    numpy.ndarray
        kappa_HH, cm^3 s^-1.
    """
    return _interpolated(HH_TABLE, T_k)


def kappa_eH(T_k: npt.ArrayLike) -> np.ndarray:
    """De-excitation rate coefficient of the hyperfine level in collisions
    with electrons (:data:`EH_TABLE`, interpolated log-log, held at its
    ends).

    Parameters
    ----------
    T_k : float or array_like
        Gas (kinetic) temperature, K.

    Returns
    -------
    numpy.ndarray
        kappa_eH, cm^3 s^-1.
    """
    return _interpolated(EH_TABLE, T_k)


def kappa_pH(T_k: npt.ArrayLike) -> np.ndarray:
    """De-excitation rate coefficient of the hyperfine level in collisions
    with protons (:data:`PH_TABLE`, interpolated log-log, held at its ends).

    Parameters
    ----------
    T_k : float or array_like
        Gas (kinetic) temperature, K.

    Returns
    -------
    numpy.ndarray
        kappa_pH, cm^3 s^-1.
    """
    return _interpolated(PH_TABLE, T_k)


def collisional_coupling(
    T_k: npt.ArrayLike,
    T_gamma: npt.ArrayLike,
    n_HI: npt.ArrayLike,
    n_e: npt.ArrayLike,
    n_p: npt.ArrayLike,
) -> np.ndarray:
    """The collisional coupling x_c of the spin temperature to the gas.

    Parameters
    ----------
    T_k, T_gamma : float or array_like
        Gas and radiation temperatures, K.
    n_HI, n_e, n_p : float or array_like
        Densities of neutral hydrogen, electrons and protons, cm^-3.

    Returns
    -------
    numpy.ndarray
        x_c, dimensionless.
    """
    return (
        T_STAR
        / (A_10 * T_gamma)
        * (n_HI * kappa_HH(T_k) + n_e * kappa_eH(T_k) + n_p * kappa_pH(T_k))
    )


def spin_temperature(T_k: npt.ArrayLike, T_gamma: npt.ArrayLike, x_c: npt.ArrayLike) -> np.ndarray:
    """The spin temperature, weighted between T_gamma and T_k by x_c.

    Parameters
    ----------
    T_k, T_gamma : float or array_like
        Gas and radiation temperatures, K.
    x_c : float or array_like
        Collisional coupling (see :func:`collisional_coupling`).

    Returns
    -------
    numpy.ndarray
        T_s, K.
    """
    return (1 + x_c) / (1 / T_gamma + x_c / T_k)


def brightness_temperature(
    z: npt.ArrayLike,
    T_s: npt.ArrayLike,
    T_gamma: npt.ArrayLike,
    n_HI: npt.ArrayLike,
    hubble_rate: npt.ArrayLike,
) -> np.ndarray:
    """The 21-cm brightness temperature against the background radiation.

    Parameters
    ----------
    z : float or array_like
        Redshift.
    T_s, T_gamma : float or array_like
        Spin and radiation temperatures, K.
    n_HI : float or array_like
        Neutral hydrogen density, cm^-3.
    hubble_rate : float or array_like
        H(z), s^-1.

    Returns
    -------
    numpy.ndarray
        delta T_b, mK (negative: absorption).
    """
    tau = 3 * C**3 * HBAR * A_10 * n_HI / (16 * K_B * NU_21**2 * T_s * hubble_rate)
    return 1e3 * (T_s - T_gamma) * -np.expm1(-tau) / (1 + z)


def dark_ages_signal(
    z: npt.ArrayLike, x_e: npt.ArrayLike, T_m: npt.ArrayLike, background: Background
) -> tuple[np.ndarray, np.ndarray]:
    """The spin and brightness temperatures of a history.

    Helium is neutral in the dark ages: the free electrons are the protons,
    n_p = n_e = min(x_e, 1) n_H, and the rest of hydrogen is neutral.

    Parameters
    ----------
    z : array_like
        Redshifts of the history.
    x_e : array_like
        Free electrons per hydrogen nucleus.
    T_m : array_like
        Gas temperature, K.
    background : Background
        The run's expansion and densities.

    Returns
    -------
    T_s : numpy.ndarray
        Spin temperature, K.
    delta_T_b : numpy.ndarray
        Brightness temperature, mK.
    """
    z = np.asarray(z, dtype=float)
    n_H = background.hydrogen_density(z)
    n_p = np.minimum(x_e, 1) * n_H
    n_HI = n_H - n_p
    T_gamma = background.radiation_temperature(z)
    x_c = collisional_coupling(T_m, T_gamma, n_HI, x_e * n_H, n_p)
    T_s = spin_temperature(T_m, T_gamma, x_c)
    return T_s, brightness_temperature(z, T_s, T_gamma, n_HI, background.hubble_rate(z))


def trough(z: npt.ArrayLike, delta_T_b: npt.ArrayLike) -> tuple[float, float]:
    """The deepest absorption of the brightness temperature.

    The lowest tabulated value refined by the parabola through it and its
    two neighbours.

    Parameters
    ----------
    z : array_like
        Redshifts, in any order.
    delta_T_b : array_like
        Brightness temperature at `z`, mK.

    Returns
    -------
    depth : float
        mK; nan when the lowest value lies at an end of the table (the
        table does not reach the trough) or is not below 0.
    redshift : float
        Where it lies; nan with the depth.
    """
    z = np.asarray(z, dtype=float)
    signal = np.asarray(delta_T_b, dtype=float)
    rising = np.argsort(z, kind="stable")
    z, signal = z[rising], signal[rising]
    i = int(np.nanargmin(signal)) if np.isfinite(signal).any() else 0
    if i in (0, z.size - 1) or not signal[i] < 0:
        return float("nan"), float("nan")
    below, above = z[i - 1] - z[i], z[i + 1] - z[i]
    slope_below = (signal[i - 1] - signal[i]) / below
    slope_above = (signal[i + 1] - signal[i]) / above
    a = (slope_above - slope_below) / (above - below)
    b = slope_below - a * below
    u = -b / (2 * a)
    return float(signal[i] + b * u + a * u * u), float(z[i] + u)
