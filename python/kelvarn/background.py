"""The expansion, densities and radiation of a kelvarn run.

Built from the constants of "fund.in" and the cosmology of "cosm_p.in" with
the program's own formulas, literals and order of operations, so that every
quantity derived from a history is integrated over the background its
abundances were computed in (the tests compare it with the program's
functions to 1e-14).  CGS units throughout.
"""

from __future__ import annotations

import dataclasses
import math
import os
import warnings
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, Mapping

import numpy as np

if TYPE_CHECKING:
    import numpy.typing as npt

from ._densities import KM_MP, PI, neutrino_density_ratio, neutrino_terms
from ._integrals import gauss_legendre
from .parameters import DEFAULTS, PARAMETER_FILES, read_parameter_file

__all__ = ["Background", "HE_TO_H", "MPC", "expansion_table"]

HE_TO_H = 3.9715  # helium atom mass in hydrogen atom masses
MPC = 1e5 / KM_MP  # cm in the megaparsec of KM_MP


# Step in ln(1+z) at which a callable H(z) is sampled into a table: the
# program's cubic spline then reproduces a smooth H to parts in 1e12.
EXPANSION_SAMPLING = 5e-4


def expansion_table(
    expansion: tuple[npt.ArrayLike, npt.ArrayLike] | Callable[[float], float], z_begin: float
) -> tuple[np.ndarray, np.ndarray]:
    """The table (z, H) of an expansion history given as a table or a
    callable.

    Parameters
    ----------
    expansion : (array_like, array_like) or callable
        z and H (km s^-1 Mpc^-1), or H(z) called with one redshift at a time.
    z_begin : float
        Where the run starts: a callable is sampled from z = 0 to a little
        above it, every EXPANSION_SAMPLING in ln(1+z).

    Returns
    -------
    (numpy.ndarray, numpy.ndarray)
        z and H as float64 (the program checks them).
    """
    if callable(expansion):
        x_top = math.log1p(z_begin) + 0.01
        z = np.expm1(np.linspace(0, x_top, int(math.ceil(x_top / EXPANSION_SAMPLING)) + 1))
        return z, np.array([float(expansion(float(v))) for v in z])
    try:
        z, H = expansion
    except (TypeError, ValueError):
        raise TypeError(
            "expansion must be a table (z, H) or a callable H(z), not %r" % (expansion,)
        ) from None
    return np.asarray(z, dtype=float).ravel(), np.asarray(H, dtype=float).ravel()


@dataclass(frozen=True)
class Background:
    """Present-day constants of the background; the redshift dependence is
    in the methods.

    Made from parameter-file entries by :meth:`from_constants` or
    :meth:`from_directory`; a `History` carries its run's as
    ``History.background``.  Every method takes a redshift or an array of
    them.

    Attributes
    ----------
    H0 : float
        Hubble constant, s^-1.
    omega_m : float
        Density parameter of all matter.
    omega_lambda : float
        Density parameter of the cosmological constant.
    omega_b : float
        Density parameter of baryons (Omega_b, not Omega_b h^2).
    omega_gamma : float
        Density parameter of the background radiation.
    omega_nu_rel : float
        Density parameter of the relativistic neutrinos.
    omega_k : float
        Curvature: 1 minus all the others.
    N0_H : float
        Hydrogen nuclei today, cm^-3.
    N0_e : float
        Electrons today (free and bound), cm^-3.
    N0_nuclear : float
        Nuclei (hydrogen and helium) today, cm^-3.
    T0 : float
        Radiation temperature today, K.
    sigma_t : float
        Thomson cross-section, cm^2.
    c : float
        Speed of light, cm s^-1.

    Examples
    --------
    >>> import kelvarn
    >>> b = kelvarn.Background.from_constants(
    ...     {n: kelvarn.DEFAULTS[n] for n in ("G", "h", "c", "m_e", "m_p", "e", "kB")},
    ...     {n: kelvarn.DEFAULTS[n] for n in ("H0", "omega_m", "omega_lambda",
    ...                                        "nu_number", "omega_b", "X_M", "T0")})
    >>> print("%.1f Mpc" % (b.comoving_distance(1100.0) / 3.0856775814913673e24))
    13869.8 Mpc
    """

    H0: float
    omega_m: float
    omega_lambda: float
    omega_b: float
    omega_gamma: float
    omega_nu_rel: float
    omega_k: float
    N0_H: float
    N0_e: float
    N0_nuclear: float
    T0: float
    sigma_t: float
    c: float
    # Beyond flat LambdaCDM with whole massless neutrinos (as the program's
    # derive_background_extensions makes them; the defaults are none of it).
    omega_nu_species: float = 0.0  # one massive species' density were it massless
    y_nu_1: float = 0.0  # m c^2 / (k_B T_nu) of each massive species today
    y_nu_2: float = 0.0  # (0: none)
    y_nu_3: float = 0.0
    w0: float = -1.0  # dark energy: w(a) = w0 + wa (1 - a)
    wa: float = 0.0
    # An expansion history of one's own: (ln(1+z), ln H [s^-1]) of its
    # table, () for none (see with_expansion; History.save leaves it out).
    expansion: tuple = ()

    @classmethod
    def from_constants(cls, fund: Mapping[str, float], cosm: Mapping[str, float]) -> Background:
        """The background of a run's constants and cosmology.

        Parameters
        ----------
        fund : dict
            The entries of ``fund.in`` (G, h, c, m_e, m_p, e, kB; CGS).
        cosm : dict
            The entries of ``cosm_p.in`` (H0 in km s^-1 Mpc^-1, omega_m,
            omega_lambda, nu_number, omega_b, X_M, T0 in K).

        Returns
        -------
        Background
        """
        G, hbar, c = fund["G"], fund["h"], fund["c"]
        m_e, m_p, e, kB = fund["m_e"], fund["m_p"], fund["e"], fund["kB"]
        X_M, T0 = cosm["X_M"], cosm["T0"]
        a_St_B = math.pow(kB, 4) * (PI * PI) / 60 / c / c / hbar / hbar / hbar
        r_e = e * e / m_e / c / c  # classical electron radius, cm
        sigma_t = r_e * ((8 * PI / 3) * r_e)
        mH = m_e + m_p  # hydrogen atom, g
        H0 = cosm["H0"] * KM_MP
        Y_M = 1 - X_M
        h_He = Y_M / HE_TO_H  # helium nuclei per hydrogen atom mass of baryons
        ro_crit = H0 * 3 * H0 * 0.125 / PI / G  # 3 H0^2 / (8 pi G), g cm^-3
        N0_b = cosm["omega_b"] * ro_crit / mH
        omega_gamma = 4 * a_St_B * T0 * T0 * T0 * T0 / c / c / c / ro_crit
        omega_nu_rel = (
            (7 * float(cosm["nu_number"]) * 0.125)
            * math.pow(0.36363636363636365, 1.3333333333333333)
            * omega_gamma
        )
        omega_nu_rel, omega_nu_species, y_nu, omega_massive = neutrino_terms(
            cosm, fund["kB"], omega_gamma, omega_nu_rel
        )
        return cls(
            H0=H0,
            omega_m=cosm["omega_m"],
            omega_lambda=cosm["omega_lambda"],
            omega_b=cosm["omega_b"],
            omega_gamma=omega_gamma,
            omega_nu_rel=omega_nu_rel,
            omega_k=(
                1
                - cosm["omega_lambda"]
                - cosm["omega_m"]
                - omega_gamma
                - omega_nu_rel
                - omega_massive
            ),
            N0_H=X_M * N0_b,
            N0_e=N0_b * ((Y_M + Y_M) / HE_TO_H + X_M),
            N0_nuclear=N0_b * (X_M + h_He),
            T0=T0,
            sigma_t=sigma_t,
            c=c,
            omega_nu_species=omega_nu_species,
            **{"y_nu_%d" % (k + 1): y for k, y in enumerate(y_nu)},
            w0=float(cosm.get("w0", -1.0)),
            wa=float(cosm.get("wa", 0.0)),
        )

    def with_expansion(self, z: npt.ArrayLike, H: npt.ArrayLike) -> Background:
        """This background with an expansion history of one's own.

        Parameters
        ----------
        z, H : array_like
            The table the run was given: z ascending, H in km s^-1 Mpc^-1.
            Interpolated as the program does (a natural cubic spline of
            ln H in ln(1+z)); above the table's last z, the background's
            own H(z) scaled to meet it there.

        Returns
        -------
        Background
        """
        x = tuple(float(v) for v in np.log1p(np.asarray(z, dtype=float)))
        y = tuple(float(v) for v in np.log(np.asarray(H, dtype=float) * KM_MP))
        return dataclasses.replace(self, expansion=(x, y))

    @classmethod
    def from_directory(cls, directory: str | os.PathLike[str]) -> Background:
        """The background of the parameter files in a directory.

        Parameters
        ----------
        directory : path
            Holds ``fund.in`` and ``cosm_p.in``; a file that is missing
            there is replaced by the values of the Planck 2018 example set,
            with a warning.

        Returns
        -------
        Background
        """
        return cls.from_constants(
            *(parameter_file_or_defaults(directory, name) for name in ("fund.in", "cosm_p.in"))
        )

    def hubble_rate(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The Hubble rate, with curvature, Lambda, matter and radiation.

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            H(z), s^-1.
        """
        if self.expansion:
            return self._given_hubble_rate(z)
        return self._density_hubble_rate(z)

    def _density_hubble_rate(self, z):
        """H(z) of the density terms, summed in the program's order.  The
        powers of (1+z) are products (the program calls pow): a cube and a
        fourth power by multiplication cost a tenth of pow's time and differ
        from it in the last bit at most, far below any derived quantity's
        accuracy."""
        a = 1 + np.asarray(z, dtype=float)
        a2 = a * a
        a3 = a2 * a
        a4 = a2 * a2
        y_nu = [y for y in (self.y_nu_1, self.y_nu_2, self.y_nu_3) if y > 0]
        if not y_nu and self.w0 == -1 and self.wa == 0:
            return self.H0 * np.sqrt(
                ((a2 * self.omega_k + self.omega_lambda) + a3 * self.omega_m)
                + a4 * (self.omega_gamma + self.omega_nu_rel)
            )
        dark_energy = self.omega_lambda
        if self.w0 != -1 or self.wa != 0:
            dark_energy = dark_energy * (
                a ** (3 * (1 + self.w0 + self.wa)) * np.exp(-3 * self.wa * (a - 1) / a)
            )
        neutrinos = sum(self.omega_nu_species * neutrino_density_ratio(y / a) for y in y_nu)
        return self.H0 * np.sqrt(
            (
                ((a2 * self.omega_k + dark_energy) + a3 * self.omega_m)
                + a4 * (self.omega_gamma + self.omega_nu_rel)
            )
            + a4 * neutrinos
        )

    def _given_hubble_rate(self, z):
        from scipy.interpolate import CubicSpline

        x_table, y_table = (np.asarray(v) for v in self.expansion)
        spline = CubicSpline(x_table, y_table, bc_type="natural")
        x = np.log1p(np.asarray(z, dtype=float))
        inside = np.exp(spline(np.minimum(x, x_table[-1])))
        top = np.expm1(x_table[-1])
        scale = math.exp(y_table[-1]) / float(self._density_hubble_rate(top))
        return np.where(x <= x_table[-1], inside, self._density_hubble_rate(z) * scale)

    def hydrogen_density(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The density of hydrogen nuclei.

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            n_H, cm^-3.
        """
        a = 1 + np.asarray(z, dtype=float)
        return ((self.N0_H * a) * a) * a

    def electron_density(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The density of electrons, free and bound (N_e_tot).

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            cm^-3.
        """
        a = 1 + np.asarray(z, dtype=float)
        return ((self.N0_e * a) * a) * a

    def nuclear_density(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The density of nuclei, hydrogen and helium (N_nuclear).

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            cm^-3.
        """
        a = 1 + np.asarray(z, dtype=float)
        return ((self.N0_nuclear * a) * a) * a

    def radiation_temperature(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The temperature of the background radiation (T_br).

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            T_r = T0 (1+z), K.
        """
        return (1 + np.asarray(z, dtype=float)) * self.T0

    def baryon_loading(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The baryon loading R = 3 rho_b / (4 rho_gamma).

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            R, dimensionless.
        """
        return 3 * self.omega_b / (4 * self.omega_gamma) / (1 + np.asarray(z, dtype=float))

    def sound_speed(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The sound speed of the photon-baryon fluid, c / sqrt(3 (1 + R)).

        Parameters
        ----------
        z : float or array_like
            Redshift.

        Returns
        -------
        float or numpy.ndarray
            c_s, cm s^-1.
        """
        return self.c / np.sqrt(3 * (1 + self.baryon_loading(z)))

    def sound_horizon(self, z: float) -> float:
        """The comoving sound horizon: the integral of c_s / H over redshift
        from z to infinity.

        Integrated over the scale factor a = 1/(1+z') from 0 to 1/(1+z),
        where the integrand c_s / (a^2 H) is finite and smooth (radiation
        makes a^2 H tend to H0 sqrt(omega_gamma + omega_nu_rel)): the whole
        range to z = infinity, exactly, on a finite interval.  The panels
        halve towards a = 0, where the square root of H has its branch
        point just below (at a = -omega_r/omega_m), so each panel is as far
        from it as it is wide.  Relative error below 1e-13.

        Parameters
        ----------
        z : float
            Redshift.

        Returns
        -------
        float
            r_s(z), cm (divide by 3.0857e24 for Mpc).
        """

        def integrand(a):
            z_of_a = 1 / a - 1
            return self.sound_speed(z_of_a) / (a * a * self.hubble_rate(z_of_a))

        a_end = 1 / (1 + z)
        return gauss_legendre(integrand, a_end * np.append(0, 0.5 ** np.arange(40, -1, -1)))

    def comoving_distance(self, z: float) -> float:
        """The comoving distance: the integral of c / H over redshift from 0
        to z, over ln(1+z).  Relative error below 1e-13.

        Parameters
        ----------
        z : float
            Redshift.

        Returns
        -------
        float
            Comoving distance, cm.
        """

        def integrand(x):  # x = ln(1+z'), dz' = (1+z') dx
            return self.c * np.exp(x) / self.hubble_rate(np.expm1(x))

        return gauss_legendre(integrand, np.linspace(0, np.log1p(z), 17))

    def angular_diameter_distance(self, z: float) -> float:
        """The comoving angular-diameter distance D_M, with the curvature
        omega_k of the run (sin for omega_k < 0, sinh for > 0).

        Parameters
        ----------
        z : float
            Redshift.

        Returns
        -------
        float
            D_M, cm.
        """
        distance = self.comoving_distance(z)
        if self.omega_k == 0:
            return distance
        curvature_radius = self.c / self.H0 / np.sqrt(abs(self.omega_k))
        bend = np.sinh if self.omega_k > 0 else np.sin
        return float(curvature_radius * bend(distance / curvature_radius))


def parameter_file_or_defaults(directory, filename):
    """The entries of `filename` in `directory`; the example's values, with a
    warning, when the file is not there."""
    path = os.path.join(directory, filename)
    if os.path.isfile(path):
        return read_parameter_file(path)
    warnings.warn(
        "no %s in %s: the background uses the values of the "
        "Planck 2018 example set" % (filename, directory)
    )
    return {name: DEFAULTS[name] for name, _ in PARAMETER_FILES[filename]}
