#!/usr/bin/env python3
"""kelvarn's accurate setting against HYREC-2 FULL on eight backgrounds
beyond flat LambdaCDM with three massless neutrinos, and kelvarn's H(z)
against CLASS's on the same eight.

    python3 validation/compare_backgrounds.py [--class]

prints, for each background, the largest |relative difference| of x_e in
the bands of the hydrogen calibration's own check (700-3000, 200-700,
10-200), and with --class (classy installed) the largest |relative
difference| of H(z) against CLASS for 0 <= z <= 1e4.

The backgrounds (validation/backgrounds/backgrounds.tsv, HYREC-2's tables
beside it): N_eff 2.5, 3.044 and 4.0; one 0.06 eV and three 0.1 eV
neutrinos in N_eff = 3.044; w0 = -0.8, wa = -0.6; Omega_k = -0.02 and
+0.02; the Planck 2018 densities otherwise.  HYREC-2 counts each massive
neutrino as one species at T_nu = (4/11)^(1/3) T0 and the rest of N_eff as
massless, which is kelvarn's convention with T_ncdm = 0 (CLASS is given
N_ur = N_eff - N_ncdm and T_ncdm = (4/11)^(1/3)); dark energy closes the
sum in all three.  HYREC-2's massive-neutrino density is a fitting formula
(1e-3 of that component), kelvarn's and CLASS's the Fermi-Dirac integral.
"""

import argparse
import gzip
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
DIRECTORY = HERE / "backgrounds"

try:
    import kelvarn
except ImportError:  # run from a checkout without the venv
    sys.path.insert(0, str(HERE.parent / "python"))
    import kelvarn

# The calibration's bands of x_e: (z_low, z_high, tolerance).
BANDS = ((700, 3000, 1e-3), (200, 700, 3e-3), (10, 200, 1e-2))
# kelvarn's H(z) against CLASS's for 0 <= z <= 1e4.
CLASS_TOLERANCE = 1e-5
STANDARD_T_NU_RATIO = 0.71376585554358193


def backgrounds():
    """name -> the row of backgrounds.tsv as a dict of floats (m_nu_eV a list)."""
    lines = (DIRECTORY / "backgrounds.tsv").read_text().splitlines()
    names = lines[0].lstrip("# ").split()
    result = {}
    for line in lines[1:]:
        row = dict(zip(names, line.split()))
        masses = [] if row["m_nu_eV"] == "-" else [float(m) for m in row["m_nu_eV"].split(",")]
        result[row["name"]] = dict(
            {k: float(v) for k, v in row.items() if k not in ("name", "m_nu_eV")}, m_nu_eV=masses
        )
    return result


def kelvarn_parameters(row):
    """kelvarn's keywords for a row: HYREC-2's convention (T_ncdm = 0)."""
    params = {
        "ombh2": row["omega_b_h2"],
        "omch2": row["omega_c_h2"],
        "H0": row["H0"],
        "Omega_k": row["Omega_k"],
        "w0": row["w0"],
        "wa": row["wa"],
        "YHe": row["Y_p"],
        "N_eff": row["N_eff"],
        "T0": 2.7255,
    }
    for k, m in enumerate(row["m_nu_eV"]):
        params["m_nu_%d" % (k + 1)] = m
    return params


def class_parameters(row):
    """classy's input for a row, in the same convention."""
    h = row["H0"] / 100
    params = {
        "h": h,
        "omega_b": row["omega_b_h2"],
        "omega_cdm": row["omega_c_h2"],
        "Omega_k": row["Omega_k"],
        "T_cmb": 2.7255,
        "YHe": row["Y_p"],
        "N_ur": row["N_eff"] - len(row["m_nu_eV"]),
    }
    if row["m_nu_eV"]:
        params.update(
            N_ncdm=len(row["m_nu_eV"]),
            m_ncdm=",".join(repr(m) for m in row["m_nu_eV"]),
            T_ncdm=",".join([repr(STANDARD_T_NU_RATIO)] * len(row["m_nu_eV"])),
        )
    if row["w0"] != -1 or row["wa"] != 0:
        params.update(Omega_Lambda=0, w0_fld=row["w0"], wa_fld=row["wa"])
    return params


def hyrec(name):
    """HYREC-2 FULL's (z, x_e), z descending."""
    with gzip.open(DIRECTORY / ("hyrec2-full_%s.tsv.gz" % name), "rt") as f:
        table = np.loadtxt(f)
    return table[:, 0], table[:, 1]


def x_e_differences(name, row):
    """{band: largest |x_e / x_e HYREC - 1|} of kelvarn's accurate setting."""
    history = kelvarn.run(**kelvarn_parameters(row))
    z, x_e = hyrec(name)
    order = np.argsort(history.z)
    ln_x = np.interp(np.log1p(z), np.log1p(history.z[order]), np.log(history.x_e[order]))
    relative = np.exp(ln_x) / x_e - 1
    return {
        (low, high): float(np.max(np.abs(relative[(z >= low) & (z <= high)])))
        for low, high, _ in BANDS
    }


# The redshifts at which H(z) is compared with CLASS's.
COMPARED_REDSHIFTS = np.concatenate(([0.0], np.geomspace(1e-2, 1e4, 400)))


def hubble_difference(row, redshifts=COMPARED_REDSHIFTS):
    """Largest |H_kelvarn / H_CLASS - 1| for 0 <= z <= 1e4."""
    from classy import Class

    cosmo = Class()
    cosmo.set(class_parameters(row))
    cosmo.compute(["background"])
    values = kelvarn.parameters.parameter_values(kelvarn_parameters(row))
    background = kelvarn.Background.from_constants(values, values)
    c_km_s = 299792.458
    ours = background.hubble_rate(redshifts) / kelvarn.background.KM_MP  # km/s/Mpc
    theirs = np.array([cosmo.Hubble(z) * c_km_s for z in redshifts])
    cosmo.struct_cleanup()
    return float(np.max(np.abs(ours / theirs - 1)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--class",
        dest="with_class",
        action="store_true",
        help="also compare H(z) with CLASS (needs classy)",
    )
    arguments = parser.parse_args()
    header = "%-20s" % "background" + "".join("  x_e %4d-%-4d" % (lo, hi) for lo, hi, _ in BANDS)
    print(header + ("   H vs CLASS" if arguments.with_class else ""))
    for name, row in backgrounds().items():
        worst = x_e_differences(name, row)
        line = "%-20s" % name + "".join(
            "  %9.2e%s" % (worst[(lo, hi)], "  " if worst[(lo, hi)] <= tol else " !")
            for lo, hi, tol in BANDS
        )
        if arguments.with_class:
            line += "   %9.2e" % hubble_difference(row)
        print(line)
    print(
        "%-20s" % "tolerance"
        + "".join("  %9.2e  " % tol for _, _, tol in BANDS)
        + ("   %9.2e" % CLASS_TOLERANCE if arguments.with_class else "")
    )


if __name__ == "__main__":
    main()
