"""The density terms of the expansion beyond the photons and the matter:
the neutrinos, massless and massive, as the program derives them
(params/cosmology.cpp), for kelvarn.background and for the parameters that
close the sum of the densities (Omega_k)."""

from __future__ import annotations

import math
from typing import TYPE_CHECKING, Mapping

import numpy as np

if TYPE_CHECKING:
    import numpy.typing as npt

PI = 3.14159265359  # the program's value of pi
KM_MP = 3.2407765e-20  # Mpc per km: H0 [km s^-1 Mpc^-1] -> [s^-1]
EV_ERG = 1.6021765e-12  # erg per eV, the program's value
# (4/11)^(1/3): the neutrinos' temperature over the photons' after e+e-
# annihilation, with instantaneous decoupling.
STANDARD_T_NU_RATIO = 0.71376585554358193


def neutrino_terms(
    cosm: Mapping[str, float], kB: float, omega_gamma: float, omega_nu_rel: float
) -> tuple[float, float, list, float]:
    """The neutrinos' terms of the program's derive_background_extensions,
    operation for operation.

    Parameters
    ----------
    cosm : dict
        The entries of cosm_p.in (nu_number, T0 and the optional N_eff,
        m_nu_1..3, T_ncdm; a missing optional one is its default).
    kB : float
        Boltzmann constant, erg K^-1.
    omega_gamma, omega_nu_rel : float
        The photons' density parameter and that of nu_number massless species.

    Returns
    -------
    (omega_nu_rel, omega_nu_species, y_nu, omega_massive)
        The massless neutrinos' density parameter, one massive species' were
        it massless, m c^2 / (k_B T_nu) of each massive species today, and
        the massive species' density parameter today.
    """
    masses = [
        m
        for m in (cosm.get("m_nu_1", 0.0), cosm.get("m_nu_2", 0.0), cosm.get("m_nu_3", 0.0))
        if m > 0
    ]
    N_eff, T_ncdm = cosm.get("N_eff", 0.0), cosm.get("T_ncdm", 0.0)
    if not (N_eff > 0 or masses):
        return omega_nu_rel, 0.0, [], 0.0
    T_ratio = T_ncdm if T_ncdm > 0 else STANDARD_T_NU_RATIO
    weight = math.pow(T_ratio / STANDARD_T_NU_RATIO, 4) if T_ncdm > 0 else 1.0
    N_eff = N_eff if N_eff > 0 else float(cosm["nu_number"])
    massless = N_eff - len(masses) * weight
    omega_nu_rel = (
        (7 * massless * 0.125) * math.pow(0.36363636363636365, 1.3333333333333333) * omega_gamma
    )
    omega_nu_species = (
        (7 * weight * 0.125) * math.pow(0.36363636363636365, 1.3333333333333333) * omega_gamma
    )
    kT_nu_eV = kB * T_ratio * cosm["T0"] / EV_ERG
    y_nu = [m / kT_nu_eV for m in masses]
    omega_massive = 0.0
    for y in y_nu:
        omega_massive += omega_nu_species * float(neutrino_density_ratio(y))
    return omega_nu_rel, omega_nu_species, y_nu, omega_massive


def neutrino_density_ratio(y: npt.ArrayLike) -> float | np.ndarray:
    """The energy density of one Fermi-Dirac neutrino species of mass m over
    that of a massless one, at y = m c^2 / (k_B T_nu).

    F(y) = int q^2 sqrt(q^2 + y^2) / (e^q + 1) dq / (7 pi^4 / 120), by the
    program's Gauss-Legendre quadrature (panels in q up to 60; the program
    interpolates a table of it to 1e-8).

    Parameters
    ----------
    y : float or array_like

    Returns
    -------
    float or numpy.ndarray
        F(y): 1 for y = 0, (180 zeta(3) / (7 pi^4)) y for y >> 1.
    """
    q, weight = _fermi_dirac_rule()
    y = np.asarray(y, dtype=float)
    values = np.sqrt(q**2 + y[..., None] ** 2) @ weight
    return values / (7 * math.pi**4 / 120)


_FERMI_DIRAC_PANELS = (0, 0.05, 0.3, 1, 2.5, 5, 10, 20, 60)
_FERMI_DIRAC_NODES = 24
_fermi_dirac = []


def _fermi_dirac_rule():
    if not _fermi_dirac:
        x, w = np.polynomial.legendre.leggauss(_FERMI_DIRAC_NODES)
        edges = np.asarray(_FERMI_DIRAC_PANELS, dtype=float)
        mid, half = (edges[1:] + edges[:-1]) / 2, (edges[1:] - edges[:-1]) / 2
        q = (mid[:, None] + half[:, None] * x).ravel()
        weight = ((half[:, None] * w).ravel()) * q * q / (np.exp(q) + 1)
        _fermi_dirac.append((q, weight))
    return _fermi_dirac[0]
