#!/usr/bin/env python3
"""The standard model and the accurate setting side by side, against the peers.

    python3 validation/calibration/compare_settings.py

runs kelvarn (as built) with both settings of training.SETTINGS (the
standard three-level atom, and kelvarn.run(accurate=True): the calibrated
hydrogen atom with the integrated matter temperature) and prints, as
Markdown tables for the documentation (docs/user/accurate.md):

1. on the Planck 2018 cosmology (validation/peers/), the largest |dx_e/x_e|
   against each peer band by band, and z_* and z_drag against CLASS;
2. on the training cosmologies (training.py), the largest |dx_e/x_e|
   and |dT_m/T_m| against HYREC-2 FULL band by band, and the largest
   |dz_*| and |dz_drag|, on each group of training.GROUPS: the fitted and
   the held-back cosmologies of the wide set, and the earlier set.
"""

import sys
import tempfile
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent))
import training  # noqa: E402
import compare_peers  # noqa: E402
import kelvarn  # noqa: E402

# Bands of the Planck 2018 comparison: (label, z_high, z_low).
PEER_BANDS = (("3000–1600", 3000, 1600), ("1600–700", 1600, 700), ("700–200", 700, 200))


def peers_table(work):
    derived = compare_peers.read_derived()
    lines = [
        "| setting | peer | "
        + " | ".join("x_e %s" % b[0] for b in PEER_BANDS)
        + " | z_* − CLASS+HyRec | z_drag − CLASS+HyRec |",
        "|---" * (4 + len(PEER_BANDS)) + "|",
    ]
    for setting, options in training.SETTINGS.items():
        history = kelvarn.run(workdir=Path(work) / setting, z_end=1.0, **options)
        class_hyrec = derived[("class-hyrec", "planck2018")]
        for peer, label, _ in compare_peers.PEERS:
            z_peer, x_peer, _ = compare_peers.read_peer(peer, "planck2018").T
            z, dx = compare_peers.relative_difference(history.z, history.x_e, z_peer, x_peer)
            cells = [
                "%.3f %%" % (100 * np.abs(dx[(z >= low) & (z <= high)]).max())
                for _, high, low in PEER_BANDS
            ]
            last = (
                [
                    "%+.3f" % (history.z_star - class_hyrec["z_star_tau1"]),
                    "%+.3f" % (history.z_drag - class_hyrec["z_drag"]),
                ]
                if peer == "class-hyrec"
                else ["", ""]
            )
            lines.append(
                "| %s | %s | %s | %s |" % (setting, label, " | ".join(cells), " | ".join(last))
            )
    return "\n".join(lines)


def training_table(work):
    columns = [("x_e", band) for band in training.XE_BANDS] + [
        ("T_m", band) for band in training.TM_BANDS
    ]
    lines = [
        "| setting | cosmologies | "
        + " | ".join("%s %g–%g" % (q, b.z_low, round(b.z_high)) for q, b in columns)
        + " | z_* | z_drag |",
        "|---" * (4 + len(columns)) + "|",
    ]
    target = (
        ["target", ""]
        + ["%g %%" % (100 * b.target) for _, b in columns]
        + ["%g" % training.Z_TARGET, "%g" % training.Z_TARGET]
    )
    for setting in training.SETTINGS:
        for group, identifiers in training.GROUPS.items():
            comparisons = [
                training.compare(i, setting, Path(work) / setting / i) for i in identifiers
            ]
            cells = [
                "%.3f %%" % (100 * max(c.band_maxima()[key] for c in comparisons))
                for key in columns
            ]
            cells += [
                "%.3f" % max(abs(c.z_star) for c in comparisons),
                "%.3f" % max(abs(c.z_drag) for c in comparisons),
            ]
            lines.append("| %s | %s | %s |" % (setting, group, " | ".join(cells)))
    lines.append("| %s |" % " | ".join(target))
    return "\n".join(lines)


def main():
    with tempfile.TemporaryDirectory(prefix="kelvarn-settings-") as work:
        print("Planck 2018, largest |dx_e/x_e| against each peer:\n")
        print(peers_table(work))
        print("\nTraining cosmologies against HYREC-2 FULL, largest differences:\n")
        print(training_table(work))
    return 0


if __name__ == "__main__":
    sys.exit(main())
