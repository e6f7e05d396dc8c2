"""The HYREC-2 FULL training histories and how kelvarn is measured against them.

The training set (../../../shared/peers/training/, or KELVARN_TRAINING) holds
40 cosmologies of a Latin hypercube over omega_b, omega_c, H0, Y_p, alpha/alpha0
and m_e/m_e0, each with the exact entries of kelvarn's five files and the
HYREC-2 FULL history, z = 8000 ... 0 in steps of 1.  The calibration is fitted
on FIT_IDS and tested on HELD_BACK_IDS, which it never sees.

The bands and their tolerances are those a CMB analysis asks of the
calibrated atom: x_e to 0.1 % where the CMB's last scattering and the
helium era are (700-3000), 0.3 % through the end of recombination (200-700),
1 % in the dark ages (10-200); T_m to 0.2 % (200-1500) and 1 % (10-200);
z_* and z_drag to 0.05.
"""

import os
from dataclasses import dataclass
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
REPOSITORY = HERE.parents[1]
TRAINING = Path(os.environ.get("KELVARN_TRAINING",
                               REPOSITORY.parents[1] / "shared" / "peers" / "training"))
if not TRAINING.is_dir():
    TRAINING = Path("/work/shared/peers/training")

FIT_IDS = tuple("%03d" % k for k in range(30))
HELD_BACK_IDS = tuple("%03d" % k for k in range(30, 40))


@dataclass(frozen=True)
class Band:
    z_low: float
    z_high: float
    tolerance: float   # largest |relative difference|


XE_BANDS = (Band(700, 3000, 1e-3), Band(200, 700 - 1e-9, 3e-3), Band(10, 200 - 1e-9, 1e-2))
TM_BANDS = (Band(200, 1500, 2e-3), Band(10, 200 - 1e-9, 1e-2))
Z_STAR_TOLERANCE = 0.05
Z_DRAG_TOLERANCE = 0.05


def cosmologies():
    """{id: {kelvarn entry: value, ...}} of the 40 training cosmologies, with
    the drawn parameters under their own names (omega_b_h2, ..., me_ratio)."""
    path = TRAINING / "cosmologies.tsv"
    with open(path) as table:
        header = table.readline().lstrip("#").split()
        rows = [line.split() for line in table if line.strip()]
    result = {}
    for row in rows:
        entry = dict(zip(header, row))
        result[entry["id"]] = {name: float(value) for name, value in entry.items()
                               if name not in ("id", "sample")}
    return result


def kelvarn_entries(cosmology):
    """The entries of kelvarn's files that the training point sets (the others
    are those of examples/planck2018)."""
    names = ("H0", "omega_m", "omega_lambda", "nu_number", "omega_b", "X_M", "T0", "e", "m_e")
    entries = {name: cosmology["kelvarn_" + name] for name in names}
    entries["nu_number"] = int(entries["nu_number"])
    return entries


@dataclass(frozen=True)
class PeerHistory:
    z: np.ndarray     # falling, 8000 ... 0
    x_e: np.ndarray   # free electrons per hydrogen nucleus
    T_m: np.ndarray   # K


def peer_history(identifier):
    """HYREC-2 FULL's history of one training cosmology."""
    data = np.loadtxt(TRAINING / ("%s.tsv" % identifier))
    return PeerHistory(data[:, 0], data[:, 1], data[:, 2])


def relative_difference(z, values, z_peer, values_peer):
    """values/values_peer - 1 at the peer's redshifts inside kelvarn's range,
    kelvarn's ln value interpolated linearly in ln(1+z) (its table is equally
    spaced there, steps of 1e-3); (z_peer inside, difference)."""
    order = np.argsort(z)
    lz, lv = np.log1p(z[order]), np.log(values[order])
    inside = (z_peer >= z[order][0]) & (z_peer <= z[order][-1])
    ours = np.exp(np.interp(np.log1p(z_peer[inside]), lz, lv))
    return z_peer[inside], ours / values_peer[inside] - 1


def band_maximum(z, difference, band):
    chosen = (z >= band.z_low) & (z <= band.z_high)
    return float(np.max(np.abs(difference[chosen]))) if chosen.any() else float("nan")
