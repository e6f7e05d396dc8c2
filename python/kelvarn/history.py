"""A recombination history as kelvarn tabulates it, and what follows from it."""

from __future__ import annotations

import dataclasses
import datetime
import math
import os
import warnings
from collections import namedtuple
from functools import cached_property
from typing import TYPE_CHECKING, Any, Iterable, Mapping

import numpy as np

if TYPE_CHECKING:
    import numpy.typing as npt

from .background import MPC, Background
from ._integrals import RunningIntegral
from .conventions import COSMOLOGY_ENTRIES
from ._manifest import MANIFEST, Manifest, ManifestError
from .options import (
    DEFAULT_OPTIONS,
    OPTIONS_FILE,
    describe_setting,
    parse_options,
    read_options_file,
    setting_of,
)
from .parameters import (
    DEFAULTS,
    INTEGER_ENTRIES,
    PARAMETER_FILES,
    parameter_values,
    read_parameter_file,
)
from .spin_temperature import dark_ages_signal, trough
from .tables import (
    ELECTRONS,
    LINE,
    MATTER_TEMPERATURE,
    SPECIES,
    TableError,
    march_lines,
    read_run_tables,
)
from .version import __version__

__all__ = [
    "DERIVED",
    "History",
    "MissingInputWarning",
    "NoManifestWarning",
    "Quantity",
    "QuasiStaticTemperatureError",
]


class QuasiStaticTemperatureError(ValueError):
    """A 21-cm quantity asked of a history whose T_m is the quasi-static one
    of the standard model: below z ~ 300 it departs from the gas's
    temperature, and the signal of the dark ages with it."""


class NoManifestWarning(UserWarning):
    """A run directory read without a manifest: nothing tells whether its
    files are those of one run."""


class MissingInputWarning(UserWarning):
    """A parameter file the run's manifest lists is missing from its
    directory: the history lacks its values."""


# Bytes a table may have when neither a manifest nor a redshifts.in beside
# it tells its size: some 26 million lines, far more than any run of a
# usable step writes, and still a bound on what is read to find out.
MAX_TABLE_BYTES_UNCHECKED = 1 << 30


def _files_read(directory):
    """The names of the files that reading the run in `directory` takes:
    the parameter files there (the physics options too) and the tables."""
    names = [
        name
        for name in (*PARAMETER_FILES, OPTIONS_FILE)
        if os.path.lexists(os.path.join(directory, name))
    ]
    names += [name + ".dat" for name in (ELECTRONS, *SPECIES)]
    if os.path.lexists(os.path.join(directory, MATTER_TEMPERATURE + ".dat")):
        names.append(MATTER_TEMPERATURE + ".dat")
    return names


def _check_inputs_present(directory, manifest):
    """The parameter files the manifest lists that are missing: physics.in
    refused (nothing else tells the run's physics options, and without it a
    run would read as the standard model), the others named in a
    MissingInputWarning."""
    missing = [
        name for name, _, _ in manifest.inputs if not os.path.lexists(os.path.join(directory, name))
    ]
    if OPTIONS_FILE in missing:
        raise ManifestError(
            "%s: %s, which %s lists, is missing: the run's physics options cannot be known "
            "without it; put it back (or run kelvarn again in this directory)"
            % (directory, OPTIONS_FILE, MANIFEST),
            [OPTIONS_FILE],
        )
    if missing:
        warnings.warn(
            MissingInputWarning(
                "%s: %s, which %s lists, %s missing: the history lacks %s values%s"
                % (
                    directory,
                    ", ".join(missing),
                    MANIFEST,
                    "is" if len(missing) == 1 else "are",
                    "its" if len(missing) == 1 else "their",
                    "; fund.in and cosm_p.in can be given as parameters="
                    if {"fund.in", "cosm_p.in"} & set(missing)
                    else "",
                )
            ),
            stacklevel=4,
        )


def _check_table_sizes(directory, used):
    """Without a manifest, a bound on the tables' sizes before any is read:
    twice what the march of the redshifts.in beside them writes and a MiB
    (so that a table of a few bad lines is still read, and its first bad
    line named), or MAX_TABLE_BYTES_UNCHECKED without one.  Raises
    TableError naming the table."""
    expected, source = None, None
    path = os.path.join(directory, "redshifts.in")
    if os.path.lexists(path):
        try:
            expected = march_lines(read_parameter_file(path))[0] * LINE
            source = "the march of the redshifts.in beside it"
        except (OSError, ValueError, KeyError):
            expected = None  # read_run_tables says what is wrong with it
    for name in used:
        if not name.endswith(".dat"):
            continue
        table = os.path.join(directory, name)
        try:
            size = os.stat(table).st_size
        except OSError:
            continue  # read_run_tables reports it
        if expected is not None and size > 2 * expected + (1 << 20):
            raise TableError(
                "%s has %d bytes, but %s writes %d: the tables are not those of "
                "a complete run with this redshifts.in; it is not read"
                % (table, size, source, expected)
            )
        if expected is None and size > MAX_TABLE_BYTES_UNCHECKED:
            raise TableError(
                "%s has %d bytes, more than %d, and neither a %s nor a "
                "redshifts.in beside it tells its size: it is not read; run "
                "kelvarn again to have a manifest"
                % (table, size, MAX_TABLE_BYTES_UNCHECKED, MANIFEST)
            )


class Quantity(namedtuple("Quantity", "unit accuracy definition")):
    """A derived quantity: its unit, the relative accuracy to which the
    front computes it from tables with a line every step of 1e-3 in ln(1+z)
    (the tables' own 8 digits and the accuracy of the march not included;
    0: taken from the table as it is), and what it is."""


# The quantities of History.derived(), in their order.
DERIVED = {
    "z_star": Quantity("", 1e-8, "last scattering: tau = 1"),
    "z_rec": Quantity("", 1e-6, "peak of the visibility in conformal time"),
    "z_half": Quantity("", 1e-6, "hydrogen half recombined: HydII = HydI"),
    "z_drag": Quantity("", 1e-8, "baryon drag: tau_d = 1"),
    "r_star": Quantity("Mpc", 1e-8, "comoving sound horizon at z_star"),
    "r_drag": Quantity("Mpc", 1e-8, "comoving sound horizon at z_drag"),
    "D_M_star": Quantity("Mpc", 1e-8, "comoving angular-diameter distance to z_star"),
    "theta_star": Quantity("rad", 1e-8, "angular sound horizon r_star / D_M_star"),
    "x_e_freeze": Quantity("", 0, "free electrons per H nucleus at the lowest z"),
}

# The formats of History.export.
EXPORT_FORMATS = ("table", "csv")
# The parameters a history's description shows: its cosmology.
SHOWN_PARAMETERS = ("H0", "omega_b", "omega_m", "omega_lambda", "nu_number", "T0")

# Columns of a saved history, in their order.
SAVED_COLUMNS = ("z", "x_e", "T_m") + SPECIES
SAVED_HEADER = "kelvarn %s recombination history"


class History:
    """kelvarn's tables on their common redshift grid.

    A History comes from :func:`kelvarn.run` or :meth:`History.load`; the
    arrays are read-only and in the order of the tables, falling redshift.
    The optical depths and the derived quantities are computed when first
    asked for, and kept.

    Parameters
    ----------
    z : array_like
        Redshifts, one per table line.
    x_e : array_like
        Free electrons per hydrogen nucleus at `z`.
    species : mapping of str to array_like
        ``HydI``, ``HydII``, ``HeI``, ``HeII``, ``HeIII`` at `z`, each per
        nucleus (hydrogen plus helium).
    background : Background
        The expansion and densities of the run.
    T_m : array_like, optional
        Matter temperature at `z`, K.
    parameters : dict, optional
        The entries of the run's parameter files, name -> value.
    messages : sequence of str, optional
        What the run reported on a success.
    options : dict, optional
        The physics options of the run (the defaults for those left out).

    Attributes
    ----------
    z : numpy.ndarray
        Redshift.
    x_e : numpy.ndarray
        Free electrons per hydrogen nucleus (second column of ``el.dat``).
    HydI, HydII, HeI, HeII, HeIII : numpy.ndarray
        Neutral and ionized hydrogen, neutral, singly and doubly ionized
        helium, each per nucleus (hydrogen plus helium).
    T_m : numpy.ndarray or None
        Matter temperature, K (``T_matter.dat``); None for tables written
        before that table existed.
    background : Background
        The expansion and densities of the run.
    parameters : dict
        The entries of the run's parameter files, name -> value (those that
        are known).
    options : dict
        The physics options of the run, name -> value (every option; see
        :mod:`kelvarn.options`).
    setting : str
        ``"accurate"``, ``"standard"``, or the atom and T_m options in words
        when they are neither (see :mod:`kelvarn.options`).
    messages : tuple of str
        What the run reported on a success, as the program prints it, e.g.
        "convergence norm not reached at z = ...".

    Examples
    --------
    >>> import kelvarn
    >>> h = kelvarn.run(z_end=1)
    >>> bool(h.z[0] > h.z[-1])          # z descending
    True
    >>> h.setting
    'accurate'
    >>> print("%.2f %.3f %.5f" % (h.z_star, h.r_star, 100 * h.theta_star))
    1089.94 144.490 1.04206
    """

    def __init__(
        self,
        z: npt.ArrayLike,
        x_e: npt.ArrayLike,
        species: Mapping[str, npt.ArrayLike],
        background: Background,
        T_m: npt.ArrayLike | None = None,
        parameters: Mapping[str, Any] | None = None,
        messages: Iterable[str] = (),
        options: Mapping[str, Any] | None = None,
    ) -> None:
        self.z = _read_only(z)
        self.x_e = _read_only(x_e)
        for name in SPECIES:
            setattr(self, name, _read_only(species[name]))
        self.T_m = None if T_m is None else _read_only(T_m)
        self.background = background
        self.parameters = dict(parameters or {})
        self.messages = tuple(messages)
        self.options = {**DEFAULT_OPTIONS, **(options or {})}

    @classmethod
    def load(
        cls,
        path: str | os.PathLike[str],
        parameters: Mapping[str, Any] | str | os.PathLike[str] | Any = None,
    ) -> History:
        """Reads a history: the tables kelvarn wrote into a directory, or a
        file written by :meth:`save`.

        For a directory, the background comes from the ``fund.in`` and
        ``cosm_p.in`` beside the tables, and the tables must be those of one
        complete run: whole 40-character records, the same redshifts in
        every table and, where ``redshifts.in`` is present, the lines its
        march writes.  The run's manifest (``kelvarn.manifest``) must name
        every table and parameter file read, with the size and checksum
        they have.  A directory without a manifest (written by an earlier
        kelvarn) is read with a `NoManifestWarning`.

        Parameters
        ----------
        path : path
            A directory of tables, or a file written by :meth:`save`
            (``.npz``, or text).
        parameters : dict, path or astropy cosmology, optional
            For a directory without ``fund.in`` or ``cosm_p.in``: the
            parameters the tables were made with, as keywords of
            :func:`kelvarn.run` (over the example set:
            :data:`kelvarn.DEFAULTS` for the example itself), a directory of
            parameter files, or an astropy cosmology.  Where a file is there
            too, it must agree.

        Returns
        -------
        History

        Raises
        ------
        ManifestError
            Files of another run, or a directory changed while it was read
            (a `TableError`).
        TableError
            A table or saved file that is not what it should be, naming the
            file and what is wrong (a ValueError).
        FileNotFoundError
            A table is missing, or a parameter file is and no `parameters`
            are given.
        ValueError
            The parameters given disagree with a file beside the tables.
        TypeError
            `parameters` given for a saved file, which carries its own.
        """
        if os.path.isdir(path):
            tables = [name + ".dat" for name in (ELECTRONS, *SPECIES)]
            if not any(
                os.path.lexists(os.path.join(path, name)) for name in tables
            ) and not os.path.lexists(os.path.join(path, MANIFEST)):
                raise FileNotFoundError(
                    "%s holds no kelvarn tables (%s): run kelvarn there first (the program "
                    "in that directory, kelvarn.run(workdir=...) or 'python3 -m kelvarn run "
                    "-o DIR'), or give the directory the tables were written to, or a file "
                    "written by History.save" % (path, ", ".join(tables))
                )
            return cls._load_directory(path, parameters=parameters, warn_without_manifest=True)
        if parameters is not None:
            raise TypeError(
                "parameters= is for a directory of tables; a history saved by "
                "History.save carries its own"
            )
        if str(path).endswith(".npz"):
            return cls._load_npz(path)
        return cls._load_text(path)

    @classmethod
    def _load_directory(cls, directory, unread=(), parameters=None, warn_without_manifest=False):
        """History.load of a directory; the tables named in `unread` are
        checked as records of the run, but their columns are NaN (see
        read_run_tables).  The files are checked against the run's manifest
        when there is one; without, a warning with `warn_without_manifest`."""
        manifest, used = Manifest.read(directory), _files_read(directory)
        if manifest is not None:
            manifest.check_files(directory, used)
            _check_inputs_present(directory, manifest)
        else:
            _check_table_sizes(directory, used)
        if manifest is None and warn_without_manifest:
            warnings.warn(
                NoManifestWarning(
                    "%s has no %s: its tables and parameter files cannot be checked to be those "
                    "of one run (written by an earlier kelvarn, or copied without it)"
                    % (directory, MANIFEST)
                ),
                stacklevel=3,
            )
        history = cls._read_directory(directory, unread, parameters)
        if manifest is not None:
            # a run that published its files since they were checked put its
            # manifest in place first
            again = Manifest.read(directory)
            if again is None or again.text != manifest.text:
                raise ManifestError(
                    "%s changed while it was read (a run published its files "
                    "meanwhile): load it again" % directory
                )
        return history

    @classmethod
    def _read_directory(cls, directory, unread, parameters):
        given = parameters
        parameters = {}
        for filename in ("redshifts.in", "fine_effects.in", "fudge_factors.in"):
            path = os.path.join(directory, filename)
            if os.path.lexists(path):
                parameters.update(read_parameter_file(path))
        z, columns = read_run_tables(
            directory, parameters if "z_begin" in parameters else None, unread
        )
        fund, cosm = _background_entries(directory, given)
        return cls(
            z,
            columns[ELECTRONS],
            columns,
            Background.from_constants(fund, cosm),
            T_m=columns.get(MATTER_TEMPERATURE),
            parameters={**parameters, **fund, **cosm},
            options=read_options_file(directory),
        )

    # ----------------------------------------------------------------------
    # Optical depth, visibility and the derived quantities

    @property
    def thomson_rate(self) -> np.ndarray:
        """Thomson scattering rate of a photon, n_e sigma_T c, in s^-1.

        n_e = x_e n_H(z), with n_H the hydrogen density of the run.
        """
        bg = self.background
        return self.x_e * bg.hydrogen_density(self.z) * bg.sigma_t * bg.c

    @cached_property
    def _rising(self):
        """Indices that put the redshifts in rising order."""
        return np.argsort(self.z, kind="stable")

    @cached_property
    def _rising_z_and_rate(self):
        """The redshifts and the Thomson rate in rising order (computed once
        for the optical depths and the visibility's peak)."""
        return self.z[self._rising], self.thomson_rate[self._rising]

    @cached_property
    def _depth(self):
        """RunningIntegral over ln(1+z), from the lowest tabulated redshift,
        of n_e sigma_T c / H (dtau / d ln(1+z))."""
        z, rate = self._rising_z_and_rate
        return RunningIntegral(np.log1p(z), rate / self.background.hubble_rate(z))

    @cached_property
    def _drag_depth(self):
        """The same for the baryons: dtau / d ln(1+z) divided by R."""
        return RunningIntegral(
            self._depth.x,
            self._depth.f / self.background.baryon_loading(self._rising_z_and_rate[0]),
        )

    @property
    def tau(self) -> np.ndarray:
        """Thomson optical depth tau(z) at every tabulated redshift.

        tau(z) = integral of n_e sigma_T c dt from the lowest tabulated
        redshift z_min up to z, that is, of n_e sigma_T c / H(z') over
        ln(1+z') from ln(1+z_min) to ln(1+z) (see RunningIntegral: error
        below 1e-8 relative on kelvarn's grid).  tau starts at z_min, where
        it is 0: a run that ends at z_end = 200 leaves out the scattering
        below z = 200 (for the Planck 2018 cosmology 0.0019, which raises
        z_star by 0.16), and there is no reionization in it.
        """
        return self._at_table_order(self._depth.at_nodes)

    @property
    def visibility(self) -> np.ndarray:
        """Visibility function per unit redshift, g(z) = (dtau/dz) e^-tau.

        The probability density, per unit of z, that a photon seen today
        last scattered at z; its integral over the table is
        1 - e^-tau(z_max), with tau from the lowest tabulated redshift.
        """
        depth_per_z = self.thomson_rate / self.background.hubble_rate(self.z) / (1 + self.z)
        return depth_per_z * np.exp(-self.tau)

    def _at_table_order(self, rising_values):
        values = np.empty_like(rising_values)
        values[self._rising] = rising_values
        return values

    def _redshift_of_depth(self, integral):
        """z where a running integral reaches 1; nan when it stays below."""
        return float(np.expm1(integral.solve(1.0)))

    @cached_property
    def z_star(self) -> float:
        """Redshift of last scattering, where the optical depth tau = 1.

        Found on the continuous tau of RunningIntegral: to 1e-8 relative for
        the tables as written; nan when tau stays below 1 over the table.
        """
        return self._redshift_of_depth(self._depth)

    @cached_property
    def z_drag(self) -> float:
        """Redshift of the baryon drag epoch, where tau_d = 1.

        tau_d is the optical depth of the baryons, dtau_d = dtau / R, with
        R = 3 rho_b / (4 rho_gamma), from the lowest tabulated redshift;
        accuracy as z_star; nan when tau_d stays below 1 over the table.
        """
        return self._redshift_of_depth(self._drag_depth)

    @property
    def z_rec(self) -> float:
        """Redshift of recombination, the maximum of the visibility in
        conformal time eta, (dtau/deta) e^-tau with dtau/deta =
        n_e sigma_T c / (1+z) (as CLASS defines it).

        The peak of the tabulated values refined by the parabola through it
        and its two neighbours (to about 1e-3 in z on kelvarn's grid); nan
        when the largest value is at an end of the table.
        """
        z, rate = self._rising_z_and_rate
        g = rate / (1 + z) * np.exp(-self._depth.at_nodes)
        i = int(np.argmax(g))
        if i in (0, len(g) - 1):
            return float("nan")
        # the parabola g(z_i) + b u + a u^2 in u = z - z_i through the three points
        below, above = float(z[i - 1] - z[i]), float(z[i + 1] - z[i])
        slope_below = float(g[i - 1] - g[i]) / below
        slope_above = float(g[i + 1] - g[i]) / above
        a = (slope_above - slope_below) / (above - below)
        b = slope_below - a * below
        return float(z[i]) - b / (2 * a)

    @property
    def z_half(self) -> float:
        """Redshift where hydrogen is half recombined, HydII = HydI.

        The first crossing going down in redshift, interpolated linearly;
        nan when the table starts with HydI >= HydII or never reaches it.
        """
        falling = self._rising[::-1]
        return _first_zero(self.z[falling], (self.HydI - self.HydII)[falling])

    @cached_property
    def r_star(self) -> float:
        """Comoving sound horizon at last scattering, Mpc.

        The integral of c_s / H from z_star to infinity, over the whole
        range (see Background.sound_horizon); it depends on the history only
        through z_star.  nan when z_star is.
        """
        return self._sound_horizon(self.z_star)

    @cached_property
    def r_drag(self) -> float:
        """Comoving sound horizon at the baryon drag epoch z_drag, Mpc."""
        return self._sound_horizon(self.z_drag)

    def _sound_horizon(self, z):
        return self.background.sound_horizon(z) / MPC if math.isfinite(z) else math.nan

    @cached_property
    def D_M_star(self) -> float:
        """Comoving angular-diameter distance to z_star, Mpc, with the
        curvature of the run (see Background.angular_diameter_distance)."""
        z = self.z_star
        if not math.isfinite(z):
            return math.nan
        return self.background.angular_diameter_distance(z) / MPC

    @property
    def theta_star(self) -> float:
        """Angle of the sound horizon at last scattering, r_star / D_M_star,
        radians (CLASS prints 100 theta_star)."""
        return self.r_star / self.D_M_star

    @property
    def x_e_freeze(self) -> float:
        """Free electrons per hydrogen nucleus left at the lowest redshift."""
        return float(self.x_e[np.argmin(self.z)])

    # ----------------------------------------------------------------------
    # The 21-cm signal of the dark ages

    @property
    def setting(self) -> str:
        """ "accurate" or "standard" (kelvarn.options.ACCURATE, STANDARD), or
        the hydrogen and matter_temperature options in words."""
        return setting_of(self.options)

    def _refuse_quasi_static(self, what):
        if self.options.get("matter_temperature") != "integrated":
            raise QuasiStaticTemperatureError(
                "%s needs the matter temperature integrated at every step; this history's "
                "T_m is the quasi-static one (matter_temperature = %r, the standard "
                "setting), which leaves the gas's temperature below z ~ 300 and makes the "
                "dark-ages trough about half as deep. Run kelvarn.run() (the accurate "
                'setting, the default) or give matter_temperature="integrated"'
                % (what, self.options.get("matter_temperature"))
            )

    @cached_property
    def _dark_ages(self):
        if self.T_m is None:
            return None, None
        return tuple(
            _read_only(values)
            for values in dark_ages_signal(self.z, self.x_e, self.T_m, self.background)
        )

    @property
    def T_spin(self) -> np.ndarray | None:
        """Spin temperature of the 21-cm line, K, coupled to T_m by
        collisions alone (see kelvarn.spin_temperature: valid where
        Lyman-alpha coupling and sources are absent, z >~ 30); None without
        a tabulated T_m.  Raises QuasiStaticTemperatureError (a ValueError)
        for a history of the quasi-static T_m (matter_temperature =
        "quasi_static", the standard setting), wrong below z ~ 300."""
        self._refuse_quasi_static("T_spin")
        return self._dark_ages[0]

    @property
    def delta_T_b(self) -> np.ndarray | None:
        """Global 21-cm brightness temperature against the background
        radiation, mK (negative: absorption); the same validity and
        refusal as T_spin."""
        self._refuse_quasi_static("delta_T_b")
        return self._dark_ages[1]

    @property
    def dark_ages_trough(self) -> tuple[float, float]:
        """(depth in mK, redshift) of the deepest absorption of delta_T_b
        (-39.4 mK near z = 86 for Planck 2018 in the accurate setting);
        nan, nan when the table does not reach it (it ends above the
        trough) or T_m is missing.  Refused as T_spin is."""
        self._refuse_quasi_static("dark_ages_trough")
        if self.T_m is None:
            return math.nan, math.nan
        return trough(self.z, self.delta_T_b)

    def derived(self) -> dict[str, float]:
        """Every derived quantity.

        Returns
        -------
        dict of str to float
            name -> value for the keys of :data:`kelvarn.DERIVED` (units
            there), nan where the table does not reach it.
        """
        return {name: getattr(self, name) for name in DERIVED}

    # ----------------------------------------------------------------------
    # Values at any redshift, and the history for other codes

    def x_e_at(self, z: npt.ArrayLike) -> float | np.ndarray:
        """x_e at any redshifts.

        The cubic Hermite interpolant in ln(1+z) with the slopes of
        :func:`numpy.gradient`, the one the optical depth integrates: exact
        at the table's redshifts.

        Parameters
        ----------
        z : float or array_like
            Redshifts, in any order.

        Returns
        -------
        float or numpy.ndarray
            Free electrons per hydrogen nucleus: a float for a number, an
            array of the shape of `z` otherwise; nan outside the table's
            range.

        Examples
        --------
        >>> import kelvarn
        >>> h = kelvarn.run(z_end=1)
        >>> print("%.4f" % h.x_e_at(1100))
        0.1451
        """
        return self._interpolate(self.x_e, z)

    def T_m_at(self, z: npt.ArrayLike) -> float | np.ndarray:
        """The matter temperature at any redshifts, interpolated as
        :meth:`x_e_at`.

        Parameters
        ----------
        z : float or array_like
            Redshifts, in any order.

        Returns
        -------
        float or numpy.ndarray
            T_m in K, nan outside the table's range.

        Raises
        ------
        ValueError
            For tables written before ``T_matter.dat`` existed.
        """
        if self.T_m is None:
            raise ValueError(
                "these tables have no matter temperature (written before T_matter.dat existed)"
            )
        return self._interpolate(self.T_m, z)

    def _interpolate(self, values, z):
        x_nodes = self._depth.x  # ln(1+z), rising
        z_nodes = self.z[self._rising]
        f = np.asarray(values)[self._rising]
        d = np.gradient(f, x_nodes, edge_order=2)
        z = np.asarray(z, dtype=float)
        x = np.log1p(z)
        # the interval and the node are found on z itself, so that at a table's
        # redshift the result is the table's value: ln(1+z) of the same
        # redshift may differ in its last bit from one call to another (NumPy 2
        # computes that of a reversed array otherwise than that of the table)
        i = np.clip(np.searchsorted(z_nodes, z, side="right") - 1, 0, z_nodes.size - 2)
        h = x_nodes[i + 1] - x_nodes[i]
        t = np.where(z == z_nodes[i], 0.0, np.where(z == z_nodes[i + 1], 1.0, (x - x_nodes[i]) / h))
        # the Hermite basis; at t = 0 (t = 1) it gives f[i] (f[i + 1]) exactly
        s = 1 - t
        result = (
            (1 + 2 * t) * s * s * f[i]
            + t * s * s * h * d[i]
            + t * t * (3 - 2 * t) * f[i + 1]
            - t * t * s * h * d[i + 1]
        )
        result = np.where((z >= z_nodes[0]) & (z <= z_nodes[-1]), result, np.nan)
        return float(result) if result.ndim == 0 else result

    def ascending(self) -> History:
        """The same history with its arrays in increasing redshift.

        Returns
        -------
        History
            As :func:`numpy.interp` and most codes that read x_e(z) want it
            (the tables, and so this History, run from high to low z).
        """
        rising = self._rising
        species = {name: getattr(self, name)[rising] for name in SPECIES}
        return History(
            self.z[rising],
            self.x_e[rising],
            species,
            self.background,
            T_m=None if self.T_m is None else self.T_m[rising],
            parameters=self.parameters,
            messages=self.messages,
            options=self.options,
        )

    def export(self, path: str | os.PathLike[str], format: str = "table") -> None:
        """Writes z, x_e and T_m in increasing redshift, for other codes.

        Each number is written in the shortest form that reads back as the
        same float.

        Parameters
        ----------
        path : path
            The file to write.
        format : {"table", "csv"}
            ``"table"``: three columns separated by blanks, after a header
            of lines beginning with "#" (what :func:`numpy.loadtxt`, CLASS-
            and CAMB-based pipelines and 21cmFAST-style initial conditions
            read): z, x_e (free electrons per hydrogen nucleus), T_m (K).
            ``"csv"``: the same with commas, after one line ``z,x_e,T_m``.

        Raises
        ------
        ValueError
            For another format, or for tables without T_m.
        """
        if format not in EXPORT_FORMATS:
            raise ValueError(
                "format must be one of %s, not %r" % (", ".join(EXPORT_FORMATS), format)
            )
        if self.T_m is None:
            raise ValueError(
                "these tables have no matter temperature (written before "
                "T_matter.dat existed): nothing to export as T_m"
            )
        rising = self._rising
        rows = zip(self.z[rising].tolist(), self.x_e[rising].tolist(), self.T_m[rising].tolist())
        separator = " " if format == "table" else ","
        with open(path, "w") as out:
            if format == "table":
                out.write(
                    "# kelvarn %s recombination history, %s\n"
                    % (__version__, self._cosmology_line())
                )
                out.write(
                    "# z: redshift, increasing; x_e: free electrons per hydrogen "
                    "nucleus; T_m: matter temperature, K\n# z x_e T_m\n"
                )
            else:
                out.write("z,x_e,T_m\n")
            out.writelines(
                "%r%s%r%s%r\n" % (z, separator, x_e, separator, T_m) for z, x_e, T_m in rows
            )

    def _cosmology_line(self, form="%r"):
        return ", ".join(
            ("%s = " + form) % (name, self.parameters[name])
            for name in SHOWN_PARAMETERS
            if name in self.parameters
        )

    def _derived_or_none(self):
        """derived(), or None for tables too short to integrate (fewer than
        three lines): a description never fails."""
        return self.derived() if self.z.size >= 3 else None

    def __repr__(self) -> str:
        status = "%d program message%s" % (
            len(self.messages),
            "" if len(self.messages) == 1 else "s",
        )
        derived = self._derived_or_none()
        shown = (
            "z_star = %.6g, r_star = %.6g Mpc, 100 theta_star = %.6g"
            % (derived["z_star"], derived["r_star"], 100 * derived["theta_star"])
            if derived
            else "too few lines for the derived quantities"
        )
        parts = [describe_setting(self.options), self._cosmology_line("%.6g"), shown, status]
        return "<kelvarn.History: %d redshifts from %.6g down to %.6g; %s>" % (
            self.z.size,
            self.z.max(),
            self.z.min(),
            "; ".join(filter(None, parts)),
        )

    def _repr_html_(self):
        """The history in a notebook: the redshifts, the parameters that
        differ from the example set besides the cosmology, the derived
        quantities with their units, and the program's messages."""
        from html import escape

        shown = [
            name
            for name in self.parameters
            if name in SHOWN_PARAMETERS or self.parameters[name] != DEFAULTS.get(name)
        ]
        rows = [
            "<tr><td>%s</td><td>%s</td></tr>" % (escape(name), escape(repr(self.parameters[name])))
            for name in shown
        ]
        derived = [
            "<tr><td>%s</td><td>%s</td><td>%s</td></tr>"
            % (escape(name), "%.6g" % value, escape(DERIVED[name].unit))
            for name, value in (self._derived_or_none() or {}).items()
        ]
        status = (
            "".join("<li>%s</li>" % escape(line) for line in self.messages)
            or "<li>the program printed nothing: a clean run</li>"
        )
        return (
            "<div><b>kelvarn.History</b>: %d redshifts from %.6g down to %.6g%s; %s"
            "<table><tr><th>parameter</th><th>value</th></tr>%s</table>"
            "<table><tr><th>derived</th><th>value</th><th>unit</th></tr>%s</table>"
            "<ul>%s</ul></div>"
            % (
                self.z.size,
                self.z.max(),
                self.z.min(),
                "" if self.T_m is not None else " (no T_m)",
                escape(describe_setting(self.options)),
                "".join(rows),
                "".join(derived),
                status,
            )
        )

    # ----------------------------------------------------------------------
    # Pictures, saving and loading

    def plot(self, path: str | os.PathLike[str]) -> None:
        """Draws the history into a picture file.

        Parameters
        ----------
        path : path
            The file; its extension (``.png``, ``.pdf``, ``.svg``) chooses
            the format (see :func:`kelvarn.plot.plot_history`).
        """
        from .plot import plot_history  # Matplotlib only when a picture is drawn

        plot_history(self, path)

    def save(self, path: str | os.PathLike[str]) -> None:
        """Writes the whole history, for :meth:`load` to read back.

        Parameters
        ----------
        path : path
            NumPy's ``.npz`` when the name ends in ``.npz``, else a text
            file that :func:`numpy.loadtxt` reads: a commented header with
            the kelvarn version, the date, every parameter, the background,
            the physics options and the program's messages, then the columns
            z, x_e, T_m (nan when there is none), HydI, HydII, HeI, HeII,
            HeIII.  :meth:`load` reads either back to the same numbers.
        """
        columns = self._saved_columns()
        # every number of the background (an expansion of one's own is not kept)
        background = {
            name: value
            for name, value in dataclasses.asdict(self.background).items()
            if name != "expansion"
        }
        date = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
        if str(path).endswith(".npz"):
            np.savez(
                path,
                **columns,
                version=__version__,
                date=date,
                parameter_names=list(self.parameters),
                parameter_values=np.array(list(self.parameters.values()), dtype=float),
                background_names=list(background),
                background_values=np.array(list(background.values()), dtype=float),
                messages=np.array(self.messages, dtype=str),
                setting=describe_setting(self.options),
                **_saved_options(self.options),
            )
            return
        header = [
            SAVED_HEADER % __version__,
            "saved %s" % date,
            "setting: %s" % describe_setting(self.options),
            "parameters:",
        ]
        header += ["  %s = %r" % item for item in self.parameters.items()]
        header += ["background (kelvarn.Background, CGS):"]
        header += ["  %s = %r" % item for item in background.items()]
        header += ["program message: %s" % line for line in self.messages]
        header += [
            "physics option: %s = %s" % item for item in zip(*_saved_options(self.options).values())
        ]
        header += [
            "columns: z, x_e (free electrons per H nucleus), T_m (matter temperature, "
            "K; nan: not tabulated), HydI, HydII, HeI, HeII, HeIII (per nucleus)",
            " ".join(SAVED_COLUMNS),
        ]
        with open(path, "w") as out:
            out.write("".join("# %s\n" % line for line in header))
            for row in zip(*columns.values()):
                out.write(" ".join(map(repr, map(float, row))) + "\n")

    def _saved_columns(self):
        T_m = np.full_like(self.z, np.nan) if self.T_m is None else self.T_m
        return dict(
            zip(SAVED_COLUMNS, (self.z, self.x_e, T_m, *(getattr(self, name) for name in SPECIES)))
        )

    @classmethod
    def _from_saved(cls, columns, parameters, background, messages, options=None):
        T_m = columns["T_m"]
        return cls(
            columns["z"],
            columns["x_e"],
            columns,
            Background(**background),
            T_m=None if np.isnan(T_m).all() else T_m,
            parameters={
                name: int(value) if name in INTEGER_ENTRIES else value
                for name, value in parameters.items()
            },
            messages=messages,
            options=options,
        )

    @classmethod
    def _load_npz(cls, path):
        with np.load(path, allow_pickle=False) as saved:
            missing = [name for name in SAVED_COLUMNS + ("background_names",) if name not in saved]
            if missing:
                raise TableError(
                    "%s is not a history saved by kelvarn (no %s)" % (path, missing[0])
                )
            return cls._from_saved(
                {name: saved[name] for name in SAVED_COLUMNS},
                dict(zip(saved["parameter_names"].tolist(), saved["parameter_values"].tolist())),
                dict(zip(saved["background_names"].tolist(), saved["background_values"].tolist())),
                saved["messages"].tolist(),
                _loaded_options(saved["option_names"].tolist(), saved["option_values"].tolist())
                if "option_names" in saved
                else None,
            )

    @classmethod
    def _load_text(cls, path):
        with open(path) as f:
            lines = f.read().splitlines()
        exported = "z,x_e,T_m" in lines[:1] or "# z x_e T_m" in lines[:3]
        if exported:
            raise TableError(
                "%s was written by History.export (z, x_e and T_m for other "
                "codes; numpy.loadtxt reads it), which History.load does not read "
                "back: write a history to load again with History.save (text, or "
                ".npz)" % path
            )
        if not lines or not lines[0].startswith("# " + SAVED_HEADER.split()[0]):
            raise TableError(
                "%s is not a history saved by kelvarn (History.save) nor a "
                "directory of kelvarn's tables" % path
            )
        sections = {"parameters:": {}, "background (kelvarn.Background, CGS):": {}}
        messages, current, option_lines = [], None, []
        for line in lines:
            if not line.startswith("#"):
                break
            content = line[1:].strip()
            if content in sections:
                current = sections[content]
            elif content.startswith("program message: "):
                messages.append(content[len("program message: ") :])
            elif content.startswith("physics option: "):
                option_lines.append(content[len("physics option: ") :])
            elif current is not None and " = " in content:
                name, value = content.split(" = ", 1)
                current[name] = float(value)
            else:
                current = None
        data = np.loadtxt(lines, ndmin=2)
        if data.shape[1] != len(SAVED_COLUMNS):
            raise TableError(
                "%s has %d columns, a saved history %d" % (path, data.shape[1], len(SAVED_COLUMNS))
            )
        return cls._from_saved(
            dict(zip(SAVED_COLUMNS, data.T)),
            *sections.values(),
            messages,
            parse_options("\n".join(option_lines), path),
        )


def _saved_options(options):
    """The options as two lists of text, names and values, for a saved
    history (numbers in the form that reads back as the same number)."""
    return {
        "option_names": list(options),
        "option_values": [
            value if isinstance(value, str) else repr(value) for value in options.values()
        ],
    }


def _loaded_options(names, texts):
    return parse_options("".join("%s = %s\n" % item for item in zip(names, texts)))


# The files whose entries make the background of the derived quantities.
BACKGROUND_FILES = ("fund.in", "cosm_p.in")


def _background_entries(directory, given):
    """The entries of "fund.in" and "cosm_p.in" of the tables in
    `directory`: the files there, or, for a file that is missing, the
    parameters `given` (see History.load)."""
    missing = [
        name for name in BACKGROUND_FILES if not os.path.isfile(os.path.join(directory, name))
    ]
    if given is None:
        if missing:
            raise FileNotFoundError(
                "no %s beside the tables in %s: the background of the derived quantities "
                "(H0, the densities, the constants) is unknown. Say with which parameters "
                "the tables were made: History.load(directory, parameters={...}) with the "
                "keywords of kelvarn.run (parameters=kelvarn.DEFAULTS for the Planck 2018 "
                "example set), a directory of parameter files, or an astropy cosmology (on the "
                "command line: --parameters DIR)" % (" and ".join(missing), directory)
            )
        return [read_parameter_file(os.path.join(directory, name)) for name in BACKGROUND_FILES]
    values, stated = _given_values(given)
    entries = []
    for filename in BACKGROUND_FILES:
        wanted = {name: values[name] for name, _ in PARAMETER_FILES[filename]}
        if filename not in missing:
            found = read_parameter_file(os.path.join(directory, filename))
            differ = [
                "%s = %r there, %r given" % (name, found[name], wanted[name])
                for name in wanted
                if name in stated and found[name] != wanted[name]
            ]
            if differ:
                raise ValueError(
                    "the parameters given disagree with the %s beside the tables "
                    "in %s: %s" % (filename, directory, "; ".join(differ))
                )
            wanted = found
        entries.append(wanted)
    return entries


def _given_values(given):
    """Every entry of the `parameters` of History.load (a dict of kelvarn.run
    keywords, a directory of parameter files, or an astropy cosmology), and
    the entries it states: the others are the example's."""
    if isinstance(given, (str, os.PathLike)):
        values = {}
        for filename in BACKGROUND_FILES:
            values.update(read_parameter_file(os.path.join(given, filename)))
        return dict(DEFAULTS, **values), set(values)
    if hasattr(given, "keys"):
        values = parameter_values(dict(given), check=False)
        return values, {name for name in values if values[name] != DEFAULTS[name] or name in given}
    return parameter_values({}, cosmology=given, check=False), set(COSMOLOGY_ENTRIES)


def _read_only(values):
    array = np.array(values, dtype=float)
    array.setflags(write=False)
    return array


def _first_zero(z, f):
    """z where f, negative at the start of the arrays, first reaches 0.

    Linear interpolation between the two neighbouring points; nan when f
    does not start below 0 or never reaches 0.
    """
    reached = np.flatnonzero(f >= 0)
    if f[0] >= 0 or reached.size == 0:
        return float("nan")
    i = reached[0]
    return float(z[i - 1] + (z[i] - z[i - 1]) * f[i - 1] / (f[i - 1] - f[i]))
