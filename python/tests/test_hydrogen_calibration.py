"""The accurate setting (the calibrated hydrogen atom with the integrated
matter temperature) against HYREC-2 FULL, the full multi-level atom, on the
40 training cosmologies: the 30 it was fitted to and the 10 held back.

Each band's tolerance is that of validation/calibration/training.py, with
its reason there: what a CMB analysis asks of x_e and T_m, and of z_* and
z_drag.
"""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "validation" / "calibration"))
import training  # noqa: E402  (the calibration's module, importable)

GROUPS = {"fitted": training.FIT_IDS, "held back": training.HELD_BACK_IDS}


@pytest.fixture(scope="module")
def comparisons(kelvarn_program, tmp_path_factory):
    """{group: [Comparison]} of the accurate setting, every training cosmology."""
    work = tmp_path_factory.mktemp("training")
    return {group: [training.compare(identifier, "accurate", work / identifier)
                    for identifier in identifiers]
            for group, identifiers in GROUPS.items()}


BANDS = [("x_e", band) for band in training.XE_BANDS] + \
        [("T_m", band) for band in training.TM_BANDS]


@pytest.mark.parametrize("group", list(GROUPS))
@pytest.mark.parametrize("quantity, band", BANDS,
                         ids=["%s %g-%g" % (q, b.z_low, b.z_high) for q, b in BANDS])
def test_band_within_its_tolerance(comparisons, group, quantity, band):
    worst = max(comparisons[group], key=lambda c: c.band_maxima()[(quantity, band)])
    largest = worst.band_maxima()[(quantity, band)]
    assert largest <= band.tolerance, \
        "%s, cosmology %s: |d%s/%s| %.4f %% in z %g-%g, above %.4f %%" \
        % (group, worst.identifier, quantity, quantity, 100 * largest, band.z_low,
           band.z_high, 100 * band.tolerance)


@pytest.mark.parametrize("group", list(GROUPS))
@pytest.mark.parametrize("name, tolerance", [("z_star", training.Z_STAR_TOLERANCE),
                                             ("z_drag", training.Z_DRAG_TOLERANCE)])
def test_last_scattering_and_drag(comparisons, group, name, tolerance):
    worst = max(comparisons[group], key=lambda c: abs(getattr(c, name)))
    assert abs(getattr(worst, name)) <= tolerance, \
        "%s, cosmology %s: %s off by %+.3f" % (group, worst.identifier, name,
                                                getattr(worst, name))
