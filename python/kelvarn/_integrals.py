"""The two quadratures of the derived quantities: the running integral of a
tabulated function, and Gauss-Legendre sums for smooth functions on a finite
interval.  NumPy only, so that the package needs no more than NumPy and
Matplotlib; where the compiled module kelvarn._core is installed, the
running integral is computed there, the same operations in the same order
(the same doubles), without the overhead of some forty NumPy calls.
"""

import importlib

import numpy as np

GAUSS_POINTS = 20
_NODES, _WEIGHTS = np.polynomial.legendre.leggauss(GAUSS_POINTS)


def _compiled():
    """kelvarn._core when it is installed and has the running integral."""
    try:
        core = importlib.import_module(__package__ + "._core")
    except ImportError:
        return None
    return core if hasattr(core, "running_integral") else None


_core = _compiled()


class RunningIntegral:
    """F(x) = integral of f from x[0] to x, for f tabulated at rising x.

    Between two nodes f is the cubic Hermite interpolant whose slopes at the
    nodes are the second-order differences of numpy.gradient, and F is its
    exact integral: on every interval the trapezoid h (f0 + f1) / 2 plus the
    slope correction h^2 (d0 - d1) / 12.  On an even grid the corrections add
    up to those of the ends, so the error falls as h^4 (Euler-Maclaurin); on
    kelvarn's grid of 1e-3 in ln(1+z) it is far below the 8 digits of the
    tables.

    Parameters
    ----------
    x : array_like
        The nodes, rising.
    f : array_like
        The values at the nodes.
    compiled : bool, default True
        Whether kelvarn._core computes it, where installed (False: NumPy
        alone; the numbers are the same).

    Attributes
    ----------
    x, f : numpy.ndarray
        The nodes and values.
    d : numpy.ndarray
        The slopes at the nodes.
    at_nodes : numpy.ndarray
        F at every node, 0 at x[0].
    """

    def __init__(self, x, f, compiled=True):
        self.x = np.ascontiguousarray(x, dtype=float)
        self.f = np.ascontiguousarray(f, dtype=float)
        self._core = _core if compiled and self.x.size >= 3 else None
        if self._core is not None:
            self.d, self.at_nodes = self._core.running_integral(self.x, self.f)
            return
        self.d = np.gradient(self.f, self.x, edge_order=2)
        h = np.diff(self.x)
        pieces = h / 2 * (self.f[:-1] + self.f[1:]) + h * h / 12 * (self.d[:-1] - self.d[1:])
        self.at_nodes = np.concatenate(([0.0], np.cumsum(pieces)))

    def solve(self, level):
        """Where the integral first reaches a level.

        Parameters
        ----------
        level : float
            The level, > 0.

        Returns
        -------
        float
            The smallest x where F(x) = level, to the last few bits of x;
            nan when F stays below `level` on the table.
        """
        if self._core is not None:
            return self._core.integral_level(self.x, self.f, self.d, self.at_nodes, level)
        reached = np.flatnonzero(self.at_nodes >= level)
        if level <= 0 or reached.size == 0:
            return float("nan")
        i = reached[0] - 1
        # F on [x[i], x[i+1]] as a polynomial in t = (x - x[i]) / h, whose
        # bisection runs on plain floats
        x, h = float(self.x[i]), float(self.x[i + 1] - self.x[i])
        start, f0, f1 = float(self.at_nodes[i]), float(self.f[i]), float(self.f[i + 1])
        hd0, hd1 = h * float(self.d[i]), h * float(self.d[i + 1])
        low, high = 0.0, 1.0  # F(x[i] + t h) - level changes sign in [0, 1]
        for _ in range(60):
            t = (low + high) / 2
            t2, t3, t4 = t * t, t * t * t, t * t * t * t
            within = start + h * (
                f0 * (t - t3 + t4 / 2)
                + hd0 * (t2 / 2 - 2 * t3 / 3 + t4 / 4)
                + f1 * (t3 - t4 / 2)
                + hd1 * (t4 / 4 - t3 / 3)
            )
            if within < level:
                low = t
            else:
                high = t
        return x + (low + high) / 2 * h


def gauss_legendre(f, edges):
    """Integral of f from edges[0] to edges[-1]: the GAUSS_POINTS-point
    Gauss-Legendre rule on each panel between neighbouring edges.  f takes
    and returns NumPy arrays; it is evaluated inside the panels only, never
    at an edge.  Exact for polynomials of degree 39 on each panel: for a
    function analytic on a neighbourhood of each panel several panel widths
    wide, the error is far below the rounding of the sum.

    Parameters
    ----------
    f : callable
        Takes and returns NumPy arrays of the same shape.
    edges : array_like
        The edges of the panels, in order.

    Returns
    -------
    float
        The integral.
    """
    edges = np.asarray(edges, dtype=float)
    half = (edges[1:] - edges[:-1])[:, None] / 2
    middle = (edges[1:] + edges[:-1])[:, None] / 2
    return float(np.sum(half * _WEIGHTS * f(middle + half * _NODES)))
