#!/usr/bin/env python3
"""Fits the calibrated hydrogen atom to HYREC-2 FULL and writes its table.

    python3 validation/calibration/fit_hydrogen.py [--from-scratch] [--start NODES] [--max-nfev N]

builds the calibration's trial program (build-calibration/, the release
program with the trial table read from a file), fits the nodes of the
curves of atomic/hydrogen_calibration.h to the training cosmologies FIT_IDS
(training.py) with scipy.optimize.least_squares, and writes

    validation/calibration/hydrogen_calibration.txt   the nodes, as text
    atomic/hydrogen_calibration_table.inc             the same, as C++ source

then prints the largest differences band by band on the fitted and on the
held-back cosmologies.  The fit starts from the nodes of --start (default:
the committed hydrogen_calibration.txt), so a refit after a change of the
physics is short; --from-scratch makes the committed table anew from neutral
nodes, in the stages of FROM_SCRATCH; --from-narrow makes it from the nodes of the
earlier fit, on the mixed set (--mixed: the wide set's FIT_IDS and the narrower
set's TRAINING_FIT_IDS).  One fit takes some minutes: every evaluation runs the
fitted cosmologies in JOBS trial programs at once.

The residuals are kelvarn's relative differences in x_e against HYREC-2
FULL at every second integer redshift of 10 <= z <= 3000, each divided by
the tolerance of its band, so that every band weighs by what it is allowed;
each node is pulled towards the neutral value (factor 1, exponent 0) by a
small penalty, and towards its neighbours by a smaller one: nodes where a
factor has almost no effect would otherwise drift to odd values.  Every run
uses the integrated matter temperature (physics.in), as the calibrated atom
is meant to be used.
"""

import argparse
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from scipy.optimize import least_squares

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "python"))
import training  # noqa: E402
from kelvarn.parameters import DEFAULTS, write_parameter_files  # noqa: E402

REPOSITORY = HERE.parents[1]
NODES_TEXT = HERE / "hydrogen_calibration.txt"
TABLE_SOURCE = REPOSITORY / "atomic" / "hydrogen_calibration_table.inc"
BUILD = REPOSITORY / "build-calibration"
TRIAL = BUILD / "kelvarn_calibration_trial"

# The curves in the order of hydrogen_calibration_table, each with the
# grid of its nodes (first y, step, number) and its neutral value.
CURVES = (
    ("recombination", -10.5, 0.5, 19),  # ln F: the case-B coefficient
    ("lyman_alpha", -6.0, 0.25, 14),  # ln k: Lyman-alpha escape
    ("lyman_alpha_power", -6.0, 0.25, 14),  # p: its power of Lambda_2s1s / 3R
    ("lyman_alpha_alpha", -4.75, 0.25, 7),  # a: its power of alpha / alpha_0
    ("lyman_alpha_me", -4.75, 0.25, 7),  # b: its power of m_e / m_e0
    ("singlet", -3.75, 0.25, 7),  # ln s: He I 2^1P escape
    ("triplet", -3.75, 0.25, 7),  # ln t: He I 2^3P escape
    ("singlet_alpha", -3.0, 1.0, 1),  # s's power of alpha / alpha_0
    ("singlet_me", -3.0, 1.0, 1),  # s's power of m_e / m_e0
    ("triplet_alpha", -3.0, 1.0, 1),  # t's power of alpha / alpha_0
    ("triplet_me", -3.0, 1.0, 1),  # t's power of m_e / m_e0
    ("lyman_alpha_alpha2", -4.75, 0.25, 7),  # a2: ln k's term in ln^2(alpha / alpha_0)
    ("lyman_alpha_me2", -4.75, 0.25, 7),  # b2: ln k's term in ln^2(m_e / m_e0)
    ("heating", -8.75, 0.25, 17),  # g: ln F's term in T_r / T_m - u, y of T_r
    ("unheated_track", -9.0, 0.25, 23),  # u: T_r / T_m without injection, y of T_r
    ("lyman_alpha_density", -4.75, 0.25, 7),  # d: ln k's term in D
    ("lyman_alpha_alpha_density", -4.75, 0.25, 7),  # d_a: in ln(alpha / alpha_0) D
    ("lyman_alpha_me_density", -4.75, 0.25, 7),  # d_m: in ln(m_e / m_e0) D
)

# Where the calibration was checked against the full atom (written into the
# table; a run outside gets a warning): the box of the wide training set
# (which holds the narrower one) and the strongest injections of the
# injection sets.
DOMAIN = (
    ("omega_b_h2", 0.017, 0.028),
    ("omega_c_h2", 0.08, 0.16),
    ("H0", 55, 90),
    ("Y_p", 0.18, 0.32),
    ("alpha_ratio", 0.95, 1.05),
    ("me_ratio", 0.9, 1.1),
)
LARGEST_P_ANN = 3.2e-27  # cm^3 s^-1 GeV^-1
LARGEST_DECAY_RATE = 1e-25  # s^-1

# The fit's parameter of a curve is its value over this unit: the powers of
# alpha / alpha_0 and m_e / m_e0 act through logarithms of a few hundredths,
# so that a power needs to be of order ten where a factor's logarithm is of
# order a tenth; in these units the trust region and the penalty treat both
# alike.
UNITS = {
    "lyman_alpha_alpha": 10.0,
    "lyman_alpha_me": 10.0,
    "singlet_alpha": 10.0,
    "singlet_me": 10.0,
    "triplet_alpha": 10.0,
    "triplet_me": 10.0,
    "lyman_alpha_alpha2": 100.0,
    "lyman_alpha_me2": 100.0,
    "lyman_alpha_alpha_density": 10.0,
    "lyman_alpha_me_density": 10.0,
}

# The physics options of every run of the fit: the calibrated atom with the
# integrated matter temperature.
PHYSICS_IN = "hydrogen = calibrated\nmatter_temperature = integrated\n"

Z_END = training.Z_LOWEST - 5  # the runs end below the lowest compared redshift
PENALTY_NEUTRAL = 0.05  # per node, on ln factor or exponent
PENALTY_SMOOTH = 0.5  # per second difference of neighbouring nodes
SAMPLE_STEP = 2  # every second integer redshift of the peer
JOBS = 2  # trial programs run at once
CHECKPOINT = None  # file of the best nodes so far (--checkpoint)


def read_nodes(path):
    """[(y_first, y_step, values)] of a nodes file."""
    curves = []
    with open(path) as text:
        for line in text:
            if line.strip() and not line.startswith("#"):
                fields = line.split()
                curves.append(
                    (
                        float(fields[0]),
                        float(fields[1]),
                        np.array([float(v) for v in fields[3 : 3 + int(fields[2])]]),
                    )
                )
    return curves


def completed(curves):
    """`curves` read from a nodes file, with every curve of CURVES that it
    lacks (a file of an earlier set of curves: matched by grid, in order)
    neutral."""
    result, given = [], list(curves)
    for _, first, step, count in CURVES:
        if given and (given[0][0], given[0][1], len(given[0][2])) == (first, step, count):
            result.append(given.pop(0))
        else:
            result.append((first, step, np.zeros(count)))
    return result


def neutral_nodes():
    return [(first, step, np.zeros(count)) for _, first, step, count in CURVES]


def write_nodes(path, curves, header=""):
    with open(path, "w") as out:
        out.write(header)
        for (name, _, _, _), (first, step, values) in zip(CURVES, curves):
            out.write(
                "%r %r %d %s\n" % (first, step, len(values), " ".join("%.17g" % v for v in values))
            )


def write_table_source(path, curves, summary):
    with open(path, "w") as out:
        out.write("// Generated by validation/calibration/fit_hydrogen.py: do not edit.\n")
        for line in summary.splitlines():
            out.write("// %s\n" % line)
        for (name, _, _, _), (first, step, values) in zip(CURVES, curves):
            out.write(
                "// %s\n{%r, %r, %d, {%s}},\n"
                % (name, first, step, len(values), ", ".join("%.17g" % v for v in values))
            )
        out.write(
            "// domain: %s (lowest, highest), largest p_ann, largest decay rate\n{%s, %r, %r},\n"
            % (
                ", ".join(name for name, _, _ in DOMAIN),
                ", ".join("{%r, %r}" % (low, high) for _, low, high in DOMAIN),
                LARGEST_P_ANN,
                LARGEST_DECAY_RATE,
            )
        )


def build_trial():
    subprocess.run(
        ["cmake", "-S", str(REPOSITORY), "-B", str(BUILD), "-DKELVARN_CALIBRATION=ON"],
        check=True,
        stdout=subprocess.DEVNULL,
    )
    subprocess.run(
        ["cmake", "--build", str(BUILD), "--target", "kelvarn_calibration_trial", "-j2"],
        check=True,
        stdout=subprocess.DEVNULL,
    )


class Fit:
    """The training cosmologies set up once in run directories, and the
    differences of a trial table against HYREC-2 FULL."""

    def __init__(self, identifiers, workroot):
        cosmologies = training.cosmologies()
        self.identifiers = tuple(identifiers)
        self.directories = []
        self.peers = []
        for identifier in self.identifiers:
            directory = Path(workroot) / identifier.replace(":", "-")
            directory.mkdir(parents=True, exist_ok=True)
            values = dict(DEFAULTS)
            values.update(training.kelvarn_entries(cosmologies[identifier]))
            values["z_end"] = float(Z_END)
            write_parameter_files(directory, values)
            (directory / "physics.in").write_text(PHYSICS_IN)
            self.directories.append(directory)
            peer = training.peer_history(identifier)
            chosen = (peer.z >= training.Z_LOWEST) & (peer.z <= 3000) & (peer.z % SAMPLE_STEP == 0)
            self.peers.append((peer.z[chosen], peer.x_e[chosen], peer.T_m[chosen]))
        self.nodes_file = Path(workroot) / "trial.txt"

    def run(self, curves):
        """[(z, x_e, T_m)] of kelvarn with the trial nodes, one per cosmology:
        the cosmologies shared among JOBS trial programs at once."""
        write_nodes(self.nodes_file, curves)
        processes = [
            subprocess.Popen(
                [str(TRIAL), str(self.nodes_file)] + [str(d) for d in self.directories[k::JOBS]],
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
            )
            for k in range(min(JOBS, len(self.directories)))
        ]
        for process in processes:
            output, _ = process.communicate()
            if process.returncode != 0:
                raise RuntimeError("the trial program failed: %s" % output)
        return [
            (read_column(d / "el.dat"), read_column(d / "T_matter.dat")) for d in self.directories
        ]

    def differences(self, curves):
        """[(z, dx_e/x_e, dT_m/T_m)] at the sampled peer redshifts."""
        result = []
        for (electrons, temperature), (z_peer, x_peer, T_peer) in zip(self.run(curves), self.peers):
            z, dx = training.relative_difference(electrons[0], electrons[1], z_peer, x_peer)
            _, dT = training.relative_difference(temperature[0], temperature[1], z_peer, T_peer)
            result.append((z, dx, dT))
        return result


def read_column(path):
    """(z, value) of a kelvarn table."""
    data = np.array(path.read_text().split(), dtype=float).reshape(-1, 2)
    return data[:, 0], data[:, 1]


def band_weights(z, z_min=0):
    weights = np.zeros_like(z)
    for band in training.XE_BANDS:
        weights[(z >= band.z_low) & (z <= band.z_high)] = 1 / band.target
    weights[z < z_min] = 0
    return weights


# The fit's parameters are the nodes in their UNITS plus this offset:
# least_squares takes its difference step relative to each parameter
# (diff_step |x|), which would vanish for a node at its neutral value 0.
OFFSET = 1.0


def split(parameters):
    """The curves of the fit's parameters (see UNITS and OFFSET)."""
    curves, start = [], 0
    for name, first, step, count in CURVES:
        curves.append(
            (first, step, UNITS.get(name, 1.0) * (parameters[start : start + count] - OFFSET))
        )
        start += count
    return curves


def joined(curves):
    """The fit's parameters of the curves."""
    return np.concatenate(
        [
            values / UNITS.get(name, 1.0) + OFFSET
            for (name, _, _, _), (_, _, values) in zip(CURVES, curves)
        ]
    )


def free_mask(only):
    """Which parameters the fit moves: those of the curves named in `only`,
    or all."""
    return np.concatenate(
        [np.full(count, not only or name in only) for name, _, _, count in CURVES]
    )


def residuals(fit, parameters, scale, z_min, emphasis=0.0):
    """The fit's residuals: each difference over its band's tolerance, d,
    as d sqrt(1 + emphasis d^2) (with emphasis > 0 the sum of squares
    weighs the differences near and above the tolerance more: closer to
    the largest difference, which the tolerance bounds), then the
    penalties."""
    curves = split(parameters)
    parts = []
    for z, dx, _ in fit.differences(curves):
        d = dx * band_weights(z, z_min)
        parts.append(d * np.sqrt(1 + emphasis * d * d) * scale)
    for (name, _, _, _), (_, _, values) in zip(CURVES, curves):
        values = values / UNITS.get(name, 1.0)
        parts.append(PENALTY_NEUTRAL * values)
        parts.append(PENALTY_SMOOTH * np.diff(values, 2))
    return np.concatenate(parts)


def summary(fit, curves, title):
    """Lines of the largest |differences| band by band, over the cosmologies."""
    differences = fit.differences(curves)
    lines = ["%s (%d cosmologies):" % (title, len(differences))]
    for quantity, index, bands in (("x_e", 1, training.XE_BANDS), ("T_m", 2, training.TM_BANDS)):
        for band in bands:
            largest = max(training.band_maximum(d[0], d[index], band) for d in differences)
            lines.append(
                "  |d%s/%s| %6.0f-%-6.0f %.3f %% (target %.2f %%)"
                % (quantity, quantity, band.z_low, band.z_high, 100 * largest, 100 * band.target)
            )
    return "\n".join(lines)


# The committed table's fit from neutral nodes, stage after stage: (curves
# moved (all when empty), emphasis, evaluations).
FROM_SCRATCH = (
    (("recombination", "lyman_alpha", "lyman_alpha_power", "singlet", "triplet"), 0.0, 25),
    ((), 1.0, 14),
    (("singlet", "triplet", "singlet_alpha", "singlet_me", "triplet_alpha", "triplet_me"), 2.0, 10),
)


# The committed table's fit on the mixed set (the wide set's FIT_IDS and the
# narrow set's 000-029, each cosmology weighing as one), from the nodes of the
# earlier fit on the narrow set (NARROW_NODES, made by --from-scratch on the
# narrow set's cosmologies 000-029): the Lyman-alpha curves with their terms
# in the constants, the differences near their tolerance weighed more; then
# the terms in the density variable D (ln(omega_b h^2 (1 - Y_p) /
# sqrt(omega_m h^2)) over its reference) alone, from 0, with the heating term
# still 0 (it is fitted last, on the injection runs).
NARROW_NODES = HERE / "hydrogen_calibration_narrow.txt"
DENSITY_CURVES = ("lyman_alpha_density", "lyman_alpha_alpha_density", "lyman_alpha_me_density")
DENSITY_EVALUATIONS = 3
FROM_NARROW = (
    (
        (
            "lyman_alpha",
            "lyman_alpha_power",
            "lyman_alpha_alpha",
            "lyman_alpha_me",
            "lyman_alpha_alpha2",
            "lyman_alpha_me2",
        ),
        1.0,
        3,
    ),
    (DENSITY_CURVES, 1.0, DENSITY_EVALUATIONS),
)


def fit_stage(fitting, curves, scale, z_min, only, emphasis, max_nfev):
    """The curves after a least-squares fit from `curves` that moves the
    nodes of the curves named in `only` (all when empty)."""
    everything = joined(curves)
    free = free_mask(only)

    def with_free(moved):
        parameters = everything.copy()
        parameters[free] = moved
        return parameters

    best = [np.inf]

    def evaluated(moved):
        r = residuals(fitting, with_free(moved), scale, z_min, emphasis)
        # The best nodes so far, kept in CHECKPOINT (when set) as they come:
        # a fit stopped early still leaves them.
        cost = float(np.dot(r, r))
        if CHECKPOINT is not None and cost < best[0]:
            best[0] = cost
            write_nodes(
                CHECKPOINT, split(with_free(moved)), "# best nodes so far: cost %.6g\n" % (cost / 2)
            )
        return r

    result = least_squares(
        evaluated,
        everything[free],
        method="trf",
        diff_step=1e-3,
        x_scale=0.05,
        max_nfev=max_nfev,
        verbose=2,
    )
    return split(with_free(result.x))


# ---------------------------------------------------------------------------
# The heating term (--heating): u, the T_r / T_m of a run without injection,
# and g, fitted on the injection runs with every other curve held.

# The hydrogen ionization energy and the electron volt of the reference
# constants, for y = ln(kB T_r / I) of the track (Planck 2018 has them).
I_H_EV = 13.605693
EV_ERG = 1.602176634e-12
TRACK_Z_END = 5.0  # the track's run ends below the lowest y of its nodes (z ~ 6)


HEATING_EVALUATIONS = 4  # the committed fit's (--heating, and after --from-narrow)


def unheated_track(curves, workroot):
    """The curve u of `curves` made from the Planck 2018 run without
    injection with those curves (its heating term off): T_r / T_m at the
    nodes' y of T_r."""
    directory = Path(workroot) / "track"
    directory.mkdir(parents=True, exist_ok=True)
    values = dict(DEFAULTS)
    values["z_end"] = TRACK_Z_END
    write_parameter_files(directory, values)
    (directory / "physics.in").write_text(PHYSICS_IN)
    names = [name for name, _, _, _ in CURVES]
    off = list(curves)
    first, step, g = off[names.index("heating")]
    off[names.index("heating")] = (first, step, np.zeros_like(g))
    nodes_file = Path(workroot) / "track.txt"
    write_nodes(nodes_file, off)
    subprocess.run(
        [str(TRIAL), str(nodes_file), str(directory)],
        check=True,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    z, T_m = read_column(directory / "T_matter.dat")
    T_r = values["T0"] * (1 + z)
    y = np.log(values["kB"] / EV_ERG * T_r / I_H_EV)
    order = np.argsort(y)
    index = names.index("unheated_track")
    first, step, u = curves[index]
    result = list(curves)
    result[index] = (
        first,
        step,
        np.interp(first + step * np.arange(len(u)), y[order], (T_r / T_m)[order]),
    )
    return result


class InjectionFit:
    """The injection runs of both injection sets set up once, and their
    differences against HYREC-2 FULL (35 <= z <= 1500, every second
    integer z) with trial nodes."""

    def __init__(self, workroot):
        import injection

        self.injection = injection
        self.runs = injection.injection_runs()
        self.directories = []
        self.peers = []
        for k, run in enumerate(self.runs):
            directory = Path(workroot) / ("injection-%02d" % k)
            injection.prepare(run, directory)
            (directory / "physics.in").write_text(injection.physics_in(run))
            self.directories.append(directory)
            peer = np.loadtxt(run.path)
            chosen = (
                (peer[:, 0] >= injection.Z_LOW)
                & (peer[:, 0] <= injection.Z_HIGH)
                & (peer[:, 0] % SAMPLE_STEP == 0)
            )
            self.peers.append(peer[chosen])
        self.nodes_file = Path(workroot) / "injection-trial.txt"

    def differences(self, curves):
        write_nodes(self.nodes_file, curves)
        processes = [
            subprocess.Popen(
                [str(TRIAL), str(self.nodes_file)] + [str(d) for d in self.directories[k::JOBS]],
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
            )
            for k in range(JOBS)
        ]
        for process in processes:
            output, _ = process.communicate()
            if process.returncode != 0:
                raise RuntimeError("the trial program failed: %s" % output)
        result = []
        for directory, peer in zip(self.directories, self.peers):
            z, dx = training.relative_difference(
                *read_column(directory / "el.dat"), peer[:, 0], peer[:, 1]
            )
            _, dT = training.relative_difference(
                *read_column(directory / "T_matter.dat"), peer[:, 0], peer[:, 2]
            )
            result.append((z, dx, dT))
        return result

    def summary(self, curves, title):
        differences = self.differences(curves)
        worst_x = max(np.max(np.abs(d[1])) for d in differences)
        worst_T = max(np.max(np.abs(d[2])) for d in differences)
        return (
            "%s (%d injection runs, %d <= z <= %d):\n  |dx_e/x_e| %.3f %% (target %.2f %%)\n"
            "  |dT_m/T_m| %.3f %% (target %.2f %%)"
            % (
                title,
                len(differences),
                self.injection.Z_LOW,
                self.injection.Z_HIGH,
                100 * worst_x,
                100 * self.injection.X_E_TARGET,
                100 * worst_T,
                100 * self.injection.T_M_TARGET,
            )
        )


# g's parameter in the fit is g over this unit (see UNITS); its end nodes
# stay 0 (fit_heating).
HEATING_UNIT = 0.1


def fit_heating(curves, workroot, max_nfev, emphasis):
    """`curves` with u made anew and g fitted to the injection runs: the
    differences in x_e and T_m over their targets, each run weighing as
    one, and the penalties of the other curves."""
    curves = unheated_track(curves, workroot)
    fit = InjectionFit(workroot)
    index = [name for name, _, _, _ in CURVES].index("heating")
    first, step, g = curves[index]
    # From g = 0 whatever the start: the result depends only on the other curves.
    g = np.zeros_like(g)
    curves[index] = (first, step, g)
    print(fit.summary(curves, "start"), flush=True)

    def nodes_of(parameters):
        # Both end nodes stay 0: no term where T_m = T_r (high z), nor at the
        # low z that no run compares (HYREC-2's Peebles model below z ~ 16),
        # where its stimulated recombination would otherwise be extrapolated.
        return np.concatenate(([0.0], parameters - OFFSET, [0.0]))

    def with_nodes(parameters):
        result = list(curves)
        result[index] = (first, step, HEATING_UNIT * nodes_of(parameters))
        return result

    def residuals_of(parameters):
        parts = []
        for z, dx, dT in fit.differences(with_nodes(parameters)):
            scale = 1 / np.sqrt(len(z))
            for d in (dx / fit.injection.X_E_TARGET, dT / fit.injection.T_M_TARGET):
                parts.append(d * np.sqrt(1 + emphasis * d * d) * scale)
        values = nodes_of(parameters)
        parts.append(PENALTY_NEUTRAL * values)
        parts.append(PENALTY_SMOOTH * np.diff(values, 2))
        return np.concatenate(parts)

    result = least_squares(
        residuals_of,
        g[1:-1] / HEATING_UNIT + OFFSET,
        method="trf",
        diff_step=1e-3,
        x_scale=0.05,
        max_nfev=max_nfev,
        verbose=2,
    )
    curves = with_nodes(result.x)
    return curves, fit.summary(curves, "fitted")


def write_outputs(args, curves, text):
    """The nodes file and the table's source (over the committed ones, or
    into --output), with the figures `text` in the source's header."""
    nodes_text, table_source = NODES_TEXT, TABLE_SOURCE
    if args.output:
        args.output.mkdir(parents=True, exist_ok=True)
        nodes_text = args.output / NODES_TEXT.name
        table_source = args.output / TABLE_SOURCE.name
    write_nodes(
        nodes_text,
        curves,
        "# Nodes of the calibrated hydrogen atom, written by fit_hydrogen.py:\n"
        "# one curve a line (y_first y_step nodes values...), in the order\n"
        "# recombination lyman_alpha lyman_alpha_power lyman_alpha_alpha\n"
        "# lyman_alpha_me singlet triplet singlet_alpha singlet_me triplet_alpha\n"
        "# triplet_me lyman_alpha_alpha2 lyman_alpha_me2 heating unheated_track\n"
        "# lyman_alpha_density lyman_alpha_alpha_density lyman_alpha_me_density.\n",
    )
    write_table_source(table_source, curves, text)


def main(argv=None):
    global BUILD, TRIAL, CHECKPOINT
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--start",
        type=Path,
        default=None,
        help="nodes file to start from (default: %s, or neutral)" % NODES_TEXT.name,
    )
    parser.add_argument("--neutral", action="store_true", help="start from the neutral nodes")
    parser.add_argument(
        "--from-scratch",
        action="store_true",
        help="make the committed table anew: the stages of FROM_SCRATCH "
        "from neutral nodes (about an hour)",
    )
    parser.add_argument(
        "--from-narrow",
        action="store_true",
        help="make the committed table anew: the stages of FROM_NARROW from "
        "the nodes of %s on the mixed set (--mixed; about 7 minutes)" % NARROW_NODES.name,
    )
    parser.add_argument(
        "--mixed",
        action="store_true",
        help="fit the narrower training set's cosmologies 000-029 as well "
        "(checked on its 030-039 and on the wide set's held-back ones; "
        "implied by --from-narrow)",
    )
    parser.add_argument(
        "--max-nfev",
        type=int,
        default=None,
        help="evaluations of a fit (default 40; %d with --heating)" % HEATING_EVALUATIONS,
    )
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument(
        "--checkpoint",
        type=Path,
        default=None,
        metavar="FILE",
        help="keep the best nodes so far in FILE while fitting",
    )
    parser.add_argument(
        "--heating",
        action="store_true",
        help="make the track u anew and fit only g, the heating term, on the "
        "injection runs (about 3 minutes: two evaluations)",
    )
    parser.add_argument(
        "--evaluate",
        action="store_true",
        help="print the figures of the start nodes on every set, fit nothing",
    )
    parser.add_argument(
        "--build",
        type=Path,
        default=None,
        metavar="DIRECTORY",
        help="the build tree of the trial program (default: %s)" % BUILD.name,
    )
    parser.add_argument(
        "--only",
        nargs="+",
        metavar="CURVE",
        default=(),
        choices=[name for name, _, _, _ in CURVES],
        help="move only the nodes of these curves",
    )
    parser.add_argument(
        "--emphasis",
        type=float,
        default=0.0,
        help="weight of the differences near their tolerance (see residuals)",
    )
    parser.add_argument(
        "--z-min", type=float, default=0, help="fit only the redshifts above this one"
    )
    parser.add_argument(
        "--output",
        type=Path,
        default=None,
        metavar="DIRECTORY",
        help="write %s and %s into DIRECTORY instead of over the committed "
        "ones (to compare a fit with them)" % (NODES_TEXT.name, TABLE_SOURCE.name),
    )
    args = parser.parse_args(argv)
    # The committed table is fitted on both sets: the wide one alone left the
    # narrower box, where most runs are, worse than the earlier table there.
    args.mixed = args.mixed or args.from_narrow or args.heating
    CHECKPOINT = args.checkpoint
    if args.build:
        BUILD = args.build.resolve()
        TRIAL = BUILD / "kelvarn_calibration_trial"
    if not args.no_build:
        build_trial()
    if args.neutral:
        start = neutral_nodes()
    else:
        source = args.start or NODES_TEXT
        start = read_nodes(source) if source.exists() else neutral_nodes()
        start = completed(start)
    with tempfile.TemporaryDirectory(prefix="kelvarn-fit-") as work:
        fitted_ids = training.FIT_IDS + (training.TRAINING_FIT_IDS if args.mixed else ())
        fitting = Fit(fitted_ids, Path(work) / "fit")
        # The figures set by set: each set's fitted and held-back cosmologies.
        groups = [
            ("fitted: every second of wide 000-079", Fit(training.FIT_IDS, Path(work) / "fit")),
            (
                "held back: the rest of wide 000-099",
                Fit(training.HELD_BACK_IDS, Path(work) / "held-back"),
            ),
        ]
        if args.mixed:
            groups += [
                (
                    "fitted: the narrower training set 000-029",
                    Fit(training.TRAINING_FIT_IDS, Path(work) / "fit"),
                ),
                (
                    "held back: the narrower training set 030-039",
                    Fit(training.TRAINING_HELD_BACK_IDS, Path(work) / "training"),
                ),
            ]
        else:
            groups.append(
                (
                    "the earlier training set 000-039",
                    Fit(training.TRAINING_IDS, Path(work) / "training"),
                )
            )
        if args.evaluate:
            for title, fit in groups:
                print(summary(fit, start, title), flush=True)
            return 0
        if args.heating:
            evaluations = HEATING_EVALUATIONS if args.max_nfev is None else args.max_nfev
            curves, heating_text = fit_heating(start, work, evaluations, args.emphasis)
            text = "\n".join(
                [summary(fit, curves, title) for title, fit in groups]
                + [heating_text.replace("fitted (", "injection (")]
            )
            print(text)
            write_outputs(args, curves, text)
            return 0
        print(summary(fitting, start, "start, fitted cosmologies"), flush=True)
        # Each cosmology's residuals weigh as one: 1/sqrt(points).
        scale = 1 / np.sqrt(len(fitting.peers[0][0]))
        stages = (
            FROM_SCRATCH
            if args.from_scratch
            else FROM_NARROW
            if args.from_narrow
            else [(args.only, args.emphasis, 40 if args.max_nfev is None else args.max_nfev)]
        )
        curves = (
            neutral_nodes()
            if args.from_scratch
            else completed(read_nodes(NARROW_NODES))
            if args.from_narrow
            else start
        )
        for number, (only, emphasis, max_nfev) in enumerate(stages, 1):
            if max_nfev == 0:  # --max-nfev 0: the start nodes written as they are
                continue
            started = time.monotonic()
            curves = fit_stage(fitting, curves, scale, args.z_min, only, emphasis, max_nfev)
            print(
                "stage %d of %d: %.0f s" % (number, len(stages), time.monotonic() - started),
                flush=True,
            )
        heating_text = []
        if args.from_narrow:
            # The committed table: the heating term fitted last, on the injection runs.
            curves, injection_text = fit_heating(curves, work, HEATING_EVALUATIONS, 0.0)
            heating_text = [injection_text.replace("fitted (", "injection (")]
        text = "\n".join([summary(fit, curves, title) for title, fit in groups] + heating_text)
        print(text)
        write_outputs(args, curves, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
