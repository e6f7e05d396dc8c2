"""A picture of a recombination history: the electrons, the species, the
temperatures, the 21-cm signal of the dark ages (where the matter
temperature is integrated) and the visibility, in four or five panels."""

from __future__ import annotations

import math
import os

import numpy as np
from matplotlib import rc_context
from matplotlib.figure import Figure
from matplotlib.ticker import FixedLocator, LogLocator, MaxNLocator, NullFormatter, ScalarFormatter

from .tables import SPECIES

__all__ = ["STYLE", "history_figure", "plot_history"]

SPECIES_LABELS = {
    "HydI": "H I",
    "HydII": "H II",
    "HeI": "He I",
    "HeII": "He II",
    "HeIII": "He III",
}
# The derived redshifts marked in the panels: name, label, line style, colour.
MARKS = {
    "z_half": ("z_half (HydII = HydI)", ":", "tab:green"),
    "z_star": ("z_* (tau = 1)", "-", "tab:red"),
    "z_rec": ("z_rec (peak of g in conformal time)", "--", "tab:blue"),
    "z_drag": ("z_drag (tau_d = 1)", "-.", "tab:purple"),
}
SMALLEST_FRACTION = 1e-8  # lower edge of the species panel
HELIUM_ERA = 1500  # the inset of x_e shows the redshifts above this
VISIBLE = 0.02  # the visibility panel shows where g > VISIBLE max g
PRESENT_TICKS = (0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000)
SOURCES = 30  # below this redshift the first sources change the 21-cm signal
ZOOM_STEPS = 4  # the enlargement of the peak shows this many steps either side
# Text and lines large enough for a projected slide (Matplotlib's defaults
# are 10 points and 1.5 points).
STYLE = {"font.size": 13, "lines.linewidth": 1.8, "legend.framealpha": 0.9}


def plot_history(history, path: str | os.PathLike[str]) -> None:
    """Writes the picture of a history (see :func:`history_figure`).

    Parameters
    ----------
    history : History
        The history to draw.
    path : path
        The file, in the format its extension names (``.png``, ``.pdf``,
        ``.svg``, or any other that Matplotlib writes).

    Raises
    ------
    ValueError
        An extension that names no format Matplotlib writes, before drawing.
    """
    with rc_context(STYLE):
        figure = Figure(figsize=(13, 11), constrained_layout=True)
        file_format = _file_format(figure, path)
        history_figure(history, figure)
        figure.savefig(path, format=file_format, dpi=110)


def history_figure(history, figure: Figure | None = None) -> Figure:
    """Draws a history into a Matplotlib figure.

    Left, on a common logarithmic redshift axis falling to the right: x_e
    (with a linear inset of the helium recombinations above z = 1500), the
    five species fractions, the matter and radiation temperatures, and, when
    the matter temperature is integrated (matter_temperature =
    "integrated"), the 21-cm spin temperature and the brightness temperature
    of the dark ages with its trough marked (collisional coupling only: the
    panel greys out z < 30, where the first sources would change it).  The
    quasi-static matter temperature of the standard model leaves the gas
    too warm below z ~ 300 for that signal: its panel is left out, and a
    line under the figure says how to get it.
    Right: the visibility g(z) around its peak on a linear axis, with z_*,
    z_rec and z_drag marked in colours and line styles of their own and
    their values in the legend, and an enlargement of the peak through the
    computed points.

    Parameters
    ----------
    history : History
        The history to draw.
    figure : matplotlib.figure.Figure, optional
        Where to draw (a new 13 x 11 inch figure when None).

    Returns
    -------
    matplotlib.figure.Figure
        The figure drawn.
    """
    if figure is None:
        figure = Figure(figsize=(13, 11), constrained_layout=True)
    with_signal = history.T_m is not None and _integrated(history)
    rows = 4 if with_signal else 3
    grid = figure.add_gridspec(rows, 2, width_ratios=[1.35, 1])
    electrons = figure.add_subplot(grid[0, 0])
    species = figure.add_subplot(grid[1, 0], sharex=electrons)
    temperatures = figure.add_subplot(grid[2, 0], sharex=electrons)
    left = [electrons, species, temperatures]
    if with_signal:
        left.append(figure.add_subplot(grid[3, 0], sharex=electrons))
    visibility = figure.add_subplot(grid[:, 1])
    derived = {name: getattr(history, name) for name in MARKS}

    _electrons(electrons, history)
    _species(species, history)
    _temperatures(temperatures, history, with_signal)
    if with_signal:
        _dark_ages(left[3], history)
    for axes in left:
        for name in ("z_half", "z_star"):
            _mark(axes, name, derived[name])
        axes.grid(True, which="major", alpha=0.3)
    for axes in left[:-1]:
        axes.tick_params(labelbottom=False)
    left[-1].set_xlabel("redshift z")
    electrons.legend(loc="lower left", fontsize="small")
    _visibility(visibility, history, derived)
    figure.suptitle(
        "kelvarn recombination history: x_e = %.3g at z = %.4g"
        % (history.x_e_freeze, history.z.min())
    )
    if history.T_m is not None and not with_signal:
        temperatures.text(
            0.02,
            0.05,
            "the 21-cm signal of the dark ages needs the integrated "
            'T_m:\nmatter_temperature = "integrated", as in the accurate '
            "setting (the default)",
            transform=temperatures.transAxes,
            fontsize="small",
            color="0.3",
        )
    return figure


def _file_format(figure, path):
    extension = os.path.splitext(str(path))[1].lower().lstrip(".")
    formats = figure.canvas.get_supported_filetypes()
    if extension not in formats:
        raise ValueError(
            "cannot tell the picture format of %s: give it the extension "
            ".png, .pdf or .svg (or one of %s)"
            % (path, ", ".join("." + name for name in sorted(formats)))
        )
    return extension


def _log_redshift_axis(axes, z):
    if z.min() < 1:
        # Down to the present: logarithmic in 1 + z, so that z = 0 has its place.
        axes.set_xscale("function", functions=(np.log1p, np.expm1))
        axes.xaxis.set_major_locator(
            FixedLocator([tick for tick in PRESENT_TICKS if z.min() <= tick <= z.max()])
        )
    else:
        axes.set_xscale("log")
        axes.xaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
    axes.set_xlim(z.max(), z.min())
    axes.xaxis.set_major_formatter(ScalarFormatter())
    axes.xaxis.set_minor_formatter(NullFormatter())


def _electrons(axes, history):
    z = history.z
    axes.plot(z, history.x_e, color="black", label="x_e")
    axes.set_yscale("log")
    axes.set_ylabel("x_e  (electrons per H)")
    _log_redshift_axis(axes, z)
    helium = z >= HELIUM_ERA
    if np.count_nonzero(helium) > 1:
        inset = axes.inset_axes([0.5, 0.36, 0.48, 0.5])
        inset.plot(z[helium], history.x_e[helium], color="black")
        inset.set_xlim(z[helium].max(), HELIUM_ERA)
        inset.set_title("helium: x_e on a linear scale", fontsize="small")
        inset.tick_params(labelsize="small")
        inset.xaxis.set_major_locator(MaxNLocator(4))
        inset.yaxis.set_major_locator(MaxNLocator(3))
        inset.grid(True, alpha=0.3)


def _species(axes, history):
    for name in SPECIES:
        values = getattr(history, name)
        axes.plot(history.z, np.where(values > 0, values, np.nan), label=SPECIES_LABELS[name])
    axes.set_yscale("log")
    axes.set_ylim(SMALLEST_FRACTION, 2)
    axes.set_ylabel("fraction of all nuclei")
    axes.legend(
        handles=axes.get_lines()[: len(SPECIES)], loc="lower right", fontsize="small", ncol=3
    )


def _temperatures(axes, history, with_signal):
    z = history.z
    axes.plot(
        z, history.background.radiation_temperature(z), color="tab:orange", label="T_r (radiation)"
    )
    if history.T_m is not None:
        axes.plot(
            z,
            history.T_m,
            color="black",
            label="T_m (matter)" if _integrated(history) else "T_m (matter, quasi-static)",
        )
        if with_signal:
            axes.plot(
                z, history.T_spin, color="tab:green", linestyle="--", label="T_s (21-cm spin)"
            )
    else:
        axes.text(
            0.5,
            0.1,
            "no T_matter.dat: T_m not tabulated",
            transform=axes.transAxes,
            ha="center",
            fontsize="small",
        )
    axes.set_yscale("log")
    axes.set_ylabel("temperature  (K)")
    axes.legend(loc="upper right", fontsize="small")


def _dark_ages(axes, history):
    z = history.z
    axes.set_ylabel("21-cm dT_b  (mK)")
    axes.axhline(0, color="0.5", linewidth=0.5)
    axes.plot(z, history.delta_T_b, color="tab:green", label="dT_b (collisional coupling)")
    if z.min() < SOURCES:
        axes.axvspan(
            min(SOURCES, z.max()),
            z.min(),
            color="0.9",
            linewidth=0,
            label="z < %d: first sources (not included)" % SOURCES,
        )
    depth, z_trough = history.dark_ages_trough
    if math.isfinite(depth):
        axes.plot(
            [z_trough],
            [depth],
            marker="v",
            color="tab:green",
            linestyle="none",
            label="trough %.1f mK at z = %.1f" % (depth, z_trough),
        )
        if depth < 0:  # room under the trough for the legend
            axes.set_ylim(2.1 * depth, -0.15 * depth)
    axes.legend(loc="lower right", fontsize="small")


def _integrated(history):
    """Whether the history's T_m is the integrated one, which the 21-cm
    signal needs (History.T_spin refuses the quasi-static one)."""
    return history.options.get("matter_temperature") == "integrated"


def _visibility(axes, history, derived):
    g = history.visibility
    finite = np.isfinite(g).all() and g.max() > 0
    shown = np.flatnonzero(g > VISIBLE * g.max()) if finite else np.arange(g.size)
    z = history.z[shown.min() : shown.max() + 1]
    axes.plot(
        z, g[shown.min() : shown.max() + 1], color="black", label="g(z) = (dtau/dz) exp(-tau)"
    )
    axes.set_xlim(z.max(), z.min())
    if finite:
        # Room above the peak for the legend, inside the panel.
        axes.set_ylim(0, 1.6 * g.max())
    for name in ("z_star", "z_rec", "z_drag"):
        _mark(axes, name, derived[name], with_value=True)
    axes.set_xlabel("redshift z")
    axes.set_ylabel("visibility g(z)  (per unit redshift)")
    axes.set_title("last scattering")
    axes.legend(loc="upper center", fontsize="small")
    axes.grid(True, alpha=0.3)
    z_star, z_rec = derived["z_star"], derived["z_rec"]
    if math.isfinite(z_star) and math.isfinite(z_rec):
        # z_* and z_rec lie a fraction of a unit apart, about a step, and the
        # peak of g(z) some steps below them: the enlargement shows the
        # computed points of g from ZOOM_STEPS steps above the first of the
        # three to as many below the last, and the marks between.
        indices = [int(np.argmin(np.abs(history.z - value))) for value in (z_star, z_rec)]
        if finite:
            indices.append(int(np.argmax(g)))
        near = slice(max(min(indices) - ZOOM_STEPS, 0), max(indices) + ZOOM_STEPS + 1)
        zoom = axes.inset_axes([0.56, 0.2, 0.41, 0.36])
        zoom.plot(
            history.z[near],
            g[near],
            color="black",
            marker="o",
            markersize=4,
            linewidth=1,
            label="computed points",
        )
        for name in ("z_star", "z_rec"):
            _mark(zoom, name, derived[name])
        zoom.set_xlim(history.z[near].max(), history.z[near].min())
        zoom.set_title("the peak: computed points", fontsize="small")
        zoom.tick_params(labelsize="small")
        zoom.xaxis.set_major_locator(MaxNLocator(4))
        zoom.yaxis.set_major_locator(MaxNLocator(3))
        zoom.grid(True, alpha=0.3)


def _mark(axes, name, value, with_value=False):
    if not math.isfinite(value):
        return
    label, style, colour = MARKS[name]
    axes.axvline(
        value,
        linestyle=style,
        color=colour,
        linewidth=1.2,
        label=("%s = %.2f" % (label, value)) if with_value else label,
    )
