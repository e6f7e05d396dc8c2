"""What one recombination history costs in kelvarn's accurate setting, beside
the histories of its peers: CAMB's background with its x_e (RECFAST inside)
and HYREC-2's (pyhyrec), each from PyPI.

    . python/.venv/bin/activate
    pip install camb pyhyrec          # either may be left out: it is skipped
    python3 bench/peers.py [--rounds 40] [--z-end 200] [--callgrind]

The Planck 2018 set of the example (examples/planck2018), from z = 8000 to
z_end (200, or 0 for 1e-3, the library's default end). CPU times of this
process, the contenders interleaved history by history over `rounds` rounds
(so that every contender sees the same machine), as medians and as ratios to
kelvarn's accurate setting (kelvarn._core.run, the adaptive march at its
default tolerance); the same physics on the fixed step of redshifts.in
(march_tolerance = 0) for comparison. A peer that is not installed is
skipped, with the reason.

--callgrind adds valgrind's instruction counts of one kelvarn._core.run
(the same on every run of a build): the difference of a Python process that
runs 3 histories and one that runs 1, halved, so that start-up and imports
drop out.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import kelvarn._runner


def kelvarn_parameters(z_end, tolerance=None):
    core = kelvarn._runner.load_library()
    parameters = dict(core.planck2018())
    parameters["z_end"] = z_end
    if tolerance is not None:
        parameters["march_tolerance"] = tolerance
    return parameters


def kelvarn_contenders(z_end):
    core = kelvarn._runner.load_library()
    adaptive = kelvarn_parameters(z_end)
    fixed = kelvarn_parameters(z_end, 0.0)
    return [
        ("kelvarn accurate (adaptive march)", lambda: core.run(adaptive)),
        ("kelvarn accurate, fixed step 1e-3", lambda: core.run(fixed)),
    ]


def camb_contender(z_end):
    """CAMB's background and x_e for the same cosmology, or the reason it is
    skipped."""
    try:
        import camb
        import numpy as np
    except ImportError as error:
        return None, "camb is not installed (%s)" % error
    p = kelvarn_parameters(z_end)
    h = p["H0"] / 100
    pars = camb.set_params(
        H0=p["H0"],
        ombh2=p["omega_b"] * h * h,
        omch2=(p["omega_m"] - p["omega_b"]) * h * h,
        mnu=0,
        nnu=3.046,
        YHe=1 - p["X_M"],
        TCMB=p["T0"],
        tau=None,
        zrei=0.0,
    )
    pars.Reion.Reionization = False
    z = np.exp(np.arange(np.log(8001), np.log(z_end + 1), -1e-3)) - 1

    def history():
        results = camb.get_background(pars)
        return results.get_background_redshift_evolution(z, ["x_e"], format="array")

    return ("CAMB %s: background + x_e" % camb.__version__, history), None


def hyrec_contender(z_end):
    """HYREC-2's history (its default mode as pyhyrec builds it), or the
    reason it is skipped."""
    try:
        import pyhyrec
    except ImportError as error:
        return None, "pyhyrec is not installed (%s)" % error
    p = kelvarn_parameters(z_end)
    h = p["H0"] / 100
    try:
        # The wrapper takes plain dicts of its two parameter sets.
        cosmo = dict(pyhyrec.HyRecCosmoParams()._params)
        cosmo.update(
            h=h,
            T0=p["T0"],
            Omega_b=p["omega_b"],
            Omega_cb=p["omega_m"],
            Omega_k=0.0,
            Neff=3.046,
            mnu1=0.0,
            YHe=1 - p["X_M"],
        )
        injection = dict(pyhyrec.HyRecInjectionParams()._params)

        def history():
            return pyhyrec.call_run_hyrec(cosmo, injection)

        history()
    except Exception as error:  # an interface other than the one known here
        return None, "pyhyrec %s: %s" % (getattr(pyhyrec, "__version__", "?"), error)
    return ("HYREC-2 (pyhyrec)", history), None


def interleaved(contenders, rounds):
    times = {name: [] for name, _ in contenders}
    for _, history in contenders:
        history()  # imports and first-call costs out of the way
    for _ in range(rounds):
        for name, history in contenders:
            start = time.process_time()
            history()
            times[name].append(time.process_time() - start)
    return {name: statistics.median(values) for name, values in times.items()}


def callgrind_core_run(z_end):
    """Instructions of one kelvarn._core.run, or None without valgrind."""
    if subprocess.run(["sh", "-c", "command -v valgrind"], capture_output=True).returncode:
        return None
    script = (
        "import sys, kelvarn._runner\n"
        "core = kelvarn._runner.load_library()\n"
        "p = dict(core.planck2018()); p['z_end'] = %r\n"
        "for _ in range(int(sys.argv[1])): core.run(p)\n" % z_end
    )
    counts = []
    with tempfile.TemporaryDirectory() as work:
        for runs in (1, 3):
            out = os.path.join(work, "cg.%d" % runs)
            subprocess.run(
                [
                    "valgrind",
                    "--tool=callgrind",
                    "--callgrind-out-file=" + out,
                    sys.executable,
                    "-c",
                    script,
                    str(runs),
                ],
                check=True,
                capture_output=True,
            )
            with open(out) as profile:
                counts.append(
                    next(int(line.split()[1]) for line in profile if line.startswith("summary:"))
                )
    return (counts[1] - counts[0]) / 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument(
        "--z-end",
        type=float,
        default=200.0,
        help="last redshift (0 means 1e-3, the library's default end)",
    )
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args()
    z_end = args.z_end if args.z_end > 0 else 1e-3

    contenders = kelvarn_contenders(z_end)
    for make in (camb_contender, hyrec_contender):
        contender, reason = make(z_end)
        if contender:
            contenders.append(contender)
        else:
            print("skipped: " + reason)
    medians = interleaved(contenders, args.rounds)
    reference = medians[contenders[0][0]]
    print(
        "Planck 2018, z 8000 -> %g, medians of %d interleaved rounds (CPU)" % (z_end, args.rounds)
    )
    for name, _ in contenders:
        print(
            "  %-40s %8.2f ms  %6.2f x kelvarn accurate"
            % (name, 1e3 * medians[name], medians[name] / reference)
        )
    if args.callgrind:
        count = callgrind_core_run(z_end)
        print(
            "  kelvarn._core.run, accurate: %s instructions"
            % ("(valgrind not installed)" if count is None else "%.1f M" % (count / 1e6))
        )


if __name__ == "__main__":
    main()
