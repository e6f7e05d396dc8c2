"""A picture of a grid: x_e(z) of its points, and a derived quantity
against a varied parameter."""

import numpy as np
from matplotlib import colormaps, rc_context
from matplotlib.cm import ScalarMappable
from matplotlib.collections import LineCollection
from matplotlib.colors import Normalize
from matplotlib.figure import Figure

from ..plot import STYLE

MAX_CURVES = 2000  # curves drawn at most; a larger grid is thinned evenly


def plot_grid(result, path, color=None, derived="z_star", against=None):
    """Writes the picture of `result` (a GridResult, see grid_figure) to
    `path`, in the format of its extension (PNG, PDF, SVG ...)."""
    with rc_context(STYLE):
        grid_figure(result, color, derived, against).savefig(path, dpi=110)


def grid_figure(result, color=None, derived="z_star", against=None):
    """The picture of `result` (a GridResult) as a Matplotlib Figure.

    Left: x_e(z) of the points that are done (at most MAX_CURVES of them,
    evenly spread), coloured by the parameter `color` (default: the first
    varied one).  Right: the derived quantity `derived` against the
    parameter `against` (default: the first varied parameter other than
    `color`, so that the panel shows two of them; `color` itself when no
    other is varied), coloured the same way.
    Raises ValueError when the grid has no point done, KeyError for a name
    the grid does not hold.
    """
    done = np.flatnonzero(result.done)
    if done.size == 0:
        raise ValueError("%s has no point done to draw" % result.path)
    color = color or (result.varied[0] if result.varied else next(iter(result.params)))
    others = [name for name in result.varied if name != color]
    against = against or (others[0] if others else color)
    for name in (color, against):
        if name not in result.params:
            raise KeyError(
                "%s sets no parameter %s; it sets %s"
                % (result.path, name, ", ".join(result.params))
            )
    if derived not in result.derived:
        raise KeyError(
            "%s holds no derived quantity %s; it holds %s"
            % (result.path, derived, ", ".join(result.derived) or "none")
        )
    drawn = done[
        np.unique(np.linspace(0, done.size - 1, min(done.size, MAX_CURVES)).round().astype(int))
    ]
    shade = result.params[color].astype(float)
    norm = Normalize(shade[done].min(), shade[done].max())
    if norm.vmin == norm.vmax:
        norm = Normalize(norm.vmin - 1, norm.vmax + 1)
    cmap = colormaps["viridis"]

    figure = Figure(figsize=(13, 5.5), constrained_layout=True)
    curves, scatter = figure.subplots(1, 2)
    z = result.z
    x_e = result.rows("x_e", drawn)
    lines = LineCollection(
        [np.column_stack((z, row)) for row in x_e],
        colors=cmap(norm(shade[drawn])),
        linewidths=1,
        alpha=0.8,
    )
    curves.add_collection(lines)
    curves.set_xscale("log")
    curves.set_yscale("log")
    positive = x_e[np.isfinite(x_e) & (x_e > 0)]
    curves.set_xlim(z.max(), z.min())
    curves.set_ylim(positive.min() / 1.5, positive.max() * 1.5)
    curves.set_xlabel("redshift z")
    curves.set_ylabel("x_e  (electrons per H)")
    curves.set_title(
        "x_e(z) of %d of %d points done" % (drawn.size, done.size)
        if drawn.size < done.size
        else "x_e(z) of the %d points done" % done.size
    )
    scatter.scatter(
        result.params[against][done],
        result.derived[derived][done],
        c=shade[done],
        cmap=cmap,
        norm=norm,
        s=40 if done.size <= 500 else 12,
    )
    scatter.set_xlabel(against)
    scatter.set_ylabel(derived)
    scatter.set_title(
        "%s against %s%s" % (derived, against, ", colour: %s" % color if color != against else "")
    )
    figure.colorbar(ScalarMappable(norm=norm, cmap=cmap), ax=[curves, scatter], label=color)
    for axes in (curves, scatter):
        axes.grid(True, alpha=0.3)
    return figure
