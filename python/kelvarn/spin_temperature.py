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
with the optical depth of a Hubble flow, dv/dr = H.)  The rate
coefficients of the collisional de-excitation (cm^3 s^-1):

  H-H  the fit of Kuhlen, Madau & Montgomery (2006, ApJ 637, L1) to the
       rates of Zygelman (2005, ApJ 622, 1356), for 10 K < T_k < 1000 K:
       3.1e-11 T_k^0.357 exp(-32 / T_k)
  H-e  the fit of the same authors, for T_k <= 1e4 K:
       log10 k = -9.607 + 0.5 log10 T_k exp(-(log10 T_k)^4.5 / 1800)
  H-p  3.2 times H-H, as Furlanetto & Furlanetto (2007, MNRAS 379, 130)
       find it at the temperatures of the dark ages

Their share: H-H dominates; electrons and protons (x_e ~ 2e-4) add a few
per cent near the trough.
"""

from __future__ import annotations

from typing import TYPE_CHECKING

import numpy as np

if TYPE_CHECKING:
    import numpy.typing as npt

    from .background import Background

HBAR = 1.054571817e-27        # erg s (CODATA 2018)
K_B = 1.380649e-16            # erg K^-1 (CODATA 2018)
C = 2.99792458e10             # cm s^-1
NU_21 = 1.420405751768e9      # frequency of the hyperfine line, Hz
A_10 = 2.85e-15               # its spontaneous decay rate, s^-1
T_STAR = 2 * np.pi * HBAR * NU_21 / K_B   # h nu_21 / k_B = 0.0682 K
PROTON_TO_HYDROGEN = 3.2      # k_pH / k_HH at the dark ages' temperatures


def kappa_HH(T_k: npt.ArrayLike) -> np.ndarray:
    """De-excitation rate coefficient of the hyperfine level in H-H
    collisions (fit for 10 K < T_k < 1000 K).

    Parameters
    ----------
    T_k : float or array_like
        Gas (kinetic) temperature, K.

    Returns
    -------
    numpy.ndarray
        kappa_HH, cm^3 s^-1.
    """
    T_k = np.asarray(T_k, dtype=float)
    return 3.1e-11 * T_k ** 0.357 * np.exp(-32 / T_k)


def kappa_eH(T_k: npt.ArrayLike) -> np.ndarray:
    """De-excitation rate coefficient of the hyperfine level in collisions
    with electrons (fit for T_k <= 1e4 K; below 1 K, where the gas is only
    without sources near z = 0, the fit is continued with the absolute
    value of log10 T_k in its exponential).

    Parameters
    ----------
    T_k : float or array_like
        Gas (kinetic) temperature, K.

    Returns
    -------
    numpy.ndarray
        kappa_eH, cm^3 s^-1.
    """
    log_T = np.log10(np.asarray(T_k, dtype=float))
    return 10 ** (-9.607 + 0.5 * log_T * np.exp(-np.abs(log_T) ** 4.5 / 1800))


def kappa_pH(T_k: npt.ArrayLike) -> np.ndarray:
    """De-excitation rate coefficient of the hyperfine level in collisions
    with protons, 3.2 kappa_HH.

    Parameters
    ----------
    T_k : float or array_like
        Gas (kinetic) temperature, K.

    Returns
    -------
    numpy.ndarray
        kappa_pH, cm^3 s^-1.
    """
    return PROTON_TO_HYDROGEN * kappa_HH(T_k)


def collisional_coupling(T_k: npt.ArrayLike, T_gamma: npt.ArrayLike, n_HI: npt.ArrayLike, n_e: npt.ArrayLike,
                         n_p: npt.ArrayLike) -> np.ndarray:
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
    return T_STAR / (A_10 * T_gamma) * (n_HI * kappa_HH(T_k) + n_e * kappa_eH(T_k)
                                        + n_p * kappa_pH(T_k))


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


def brightness_temperature(z: npt.ArrayLike, T_s: npt.ArrayLike, T_gamma: npt.ArrayLike, n_HI: npt.ArrayLike,
                           hubble_rate: npt.ArrayLike) -> np.ndarray:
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
    tau = 3 * C ** 3 * HBAR * A_10 * n_HI / (16 * K_B * NU_21 ** 2 * T_s * hubble_rate)
    return 1e3 * (T_s - T_gamma) * -np.expm1(-tau) / (1 + z)


def dark_ages_signal(z: npt.ArrayLike, x_e: npt.ArrayLike, T_m: npt.ArrayLike, background: Background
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
