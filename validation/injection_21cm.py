#!/usr/bin/env python3
"""kelvarn's physics options against HYREC-2 FULL: dark-matter energy
injection, and the 21-cm signal of the dark ages.

    python3 validation/injection_21cm.py [-o DIR]

Injection: kelvarn runs the Planck 2018 example set with each setting of
SETTINGS (the integrated matter temperature with three-level hydrogen, and
the accurate setting: the same with the calibrated hydrogen atom), without
injection and with each injection of the peer's runs in
validation/peers/injection/ (annihilation p_ann = 3.2e-28 and 3.2e-27
cm^3 s^-1 GeV^-1 deposited on the spot, 3.2e-28 with delayed deposition,
decay 1e-27 s^-1), down to z = 0.99.  What is compared is the effect of the
injection: x_e and T_m with injection over those without, kelvarn's ratio
against HYREC-2's at HYREC-2's redshifts 10 <= z <= 1000.  The ratio takes
the base model out of the comparison (the three-level atom leaves 12-14 %
more residual ionization than HYREC-2's multi-level one, the calibrated
atom 0.2 %) as far as the injection's effect does not itself depend on it.

Dark ages: the brightness temperature of the 21-cm line (see
kelvarn.spin_temperature) from kelvarn's x_e and T_m with each setting, and
from HYREC-2 FULL's x_e and T_m with the same code and background; the
depth and redshift of their troughs are compared.

Writes DIR/injection.png and DIR/dark_ages.png (and .pdf; DIR defaults to
this directory) and prints the largest differences next to the tolerances
that python/tests/test_peer_validation.py asserts.  Interpolation as in
compare_peers.py.
"""

import argparse
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np

import compare_peers
from compare_peers import Band, relative_difference

kelvarn = compare_peers.kelvarn
from kelvarn.spin_temperature import dark_ages_signal, trough  # noqa: E402

HERE = Path(__file__).resolve().parent
INTEGRATED = {"matter_temperature": "integrated"}

# The settings compared (injection needs the integrated temperature): the
# three-level atom, and the accurate setting's calibrated one.
SETTINGS = {"integrated": INTEGRATED, "accurate": dict(kelvarn.options.ACCURATE)}

# The peer's injection runs (validation/peers/injection/), by the end of
# their file names, with kelvarn's options for the same injection.
CASES = {
    "pann3.2e-28": {"p_ann": 3.2e-28},
    "pann3.2e-27": {"p_ann": 3.2e-27},
    "decay1e-27": {"decay_rate": 1e-27},
    "pann3.2e-28_delayed": {"p_ann": 3.2e-28, "deposition": "delayed"},
}

# |kelvarn's ratio / HYREC-2's ratio - 1| of x_e and of T_m, by setting.
INJECTION_BANDS = {
    "integrated": (
        Band(
            "recombination to the dark ages",
            1000,
            20,
            0.10,
            "the injection's effect in x_e and T_m, with heat, ionization and excitation "
            "split alike; left: the base model, whose 12-14 % higher residual ionization "
            "weakens the relative effect of a given ionization (5.5 % for p_ann = 3.2e-27, "
            "9.1 % for decay at z = 20)",
        ),
        Band(
            "end of the dark ages",
            20,
            10,
            0.11,
            "decay ionizes most where little else does, and the ratio carries the base "
            "model's +13.6 % in the residual ionization in full: 10.8 % at z = 10, while x_e "
            "with decay itself agrees with HYREC-2's within 1.3 % and T_m within 0.1 %",
        ),
    ),
    "accurate": (
        Band(
            "recombination to the end of the dark ages",
            1000,
            10,
            0.05,
            "with the calibrated atom's base within 0.2 % of HYREC-2's, what is left is the "
            "injection's own effect: x_e with p_ann = 3.2e-27 falls below HYREC-2's as the "
            "injected ionization grows and the gas cools, 1.8 % at z = 20 and 2.9 % at "
            "z = 10 in the ratio (the calibration was fitted without injection); below 1 % "
            "for the other three cases, T_m's ratio within 0.24 % for all four",
        ),
    ),
}

# The trough of delta T_b from kelvarn's x_e and T_m against that from
# HYREC-2 FULL's, by setting: (relative depth, reason), (redshift, reason).
TROUGH_DEPTH = {
    "integrated": (
        0.10,
        "the three-level atom's 11-14 % higher x_e keeps the gas 2-4 % "
        "warmer through the dark ages: a trough 5.5 % shallower",
    ),
    "accurate": (
        0.03,
        "the calibrated atom's x_e, within 0.2 % of HYREC-2's below "
        "z = 200, leaves T_m within 0.002 %: the troughs' depths agree "
        "to 0.003 %; 3 % is what a 21-cm forecast asks",
    ),
}
TROUGH_REDSHIFT = {
    "integrated": (
        5.0,
        "the warmer gas decouples from the radiation a little later: "
        "the trough lies 1.1 lower in z",
    ),
    "accurate": (
        0.5,
        "0.01 apart with the calibrated atom (the 2-4 % warmer gas of the "
        "three-level atom moves it by 1.1)",
    ),
}


@dataclass
class InjectionComparison:
    """kelvarn's effect of one injection against HYREC-2's, at the peer's
    redshifts 10 <= z <= 1000: (kelvarn ratio) / (peer ratio) - 1."""

    case: str
    z: np.ndarray
    x_e: np.ndarray
    T_m: np.ndarray
    kelvarn_x_e: np.ndarray  # kelvarn's ratios themselves, for the figure
    kelvarn_T_m: np.ndarray
    peer_x_e: np.ndarray
    peer_T_m: np.ndarray


def run_injection(workdir):
    """{setting: {case: History}}: kelvarn with each setting of SETTINGS and
    each injection of CASES, and the run without ("base"), in `workdir`."""
    workdir = Path(workdir)
    return {
        setting: {
            case: kelvarn.run(
                z_end=0.99, workdir=workdir / setting / case, accurate=False, **settings, **options
            )
            for case, options in {"base": {}, **CASES}.items()
        }
        for setting, settings in SETTINGS.items()
    }


def read_injection_peer(case):
    return compare_peers.read_peer("injection/hyrec2-full-z0", "planck2018_" + case)


def compare_injection(histories, z_low=10, z_high=1000):
    """An InjectionComparison for every case of CASES, from the {case:
    History} of one setting."""
    base_peer = compare_peers.read_peer(compare_peers.PRESENT_PEER, "planck2018")
    base = histories["base"]
    comparisons = []
    for case in CASES:
        peer = read_injection_peer(case)
        np.testing.assert_array_equal(peer[:, 0], base_peer[:, 0])
        inside = (peer[:, 0] >= z_low) & (peer[:, 0] <= z_high)
        z = peer[inside, 0]
        ratios = {}
        for column, name in ((1, "x_e"), (2, "T_m")):
            _, with_injection = relative_difference(
                histories[case].z, getattr(histories[case], name), z, peer[inside, column]
            )
            _, without = relative_difference(
                base.z, getattr(base, name), z, base_peer[inside, column]
            )
            peer_ratio = peer[inside, column] / base_peer[inside, column]
            ours = (1 + with_injection) / (1 + without) * peer_ratio
            ratios[name] = (ours, peer_ratio)
        comparisons.append(
            InjectionComparison(
                case,
                z,
                ratios["x_e"][0] / ratios["x_e"][1] - 1,
                ratios["T_m"][0] / ratios["T_m"][1] - 1,
                ratios["x_e"][0],
                ratios["T_m"][0],
                ratios["x_e"][1],
                ratios["T_m"][1],
            )
        )
    return comparisons


def troughs(history, cosmology="planck2018"):
    """(kelvarn's trough, HYREC-2 FULL's trough), each (depth in mK, z),
    with the background of `history`, and the peer's (z, delta T_b)."""
    z, x_e, T_m = compare_peers.read_peer(compare_peers.PRESENT_PEER, cosmology).T
    _, signal = dark_ages_signal(z, x_e, T_m, history.background)
    return history.dark_ages_trough, trough(z, signal), (z, signal)


# Line of each setting in the figures (HYREC-2 FULL dashed).
SETTING_STYLES = {
    "integrated": (":", "three-level H, integrated T_m"),
    "accurate": ("-", "accurate setting"),
}


def draw_injection(comparisons, stem):
    """Writes stem.png and .pdf from {setting: [InjectionComparison]}: on
    top the ratios with and without injection of x_e and T_m, kelvarn with
    each setting and HYREC-2 FULL (dashed); below, kelvarn's ratio over
    HYREC-2's, minus 1, in percent."""
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    figure = Figure(figsize=(11, 7.5), constrained_layout=True)
    axes = figure.subplots(2, 2, sharex=True, height_ratios=(3, 2))
    colours = dict(zip(CASES, ("tab:blue", "tab:red", "tab:purple", "tab:green")))
    for setting, (style, _) in SETTING_STYLES.items():
        for comparison in comparisons[setting]:
            colour = colours[comparison.case]
            for column, (ours, peer, difference) in enumerate(
                (
                    (comparison.kelvarn_x_e, comparison.peer_x_e, comparison.x_e),
                    (comparison.kelvarn_T_m, comparison.peer_T_m, comparison.T_m),
                )
            ):
                axes[0, column].plot(comparison.z, ours, color=colour, linestyle=style)
                if setting == "accurate":
                    axes[0, column].plot(
                        comparison.z, peer, color=colour, linestyle="--", linewidth=0.9
                    )
                axes[1, column].plot(comparison.z, 100 * difference, color=colour, linestyle=style)
    for column, name in enumerate(("x_e", "T_m")):
        top, bottom = axes[:, column]
        top.set_xscale("log")
        top.set_yscale("log")
        top.set_xlim(1000, 10)
        top.set_ylabel("%s with injection / without" % name)
        bottom.set_ylabel("kelvarn / HYREC-2 − 1  [%]")
        bottom.set_xlabel("redshift z")
        bottom.axhline(0, color="0.5", linewidth=0.5)
        for ax in (top, bottom):
            ax.grid(True, which="both", alpha=0.3)
    handles = [Line2D([], [], color=colour, label=case) for case, colour in colours.items()]
    handles += [
        Line2D([], [], color="0.3", linestyle=style, label="kelvarn, " + label)
        for style, label in SETTING_STYLES.values()
    ]
    handles.append(Line2D([], [], color="0.3", linestyle="--", label="HYREC-2 FULL"))
    axes[0, 0].legend(handles=handles, fontsize="x-small", loc="upper left")
    axes[0, 0].set_title("dark-matter injection: ionization")
    axes[0, 1].set_title("dark-matter injection: heating")
    return _save(figure, stem)


def draw_dark_ages(histories, stem):
    """Writes stem.png and .pdf: delta T_b of the dark ages from kelvarn's
    history with each setting ({setting: History}) and from HYREC-2 FULL's
    x_e and T_m."""
    from matplotlib.figure import Figure

    figure = Figure(figsize=(7, 4.2), constrained_layout=True)
    ax = figure.subplots()
    for setting, colour in (("integrated", "tab:green"), ("accurate", "tab:purple")):
        history = histories[setting]
        ours, peers, (z_peer, signal_peer) = troughs(history)
        ax.plot(
            history.z,
            history.delta_T_b,
            color=colour,
            linewidth=2.5 if setting == "accurate" else 1.5,
            label="kelvarn, %s: trough %.1f mK at z = %.1f"
            % ((SETTING_STYLES[setting][1],) + ours),
        )
    ax.plot(
        z_peer,
        signal_peer,
        color="black",
        linestyle="--",
        label="HYREC-2 FULL x_e, T_m: trough %.1f mK at z = %.1f" % peers,
    )
    ax.axvspan(30, 0.99, color="0.9", linewidth=0, label="z < 30: first sources (not included)")
    ax.set_xscale("function", functions=(np.log1p, np.expm1))
    ax.set_xlim(1000, 1)
    ax.set_xticks([1, 2, 5, 10, 20, 50, 100, 200, 500, 1000])
    ax.set_xticklabels(["1", "2", "5", "10", "20", "50", "100", "200", "500", "1000"])
    ax.set_xlabel("redshift z")
    ax.set_ylabel("21-cm δT_b  [mK]")
    ax.set_title("the 21-cm signal of the dark ages (collisional coupling), planck2018")
    ax.axhline(0, color="0.5", linewidth=0.5)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize="small", loc="lower left")
    return _save(figure, stem)


def _save(figure, stem):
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


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 validation/injection_21cm.py",
        description="Compare kelvarn's dark-matter injection and dark-ages 21-cm signal "
        "with HYREC-2 FULL.",
    )
    parser.add_argument(
        "-o",
        "--output-dir",
        type=Path,
        default=HERE,
        help="where to write the figures (default: %(default)s)",
    )
    args = parser.parse_args(argv)
    args.output_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="kelvarn-injection-") as scratch:
        histories = run_injection(scratch)
    comparisons = {setting: compare_injection(runs) for setting, runs in histories.items()}
    print("|kelvarn ratio / HYREC-2 ratio - 1| max, %, with injection over without")
    for setting, bands in INJECTION_BANDS.items():
        print(
            " %s (tolerances: %s)"
            % (setting, "; ".join("%s %.3g" % (band.name, 100 * band.tolerance) for band in bands))
        )
        for comparison in comparisons[setting]:
            cells = []
            for name in ("x_e", "T_m"):
                maxima = compare_peers.band_maxima(comparison.z, getattr(comparison, name), bands)
                cells += [
                    "%s %s %.3g" % (name, band.name, 100 * m) for band, m in zip(bands, maxima)
                ]
            print("  %-20s %s" % (comparison.case, "; ".join(cells)))
    print("21-cm trough, planck2018:")
    for setting, runs in histories.items():
        ours, peers, _ = troughs(runs["base"])
        print(
            "  %s: kelvarn %.2f mK at z = %.2f, from HYREC-2 FULL %.2f mK at z = %.2f"
            % ((setting,) + ours + peers)
        )
    for path in draw_injection(comparisons, args.output_dir / "injection") + draw_dark_ages(
        {setting: runs["base"] for setting, runs in histories.items()},
        args.output_dir / "dark_ages",
    ):
        print("wrote %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
