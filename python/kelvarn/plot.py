"""A picture of a recombination history: x_e above the species fractions."""

import math

import numpy as np
from matplotlib.figure import Figure
from matplotlib.ticker import LogLocator, NullFormatter, ScalarFormatter

from .history import SPECIES

SPECIES_LABELS = {
    "HydI": "H I", "HydII": "H II",
    "HeI": "He I", "HeII": "He II", "HeIII": "He III",
}
MARKS = (("z_half", "HydII = HydI", ":"),
         ("z_rec", "peak of visibility", "--"),
         ("z_star", "tau = 1", "-."))
SMALLEST_FRACTION = 1e-8   # lower edge of the species panel


def plot_history(history, path):
    """Writes the PNG: x_e(z) on a logarithmic axis, the five species
    fractions beneath it, redshift falling to the right on a logarithmic
    axis, and the derived redshifts marked in both panels."""
    figure = Figure(figsize=(8, 7), constrained_layout=True)
    electrons, species = figure.subplots(2, 1, sharex=True,
                                         gridspec_kw={"height_ratios": [1, 1.2]})
    z = history.z
    electrons.loglog(z, history.x_e, color="black", label="x_e")
    electrons.set_ylabel("x_e  (free electrons per H nucleus)")
    for name in SPECIES:
        values = getattr(history, name)
        species.loglog(z, np.where(values > 0, values, np.nan),
                       label=SPECIES_LABELS[name])
    species.set_ylim(SMALLEST_FRACTION, 2)
    species.set_ylabel("fraction of all nuclei")
    species.set_xlabel("redshift z")
    species.set_xlim(z.max(), z.min())
    species.xaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
    species.xaxis.set_major_formatter(ScalarFormatter())
    species.xaxis.set_minor_formatter(NullFormatter())
    for name, meaning, style in MARKS:
        value = getattr(history, name)
        if math.isfinite(value):
            for axes in (electrons, species):
                axes.axvline(value, color="grey", linestyle=style, linewidth=1,
                             label="%s = %.1f (%s)" % (name, value, meaning))
    electrons.set_title("Recombination history; x_e = %.3g at z = %.4g"
                        % (history.x_e_freeze, z.min()))
    electrons.legend(loc="lower left", fontsize="small")
    species.legend(handles=species.get_lines()[:len(SPECIES)],
                   loc="lower right", fontsize="small", ncol=2)
    for axes in (electrons, species):
        axes.grid(True, which="major", alpha=0.3)
    figure.savefig(path, format="png", dpi=110)
