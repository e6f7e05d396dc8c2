"""The expansion and the Thomson scattering rate of a kelvarn run.

Built from the constants of "fund.in" and the cosmology of "cosm_p.in" with
the same formulas and literals as the program, so that the optical depth is
integrated over the background the abundances were computed in.
"""

import os
import warnings
from dataclasses import dataclass

import numpy as np

from .parameters import DEFAULTS, PARAMETER_FILES, read_parameter_file

PI = 3.14159265359            # the program's value of pi
KM_PER_MPC = 3.2407765e-20    # km Mpc^-1: H0 [km s^-1 Mpc^-1] -> [s^-1]


@dataclass(frozen=True)
class Background:
    """Present-day densities and the expansion rate, CGS units."""

    H0: float                 # s^-1
    omega_m: float
    omega_lambda: float
    omega_radiation: float    # photons plus relativistic neutrinos
    omega_k: float
    N0_H: float               # hydrogen nuclei per cm^3 today
    sigma_T: float            # Thomson cross-section, cm^2
    c: float                  # cm s^-1

    @classmethod
    def from_constants(cls, fund, cosm):
        """From the entries of "fund.in" and "cosm_p.in" (name -> value)."""
        G, hbar, c = fund["G"], fund["h"], fund["c"]
        m_e, e, kB = fund["m_e"], fund["e"], fund["kB"]
        H0 = cosm["H0"] * KM_PER_MPC
        rho_crit = 3 * H0 ** 2 / (8 * PI * G)                     # g cm^-3
        N0_H = cosm["X_M"] * cosm["omega_b"] * rho_crit / (m_e + fund["m_p"])
        stefan_boltzmann = kB ** 4 * PI ** 2 / (60 * c ** 2 * hbar ** 3)
        omega_gamma = 4 * stefan_boltzmann * cosm["T0"] ** 4 / c ** 3 / rho_crit
        omega_nu = 7 * cosm["nu_number"] / 8 * (4 / 11) ** (4 / 3) * omega_gamma
        electron_radius = e ** 2 / (m_e * c ** 2)                  # cm
        return cls(
            H0=H0,
            omega_m=cosm["omega_m"],
            omega_lambda=cosm["omega_lambda"],
            omega_radiation=omega_gamma + omega_nu,
            omega_k=1 - cosm["omega_lambda"] - cosm["omega_m"] - omega_gamma - omega_nu,
            N0_H=N0_H,
            sigma_T=8 * PI / 3 * electron_radius ** 2,
            c=c,
        )

    @classmethod
    def from_directory(cls, directory):
        """From the "fund.in" and "cosm_p.in" in `directory`.

        A file that is missing there is replaced by the values of the
        Planck 2018 example set, with a warning.
        """
        return cls.from_constants(*(_constants(directory, name)
                                    for name in ("fund.in", "cosm_p.in")))

    def hubble_rate(self, z):
        """H(z) in s^-1, with curvature, Lambda, matter and radiation."""
        a = 1 + np.asarray(z, dtype=float)
        return self.H0 * np.sqrt(a ** 2 * self.omega_k + self.omega_lambda
                                 + a ** 3 * self.omega_m
                                 + a ** 4 * self.omega_radiation)

    def hydrogen_density(self, z):
        """Hydrogen nuclei per cm^3 at redshift z."""
        return self.N0_H * (1 + np.asarray(z, dtype=float)) ** 3


def _constants(directory, filename):
    path = os.path.join(directory, filename)
    if os.path.exists(path):
        return read_parameter_file(path)
    warnings.warn("no %s in %s: the optical depth uses the values of the "
                  "Planck 2018 example set" % (filename, directory))
    return {name: DEFAULTS[name] for name, _ in PARAMETER_FILES[filename]}
