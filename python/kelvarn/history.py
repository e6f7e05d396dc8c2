"""A recombination history as kelvarn tabulates it, and what follows from it."""

import os

import numpy as np

from .background import Background

SPECIES = ("HydI", "HydII", "HeI", "HeII", "HeIII")
DERIVED = ("z_star", "z_rec", "z_half", "x_e_freeze")


class History:
    """kelvarn's six tables on their common redshift grid.

    Attributes (NumPy arrays, in the order of the tables: falling redshift):
      z      redshift
      x_e    free electrons per hydrogen nucleus (second column of "el.dat")
      HydI, HydII, HeI, HeII, HeIII
             neutral and ionized hydrogen, neutral, singly and doubly
             ionized helium, each per nucleus (hydrogen plus helium)
    and `background`, the expansion and densities of the run (Background).
    """

    def __init__(self, z, x_e, species, background):
        self.z = np.asarray(z, dtype=float)
        self.x_e = np.asarray(x_e, dtype=float)
        for name in SPECIES:
            setattr(self, name, np.asarray(species[name], dtype=float))
        self.background = background

    @classmethod
    def load(cls, directory):
        """Reads the tables written by kelvarn into `directory`.

        The background comes from the "fund.in" and "cosm_p.in" beside the
        tables (see Background.from_directory).  Raises ValueError when a
        table is empty or malformed, or the tables' redshifts differ.
        """
        electrons = _read_table(os.path.join(directory, "el.dat"))
        species = {}
        for name in SPECIES:
            path = os.path.join(directory, name + ".dat")
            table = _read_table(path)
            if not np.array_equal(table[:, 0], electrons[:, 0]):
                raise ValueError("%s and el.dat have different redshifts" % path)
            species[name] = table[:, 1]
        return cls(electrons[:, 0], electrons[:, 1], species,
                   Background.from_directory(directory))

    @property
    def _rising(self):
        """Indices that put the redshifts in rising order."""
        return np.argsort(self.z, kind="stable")

    @property
    def thomson_rate(self):
        """Thomson scattering rate of a photon, n_e sigma_T c, in s^-1.

        n_e = x_e n_H(z), with n_H the hydrogen density of the run.
        """
        bg = self.background
        return self.x_e * bg.hydrogen_density(self.z) * bg.sigma_T * bg.c

    @property
    def tau(self):
        """Thomson optical depth tau(z) at every tabulated redshift.

        tau(z) = integral of n_e sigma_T c dt from the lowest tabulated
        redshift z_min up to z, that is, of n_e sigma_T c / H(z') over
        ln(1+z') from ln(1+z_min) to ln(1+z) (trapezoidal rule on the table's
        grid).  tau starts at z_min, where it is 0: a run that ends at
        z_end = 200 leaves out the small scattering below z = 200 (for the
        Planck 2018 cosmology 0.0019, which raises z_star by 0.16), and
        there is no reionization in it.
        """
        rising = self._rising
        ln_a = np.log1p(self.z[rising])
        depth_per_ln = (self.thomson_rate / self.background.hubble_rate(self.z))[rising]
        steps = np.diff(ln_a) * (depth_per_ln[1:] + depth_per_ln[:-1]) / 2
        tau = np.empty_like(ln_a)
        tau[rising] = np.concatenate(([0.0], np.cumsum(steps)))
        return tau

    @property
    def visibility(self):
        """Visibility function g = (dtau/deta) e^-tau in conformal time, s^-1.

        eta is conformal time, d eta = (1+z) dt, so dtau/deta =
        n_e sigma_T c / (1+z); g is the probability density, per unit of
        eta, that a photon seen today last scattered at eta (with tau from
        the lowest tabulated redshift, see `tau`).
        """
        return self.thomson_rate / (1 + self.z) * np.exp(-self.tau)

    @property
    def z_star(self):
        """Redshift of last scattering, where the optical depth tau = 1.

        Linear interpolation of tau between the tabulated redshifts; nan
        when tau stays below 1 over the table.
        """
        rising = self._rising
        return _first_zero(self.z[rising], self.tau[rising] - 1)

    @property
    def z_rec(self):
        """Redshift of recombination, the maximum of the visibility g(eta).

        The peak of the tabulated g refined by the parabola through it and
        its two neighbours; nan when the largest g is at an end of the table.
        """
        rising = self._rising
        g = self.visibility[rising]
        i = int(np.argmax(g))
        if i in (0, len(g) - 1):
            return float("nan")
        a, b, _ = np.polyfit(self.z[rising][i - 1:i + 2], g[i - 1:i + 2], 2)
        return float(-b / (2 * a))

    @property
    def z_half(self):
        """Redshift where hydrogen is half recombined, HydII = HydI.

        The first crossing going down in redshift, interpolated linearly;
        nan when the table starts with HydI >= HydII or never reaches it.
        """
        falling = self._rising[::-1]
        return _first_zero(self.z[falling], (self.HydI - self.HydII)[falling])

    @property
    def x_e_freeze(self):
        """Free electrons per hydrogen nucleus left at the lowest redshift."""
        return float(self.x_e[np.argmin(self.z)])

    def derived(self):
        """{name: value} of z_star, z_rec, z_half and x_e_freeze."""
        return {name: getattr(self, name) for name in DERIVED}

    def plot(self, path):
        """Writes a PNG of x_e(z) above the five species fractions to `path`."""
        from .plot import plot_history
        plot_history(self, path)


def _read_table(path):
    with open(path) as f:
        numbers = np.array(f.read().split(), dtype=float)
    if numbers.size == 0 or numbers.size % 2:
        raise ValueError("%s is not a table of two columns with lines in it" % path)
    return numbers.reshape(-1, 2)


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
