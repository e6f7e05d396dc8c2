#!/usr/bin/env python3
"""kelvarn against RECFAST 1.5.2, HYREC-2 (SWIFT and FULL) and CLASS v3.3.4.

Runs kelvarn through its Python front on the two cosmologies of the peers'
tables in validation/peers/ (the Planck 2018 example set and a WMAP-like
one), to z_end = 0.99 (so that the peers' z = 1 lies inside its table),
and compares its free-electron fraction x_e and matter
temperature T_m with each peer at the peer's own redshifts (z >= 200), and
with HYREC-2 FULL printed down to z = 0 for each setting (the standard
model with its quasi-static matter temperature; the integrated temperature
with three-level hydrogen; and the accurate setting, the integrated
temperature with the calibrated hydrogen atom) down to z = 1:

    python3 validation/compare_peers.py [-o DIR]

writes the figure DIR/peers.png and DIR/peers.pdf (DIR defaults to this
directory) and prints, for every redshift band, the largest |relative
difference| against each peer next to the tolerance that the test
python/tests/test_peer_validation.py asserts.

Interpolation: kelvarn's table is sampled in equal steps of ln(1+z) (1e-3,
that is Delta z = (1+z)/1000: 8 at z = 8000, 1.1 at z = 1100, 0.2 at
z = 200), and its x_e and T_m are smooth on that grid.  Its ln x_e and
ln T_m are interpolated linearly in ln(1+z) onto each peer's redshifts;
the peers' values are used as printed, never interpolated, so RECFAST's
coarse grid (Delta z = 10) is not smeared.  Interpolating from every other
point of the table onto the points left out, which doubles the spacing and
so quadruples the error of linear interpolation, misses ln x_e by at most
2.2e-5 and ln T_m by 7e-7: on the full table the interpolation error is
below 6e-6 in x_e and 2e-7 in T_m, far below every difference shown.  Peer
redshifts outside kelvarn's table (z = 8000: its first line is one step
below z_begin) are left out, not extrapolated.
"""

import argparse
import math
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
PEER_DIRECTORY = HERE / "peers"

try:
    import kelvarn
except ImportError:  # run from a checkout without the venv
    sys.path.insert(0, str(HERE.parent / "python"))
    import kelvarn

# The two cosmologies of the peers' tables, as kelvarn parameters; every
# other entry is that of examples/planck2018 (kelvarn.run's defaults).
COSMOLOGIES = {
    "planck2018": {},
    "wmap-like": {
        "H0": 70.0,
        "omega_b": 0.046,
        "omega_m": 0.046 + 0.234,
        "omega_lambda": 0.72,
        "T0": 2.725,
        "X_M": 1 - 0.24,
    },
}

# File prefix of each peer's tables, its name and colour in the figure; the
# most accurate (the full multi-level atom) first, and drawn on top.
PEERS = (
    ("hyrec2-full", "HYREC-2 FULL", "black"),
    ("hyrec2", "HYREC-2 SWIFT", "tab:blue"),
    ("class-hyrec", "CLASS + HyRec", "tab:cyan"),
    ("recfast", "RECFAST 1.5.2", "tab:red"),
    ("class-recfast", "CLASS + RECFAST", "tab:orange"),
)


@dataclass(frozen=True)
class Band:
    """A closed redshift interval [z_low, z_high] and the largest
    |relative difference| from every peer that kelvarn is expected to stay
    within there, with the physical reason for that size."""

    name: str
    z_high: float
    z_low: float
    tolerance: float  # relative, 0.01 = 1 %
    reason: str


XE_BANDS = (
    Band(
        "He III → He II",
        8000,
        4500,
        0.0025,
        "the peers hold He III in Saha equilibrium with He II; kelvarn "
        "follows its rate equation, whose recombination lags slightly "
        "behind Saha (0.23 % at z = 5800)",
    ),
    Band(
        "He II",
        4500,
        3000,
        1e-6,
        "helium singly ionized, hydrogen fully: x_e = 1 + n_He/n_H in every "
        "code, the same helium-to-hydrogen ratio to 1e-6",
    ),
    Band(
        "He II → He I",
        3000,
        1600,
        0.004,
        "He I recombination hangs on the escape of its 2^1P and 2^3P line "
        "photons, absorbed also by the first neutral hydrogen, which every "
        "code treats its own way (RECFAST and HYREC-2 differ by 0.3 % here)",
    ),
    Band(
        "H recombination",
        1600,
        1000,
        0.016,
        "three-level hydrogen with F_H = 1 (plain case-B rates) recombines "
        "more slowly than the multi-level atom of HYREC-2 and RECFAST's "
        "fudged one (1.125 with its Gaussian corrections), 1.4 % at z = 1300",
    ),
    Band(
        "freeze-out",
        1000,
        200,
        0.125,
        "the same slower recombination leaves about 12 % more residual "
        "ionization: the gap that RECFAST's fudge factor was made to close",
    ),
)

TM_BANDS = (
    Band(
        "tight coupling",
        8000,
        1000,
        1.2e-6,
        "Compton scattering holds T_m to T0 (1+z) to better than 1e-4, "
        "the same in every code; left: the peers' own T_m solvers and "
        "printed digits (RECFAST, 9e-7 near z = 1000)",
    ),
    Band(
        "weakening coupling",
        1000,
        500,
        0.00135,
        "kelvarn's higher x_e couples the gas more strongly to the "
        "radiation: T_m falls about 10 % less below T_r (1.3 % at z = 500)",
    ),
    Band(
        "decoupling",
        500,
        200,
        0.075,
        "kelvarn's T_m is the quasi-static solution with a first-order "
        "drift correction, which holds while Compton scattering outpaces "
        "the expansion many times over; that ratio falls to about 4 at "
        "z = 200, where this gives 6 % and the higher x_e 1.2 %",
    ),
)

# Down to z = 1, against HYREC-2 FULL printed to z = 0, for each setting of
# the physics options: the standard model (quasi-static matter temperature),
# the integrated matter temperature with three-level hydrogen, and the
# accurate setting (the integrated temperature with the calibrated atom).
PRESENT_PEER = "hyrec2-full-z0"
SETTINGS = {
    "quasi_static": {},
    "integrated": {"matter_temperature": "integrated"},
    "accurate": dict(kelvarn.options.ACCURATE),
}
# How each setting is named in the figure and the printed tables.
SETTING_LABELS = {
    "quasi_static": "quasi-static T_m",
    "integrated": "integrated T_m",
    "accurate": "accurate setting",
}

# What three-level hydrogen leaves in x_e below z = 200 whatever the
# temperature: its slower recombination, up to 14 % more residual
# ionization.
_RESIDUAL = (
    "the slower recombination of three-level hydrogen with F_H = 1 leaves "
    "12-14 % more residual ionization (13.8 % at z = 20)"
)

PRESENT_XE_BANDS = {
    "quasi_static": XE_BANDS
    + (
        Band(
            "dark ages",
            200,
            1,
            0.225,
            "besides the residual ionization of three-level hydrogen, the quasi-static "
            "T_m runs up to 74 % too hot below z = 200, which slows recombination: "
            "22 % at z = 1",
        ),
    ),
    "integrated": XE_BANDS + (Band("dark ages", 200, 1, 0.145, _RESIDUAL),),
    # The calibrated atom: what it was fitted to reach against the full
    # multi-level atom (validation/calibration/training.py), as measured on
    # these two cosmologies.
    "accurate": XE_BANDS[:2]
    + (
        Band(
            "He I and H recombination",
            3000,
            700,
            0.001,
            "the calibrated atom's target around last scattering; 0.024 % here, near "
            "z = 1760 where the He I line escape is corrected",
        ),
        Band(
            "freeze-out",
            700,
            200,
            0.003,
            "the calibration's target for the residual ionization; 0.037 % here",
        ),
        Band(
            "dark ages",
            200,
            10,
            0.01,
            "the calibration's target where the gas decouples; 0.17 % here (z = 16)",
        ),
        Band(
            "below the fit",
            10,
            1,
            0.01,
            "nothing was fitted below z = 10, where the correction holds its last values: "
            "0.65 % at z = 1",
        ),
    ),
}

PRESENT_TM_BANDS = {
    "quasi_static": TM_BANDS
    + (
        Band(
            "quasi-static overshoot",
            200,
            20,
            0.75,
            "the quasi-static departure with its first-order drift overshoots as it "
            "nears 0.5, T_m rises above T_r for z ~ 144-100 (+74 % at z = 117): the "
            "standard model's fault that matter_temperature = integrated removes",
        ),
        Band(
            "adiabatic branch",
            20,
            1,
            0.28,
            "the adiabatic cooling from the last coupled step carries the overshoot "
            "down to the present: +27 % at z = 1",
        ),
    ),
    "integrated": (
        TM_BANDS[0],
        Band(
            "weakening coupling",
            1000,
            500,
            0.002,
            "the energy equation integrated to second order; kelvarn's 11 % higher x_e "
            "couples the gas a little more strongly: 0.13 % at z = 500",
        ),
        Band(
            "decoupling",
            500,
            20,
            0.05,
            "the higher x_e keeps Compton heating on longer, 1.2 % at z = 200 and "
            "4.2 % at z = 20 (the step itself adds below 0.03 %)",
        ),
        Band(
            "dark ages to today",
            20,
            1,
            0.05,
            "adiabatic cooling carries the difference of decoupling on: 4.4 % at z = 1",
        ),
    ),
    # With the calibrated atom's x_e the integrated temperature follows the
    # multi-level code's: the targets the accurate setting is held to.
    "accurate": (
        TM_BANDS[0],
        Band(
            "coupling weakens",
            1000,
            200,
            0.002,
            "the accurate setting's target as the gas decouples (x_e within 0.3 % leaves "
            "T_m within a tenth of that); 0.001 % here",
        ),
        Band(
            "dark ages",
            200,
            10,
            0.01,
            "the accurate setting's target for the 21-cm era; 0.002 % here",
        ),
        Band(
            "below the fit",
            10,
            1,
            0.01,
            "adiabatic cooling from the dark ages on, the x_e left below z = 10 barely "
            "coupling the gas any more: 0.003 % at z = 1",
        ),
    ),
}

# Last scattering against CLASS, which prints z_star (tau = 1) and z_rec
# (peak of the visibility in conformal time) for the same cosmologies,
# without reionization: {History attribute: (derived.tsv column, largest
# |kelvarn - CLASS|, reason)}.
LAST_SCATTERING = {
    "z_star": (
        "z_star_tau1",
        0.5,
        "x_e is up to 1.4 % higher between z = 1400 and 1100 (slower "
        "three-level recombination), so tau reaches 1 about 0.45 lower",
    ),
    "z_rec": (
        "z_rec_visibility_peak",
        0.4,
        "kelvarn's x_e falls more steeply from z = 1300 (1.4 % above) to "
        "1000 (0.2 % below), which moves the peak of the visibility up "
        "by about 0.3",
    ),
}


@dataclass
class Comparison:
    """kelvarn against one peer on one cosmology, at the peer's redshifts."""

    cosmology: str
    peer: str
    label: str
    z: np.ndarray  # the peer's redshifts inside kelvarn's table
    x_e: np.ndarray  # (kelvarn - peer) / peer of x_e
    T_m: np.ndarray  # (kelvarn - peer) / peer of T_m


def run_kelvarn(cosmology, workdir, z_end=0.99, **options):
    """kelvarn's History and matter temperature (K) for a cosmology of
    COSMOLOGIES, with the physics `options`, run in `workdir` (which keeps
    the tables)."""
    # the options of each setting are given whole (accurate=False: no preset)
    history = kelvarn.run(
        z_end=z_end, workdir=workdir, accurate=False, **COSMOLOGIES[cosmology], **options
    )
    return history, history.T_m


def run_settings(cosmology, workdir, standard=None):
    """{setting: History} of kelvarn run to z_end = 0.99 on a cosmology of
    COSMOLOGIES with each setting of SETTINGS, in subdirectories of
    `workdir`; `standard`, when given, is the run of the standard model
    already made."""
    return {
        setting: standard
        if setting == "quasi_static" and standard is not None
        else run_kelvarn(cosmology, Path(workdir) / ("%s-%s" % (cosmology, setting)), **options)[0]
        for setting, options in SETTINGS.items()
    }


def read_peer(peer, cosmology):
    """The peer's table as columns z, x_e, T_m (K), in the peer's order
    (`peer`: a file prefix, with its folder for the injection runs)."""
    return np.loadtxt(PEER_DIRECTORY / ("%s_%s.tsv.gz" % (peer, cosmology)), ndmin=2)


def read_derived():
    """derived.tsv as {(peer, cosmology): {column: float}}."""
    with open(PEER_DIRECTORY / "derived.tsv") as table:
        names = table.readline().lstrip("#").split()
        rows = [line.split() for line in table if line.strip()]
    return {(row[0], row[1]): dict(zip(names[2:], map(float, row[2:]))) for row in rows}


def relative_difference(z, values, z_peer, values_peer):
    """(kelvarn - peer) / peer at the peer's redshifts inside kelvarn's table.

    `z`, `values`: kelvarn's table (any order, values > 0); `z_peer`,
    `values_peer`: the peer's.  ln(values) is interpolated linearly in
    ln(1+z).  Returns (the peer redshifts kept, the differences).
    """
    rising = np.argsort(z)
    inside = (z_peer >= z[rising[0]]) & (z_peer <= z[rising[-1]])
    z_peer = z_peer[inside]
    ln_values = np.interp(np.log1p(z_peer), np.log1p(z[rising]), np.log(values[rising]))
    return z_peer, np.expm1(ln_values - np.log(values_peer[inside]))


def compare(cosmology, history, T_m):
    """A Comparison with every peer for kelvarn's run of `cosmology`."""
    comparisons = []
    for peer, label, _ in PEERS:
        z_peer, x_e_peer, T_m_peer = read_peer(peer, cosmology).T
        z, x_e = relative_difference(history.z, history.x_e, z_peer, x_e_peer)
        _, T = relative_difference(history.z, T_m, z_peer, T_m_peer)
        comparisons.append(Comparison(cosmology, peer, label, z, x_e, T))
    return comparisons


def compare_present(cosmology, histories):
    """A Comparison with HYREC-2 FULL to z = 0 for each kelvarn History in
    `histories` (setting of SETTINGS -> History); its peer is
    "hyrec2-full-z0:<setting>"."""
    z_peer, x_e_peer, T_m_peer = read_peer(PRESENT_PEER, cosmology).T
    comparisons = []
    for choice, history in histories.items():
        z, x_e = relative_difference(history.z, history.x_e, z_peer, x_e_peer)
        _, T = relative_difference(history.z, history.T_m, z_peer, T_m_peer)
        comparisons.append(
            Comparison(
                cosmology,
                "%s:%s" % (PRESENT_PEER, choice),
                "HYREC-2 FULL, %s" % SETTING_LABELS[choice],
                z,
                x_e,
                T,
            )
        )
    return comparisons


def bands_of(comparison, quantity):
    """The bands that hold for `quantity` ("x_e" or "T_m") of a comparison."""
    if comparison.peer.startswith(PRESENT_PEER + ":"):
        choice = comparison.peer.split(":", 1)[1]
        return (PRESENT_XE_BANDS if quantity == "x_e" else PRESENT_TM_BANDS)[choice]
    return XE_BANDS if quantity == "x_e" else TM_BANDS


def band_maxima(z, difference, bands):
    """Largest |difference| in each band (nan for a band without points)."""
    maxima = []
    for band in bands:
        inside = (z >= band.z_low) & (z <= band.z_high)
        maxima.append(float(np.abs(difference[inside]).max()) if inside.any() else math.nan)
    return maxima


def report(comparisons):
    """Text table: per quantity, the band maxima (%) of every comparison and
    the tolerances; those to z = 1 a table for each setting."""
    lines = []
    tables = [
        (quantity, bands, [c for c in comparisons if bands_of(c, quantity) is bands])
        for quantity, bands in (("x_e", XE_BANDS), ("T_m", TM_BANDS))
    ]
    tables += [
        (
            quantity,
            table[choice],
            [c for c in comparisons if c.peer == "%s:%s" % (PRESENT_PEER, choice)],
        )
        for choice in SETTINGS
        for quantity, table in (("x_e", PRESENT_XE_BANDS), ("T_m", PRESENT_TM_BANDS))
    ]
    for quantity, bands, selected in tables:
        if not selected:
            continue
        header = ["|d%s/%s| max, %%" % (quantity, quantity)] + [
            "%s %g-%g" % (band.name, band.z_high, band.z_low) for band in bands
        ]
        rows = [
            ["%s, %s" % (c.cosmology, c.label)]
            + ["%.4g" % (100 * m) for m in band_maxima(c.z, getattr(c, quantity), bands)]
            for c in selected
        ]
        rows.append(["tolerance"] + ["%.4g" % (100 * band.tolerance) for band in bands])
        widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]
        for row in [header] + rows:
            lines.append(
                "  ".join(
                    cell.rjust(width) if i else cell.ljust(width)
                    for i, (cell, width) in enumerate(zip(row, widths))
                )
            )
        lines.append("")
    return "\n".join(lines)


PERCENT_LINEAR_BELOW = 1e-3  # symmetric-log axis: linear within +-0.001 %


# Colour and line of each setting against HYREC-2 FULL to z = 0.
PRESENT_STYLES = {
    "quasi_static": ("0.45", "--"),
    "integrated": ("tab:green", "-"),
    "accurate": ("tab:purple", "-"),
}


def draw(comparisons, stem):
    """Writes stem.png and stem.pdf: Delta x_e / x_e (top) and Delta T_m / T_m
    (bottom) in percent against each peer, one column per cosmology, from
    z = 8000 down to 1: the peers' tables to z = 200, HYREC-2 FULL to z = 0
    for each setting of SETTINGS.  The tolerance of each band is shaded:
    grey those of every peer (z >= 200), green those of the integrated
    temperature below.  Returns the two paths."""
    from matplotlib.figure import Figure
    from matplotlib.ticker import FixedLocator, NullFormatter, ScalarFormatter

    cosmologies = list(dict.fromkeys(c.cosmology for c in comparisons))
    figure = Figure(figsize=(12, 7), constrained_layout=True)
    axes = figure.subplots(2, len(cosmologies), sharex=True, sharey="row", squeeze=False)
    for column, cosmology in enumerate(cosmologies):
        for row, (quantity, bands, present) in enumerate(
            (("x_e", XE_BANDS, PRESENT_XE_BANDS), ("T_m", TM_BANDS, PRESENT_TM_BANDS))
        ):
            ax = axes[row, column]
            # below z = 200 (where only HYREC-2 FULL to z = 0 reaches) the
            # bands of the integrated temperature, cut at 200
            below = [
                Band(band.name, min(band.z_high, 200), band.z_low, band.tolerance, band.reason)
                for band in present["integrated"]
                if band.z_low < 200
            ]
            for band in bands + tuple(below):
                ax.fill_between(
                    [band.z_low, band.z_high],
                    -100 * band.tolerance,
                    100 * band.tolerance,
                    linewidth=0,
                    color="0.88" if band in bands else "#dcefdc",
                    label="test tolerance"
                    if band is bands[0]
                    else "tolerance, integrated T_m"
                    if band is below[0]
                    else None,
                )
            for rank, (peer, label, colour) in enumerate(PEERS):
                for c in comparisons:
                    if (c.cosmology, c.peer) == (cosmology, peer):
                        ax.plot(
                            c.z,
                            100 * getattr(c, quantity),
                            color=colour,
                            linewidth=0.9,
                            label=label,
                            zorder=10 - rank,
                        )
            for choice, (colour, style) in PRESENT_STYLES.items():
                for c in comparisons:
                    if (c.cosmology, c.peer) == (cosmology, "%s:%s" % (PRESENT_PEER, choice)):
                        ax.plot(
                            c.z,
                            100 * getattr(c, quantity),
                            color=colour,
                            linestyle=style,
                            linewidth=1.1,
                            label="HYREC-2 FULL to z = 0, %s" % SETTING_LABELS[choice],
                            zorder=11,
                        )
            ax.set_yscale("symlog", linthresh=PERCENT_LINEAR_BELOW, linscale=0.5)
            ax.axhline(0, color="0.5", linewidth=0.5)
            ax.axvline(200, color="0.6", linewidth=0.6, linestyle=":")
            ax.grid(True, which="major", alpha=0.3)
            for band in bands + tuple(below):
                ax.text(
                    math.sqrt(band.z_low * band.z_high),
                    -3,
                    band.name.replace(" → ", "\n→ ").replace(" to ", "\nto "),
                    ha="center",
                    va="center",
                    fontsize="x-small",
                    color="0.3",
                )
        axes[0, column].set_title("%s: (kelvarn − peer) / peer" % cosmology)
        bottom = axes[1, column]
        bottom.set_xscale("log")
        bottom.set_xlim(8000, 1)
        bottom.xaxis.set_major_locator(
            FixedLocator([1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000])
        )
        bottom.xaxis.set_major_formatter(ScalarFormatter())
        bottom.xaxis.set_minor_formatter(NullFormatter())
        bottom.set_xlabel("redshift z")
    axes[0, 0].set_ylim(-30, 30)
    axes[1, 0].set_ylim(-100, 100)
    axes[0, 0].set_ylabel("Δx_e / x_e  [%]")
    axes[1, 0].set_ylabel("ΔT_m / T_m  [%]")
    axes[1, 0].legend(loc="lower left", fontsize="x-small", ncol=2)
    paths = [Path("%s.%s" % (stem, suffix)) for suffix in ("png", "pdf")]
    for path in paths:
        figure.savefig(
            path,
            dpi=100,
            metadata={"Software": None}
            if path.suffix == ".png"
            else {"Creator": None, "Producer": None, "CreationDate": None},
        )
    return paths


def last_scattering_differences(cosmology, history):
    """{(name, peer): kelvarn's value minus CLASS's} for each entry of
    LAST_SCATTERING and each CLASS run of `cosmology`."""
    derived = read_derived()
    return {
        (name, peer): getattr(history, name) - derived[(peer, cosmology)][column]
        for name, (column, _, _) in LAST_SCATTERING.items()
        for peer in ("class-hyrec", "class-recfast")
    }


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 validation/compare_peers.py",
        description="Compare kelvarn's x_e and T_m with RECFAST, HYREC-2 and CLASS "
        "on the Planck 2018 and a WMAP-like cosmology.",
    )
    parser.add_argument(
        "-o",
        "--output-dir",
        type=Path,
        default=HERE,
        help="where to write peers.png and peers.pdf (default: %(default)s)",
    )
    args = parser.parse_args(argv)
    args.output_dir.mkdir(parents=True, exist_ok=True)
    comparisons = []
    with tempfile.TemporaryDirectory(prefix="kelvarn-peers-") as scratch:
        for cosmology in COSMOLOGIES:
            history, T_m = run_kelvarn(cosmology, Path(scratch) / cosmology)
            comparisons += compare(cosmology, history, T_m)
            comparisons += compare_present(
                cosmology, run_settings(cosmology, Path(scratch), standard=history)
            )
            differences = last_scattering_differences(cosmology, history)
            for name, (_, tolerance, _) in LAST_SCATTERING.items():
                print(
                    "%s: %s = %.2f; minus CLASS + HyRec %+.2f, minus CLASS + RECFAST "
                    "%+.2f (tolerance %g)"
                    % (
                        cosmology,
                        name,
                        getattr(history, name),
                        differences[(name, "class-hyrec")],
                        differences[(name, "class-recfast")],
                        tolerance,
                    )
                )
    print()
    print(report(comparisons))
    for path in draw(comparisons, args.output_dir / "peers"):
        print("wrote %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
