#!/usr/bin/env python3
"""The accurate setting with dark-matter energy injection against HYREC-2 FULL.

    python3 validation/calibration/injection.py [--program PATH]

runs the kelvarn program (default: build/kelvarn) with the accurate setting
(the calibrated hydrogen atom, the integrated matter temperature) for every
injection run of ../../../shared/peers/injection-wide/ (six settings on six
cosmologies) and ../../../shared/peers/injection/ (four on Planck 2018), and
prints the largest |dx_e/x_e| and |dT_m/T_m| over 35 <= z <= 1500, run by
run, against the targets X_E_TARGET and T_M_TARGET.  Below z = 35 HYREC-2 extrapolates
its own tabulated rates under strong heating (its READMEs), so the
comparison stops there.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import training  # noqa: E402
from kelvarn.parameters import DEFAULTS, write_parameter_files  # noqa: E402

PEERS = training.SETS["wide"].parent
WIDE = PEERS / "injection-wide"
NARROW = PEERS / "injection"

Z_LOW, Z_HIGH = 35, 1500
# What CMB bounds on annihilation and decay ask: x_e to 0.5 %, T_m to 0.3 %.
X_E_TARGET = 5e-3
T_M_TARGET = 3e-3
# What the accurate setting reaches on every run, rounded up (within the
# targets): x_e 0.270 % (p_ann 3e-27 at z = 35 and near z ~ 700-1000 on the
# varied-constant cosmologies), T_m 0.072 % (decay 1e-25 s^-1 at z ~ 40).
# The calibration follows the heating through its term in T_r / T_m
# (atomic/hydrogen_calibration.h), fitted on these runs
# (fit_hydrogen.py --heating).
X_E_TOLERANCE = 3e-3
T_M_TOLERANCE = 1e-3


@dataclass(frozen=True)
class InjectionRun:
    name: str  # the peer's file, without .tsv
    path: Path  # the peer's history
    cosmology: str  # "planck2018" or a row of the wide training set ("wide:017")
    p_ann: float  # cm^3 s^-1 GeV^-1
    decay_rate: float  # s^-1
    delayed: bool


def injection_runs():
    """Every injection run of both sets whose peer history is there."""
    runs = []
    table = WIDE / "runs.tsv"
    if table.is_file():
        for line in table.read_text().splitlines():
            if line.startswith("#") or not line.strip():
                continue
            name, cosmology, p_ann, decay, on_the_spot = line.split()
            runs.append(
                InjectionRun(
                    name[:-4],
                    WIDE / name,
                    cosmology if cosmology == "planck2018" else "wide:" + cosmology,
                    float(p_ann),
                    float(decay),
                    on_the_spot == "0",
                )
            )
    for suffix, p_ann, decay, delayed in (
        ("pann3.2e-28", 3.2e-28, 0, False),
        ("pann3.2e-27", 3.2e-27, 0, False),
        ("decay1e-27", 0, 1e-27, False),
        ("pann3.2e-28_delayed", 3.2e-28, 0, True),
    ):
        path = NARROW / ("hyrec2-full-z0_planck2018_%s.tsv" % suffix)
        if path.is_file():
            runs.append(
                InjectionRun(
                    "planck2018_" + suffix + " (injection/)",
                    path,
                    "planck2018",
                    p_ann,
                    decay,
                    delayed,
                )
            )
    return runs


def physics_in(run):
    lines = ["hydrogen = calibrated", "matter_temperature = integrated"]
    if run.p_ann:
        lines.append("p_ann = %r" % run.p_ann)
    if run.decay_rate:
        lines.append("decay_rate = %r" % run.decay_rate)
    if run.delayed:
        lines.append("deposition = delayed")
    return "\n".join(lines) + "\n"


def prepare(run, directory):
    """The run's directory: its five files and physics.in."""
    values = dict(DEFAULTS)
    if run.cosmology != "planck2018":
        values.update(training.kelvarn_entries(training.cosmologies()[run.cosmology]))
    values["z_end"] = float(Z_LOW - 5)
    directory.mkdir(parents=True, exist_ok=True)
    write_parameter_files(directory, values)
    (directory / "physics.in").write_text(physics_in(run))


def read_column(path):
    data = np.array(path.read_text().split(), dtype=float).reshape(-1, 2)
    return data[:, 0], data[:, 1]


def differences(run, directory):
    """(z, dx_e/x_e, dT_m/T_m) of the run in `directory` against its peer,
    Z_LOW <= z <= Z_HIGH."""
    peer = np.loadtxt(run.path)
    chosen = (peer[:, 0] >= Z_LOW) & (peer[:, 0] <= Z_HIGH)
    z_peer = peer[chosen, 0]
    z, dx = training.relative_difference(
        *read_column(directory / "el.dat"), z_peer, peer[chosen, 1]
    )
    _, dT = training.relative_difference(
        *read_column(directory / "T_matter.dat"), z_peer, peer[chosen, 2]
    )
    return z, dx, dT


def measure(program, workroot, runs=None, extra=()):
    """[(run, z, dx, dT)] of `program` (with the arguments `extra` before
    the directories, as the calibration's trial program takes its nodes)."""
    runs = injection_runs() if runs is None else runs
    directories = []
    for k, run in enumerate(runs):
        directory = Path(workroot) / ("%02d" % k)
        prepare(run, directory)
        directories.append(directory)
    if extra:
        subprocess.run(
            [str(program), *extra, *map(str, directories)],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
    else:
        for directory in directories:
            subprocess.run(
                [str(program)],
                cwd=directory,
                check=True,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
    return [(run, *differences(run, d)) for run, d in zip(runs, directories)]


def report(results):
    lines = ["%-44s %9s %6s %9s %6s" % ("run", "|dx_e/x_e|", "at z", "|dT_m/T_m|", "at z")]
    for run, z, dx, dT in results:
        kx, kT = np.argmax(np.abs(dx)), np.argmax(np.abs(dT))
        lines.append(
            "%-44s %8.3f%% %6.0f %8.3f%% %6.0f"
            % (run.name, 100 * abs(dx[kx]), z[kx], 100 * abs(dT[kT]), z[kT])
        )
    worst_x = max(np.max(np.abs(dx)) for _, _, dx, _ in results)
    worst_T = max(np.max(np.abs(dT)) for _, _, _, dT in results)
    lines.append(
        "largest: |dx_e/x_e| %.3f %% (target %.1f %%), |dT_m/T_m| %.3f %% "
        "(target %.1f %%), %d <= z <= %d"
        % (100 * worst_x, 100 * X_E_TARGET, 100 * worst_T, 100 * T_M_TARGET, Z_LOW, Z_HIGH)
    )
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--program",
        type=Path,
        default=Path(os.environ.get("KELVARN_BIN", training.REPOSITORY / "build" / "kelvarn")),
    )
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory(prefix="kelvarn-injection-") as work:
        print(report(measure(args.program.resolve(), work)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
