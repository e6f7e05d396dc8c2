#!/usr/bin/env python3
"""An expansion history of one's own: an early-dark-energy-like H(z), 5 %
more expansion than Planck 2018's LambdaCDM at its peak near z = 2000
(a Gaussian in ln(1+z) of width 0.3: 0.7 % more at z = 1100, nothing by
z = 300), given to kelvarn as a callable, against the built-in background.

    python3 validation/early_dark_energy.py [-o DIR]

writes DIR/early-dark-energy.png (DIR defaults to docs/guide/figures) and
prints z_star, r_star and 100 theta_star of both runs (accurate setting).
"""

import argparse
import math
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

try:
    import kelvarn
except ImportError:  # run from a checkout without the venv
    sys.path.insert(0, str(HERE.parent / "python"))
    import kelvarn

PEAK_Z, WIDTH, EXTRA = 2000.0, 0.3, 0.05


def runs():
    """(LambdaCDM history, early-dark-energy history, H(z) in km/s/Mpc of the latter)."""
    base = kelvarn.run(z_end=1)
    H = base.background.hubble_rate

    def early_dark_energy(z):
        bump = math.exp(-0.5 * ((math.log1p(z) - math.log1p(PEAK_Z)) / WIDTH) ** 2)
        return float(H(z)) / kelvarn.background.KM_MP * (1 + EXTRA * bump)

    return base, kelvarn.run(z_end=1, expansion=early_dark_energy), early_dark_energy


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=str(HERE.parent / "docs" / "guide" / "figures"))
    arguments = parser.parse_args()
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    base, ede, _ = runs()
    for name, history in (("LambdaCDM", base), ("early dark energy", ede)):
        print(
            "%-18s z_star = %.3f  r_star = %.3f Mpc  100 theta_star = %.5f"
            % (name, history.z_star, history.r_star, 100 * history.theta_star)
        )
    print(
        "shift: z_star %+.3f, r_star %+.3f %%, 100 theta_star %+.5f"
        % (
            ede.z_star - base.z_star,
            100 * (ede.r_star / base.r_star - 1),
            100 * (ede.theta_star - base.theta_star),
        )
    )
    z = np.geomspace(100, 7000, 600)
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(6.4, 5.6))
    top.plot(z, 100 * (ede.background.hubble_rate(z) / base.background.hubble_rate(z) - 1))
    top.set_ylabel(r"$\Delta H / H$  [%]")
    top.set_title("An expansion of one's own: early-dark-energy-like H(z)")
    x_base = np.interp(np.log(z), np.log(base.z[::-1]), base.x_e[::-1])
    x_ede = np.interp(np.log(z), np.log(ede.z[::-1]), ede.x_e[::-1])
    bottom.plot(z, 100 * (x_ede / x_base - 1))
    for history, style, label in ((base, ":", r"$z_*$ ΛCDM"), (ede, "--", r"$z_*$ EDE")):
        for axis in (top, bottom):
            axis.axvline(history.z_star, color="grey", linestyle=style, linewidth=0.8)
    bottom.set_ylabel(r"$\Delta x_e / x_e$  [%]")
    bottom.set_xlabel("z")
    bottom.set_xscale("log")
    bottom.text(
        0.03,
        0.85,
        "z* %.2f → %.2f,  r* %.2f → %.2f Mpc" % (base.z_star, ede.z_star, base.r_star, ede.r_star),
        transform=bottom.transAxes,
    )
    fig.tight_layout()
    out = Path(arguments.output)
    out.mkdir(parents=True, exist_ok=True)
    fig.savefig(out / "early-dark-energy.png", dpi=110)


if __name__ == "__main__":
    main()
