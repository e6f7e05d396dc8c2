"""kelvarn against RECFAST, HYREC-2 and CLASS: the agreement that a
three-level atom at F_H = 1 is expected to reach, band by band.

The tolerances and the reason for each are those of validation/compare_peers.py,
which draws the same comparison.
"""

import sys
from pathlib import Path

import numpy as np
import pytest

from conftest import log_grid

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "validation"))
import compare_peers  # noqa: E402  (the validation script, importable as a module)


@pytest.fixture(scope="module")
def runs(kelvarn_program, tmp_path_factory):
    """{cosmology: (History, T_m)} of kelvarn run to z_end = 1 on each cosmology."""
    return {cosmology: compare_peers.run_kelvarn(cosmology, tmp_path_factory.mktemp(cosmology))
            for cosmology in compare_peers.COSMOLOGIES}


@pytest.fixture(scope="module")
def comparisons(runs):
    return [comparison for cosmology, (history, T_m) in runs.items()
            for comparison in compare_peers.compare(cosmology, history, T_m)]


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
@pytest.mark.parametrize("peer", [peer for peer, _, _ in compare_peers.PEERS])
def test_every_band_within_its_tolerance(comparisons, cosmology, peer):
    comparison, = [c for c in comparisons if (c.cosmology, c.peer) == (cosmology, peer)]
    exceeded = []
    for quantity, bands in (("x_e", compare_peers.XE_BANDS), ("T_m", compare_peers.TM_BANDS)):
        maxima = compare_peers.band_maxima(comparison.z, getattr(comparison, quantity), bands)
        exceeded += ["%s, %s (z %g-%g): |d%s/%s| up to %.3g, above its tolerance %.3g "
                     "(set for: %s)"
                     % (quantity, band.name, band.z_high, band.z_low, quantity, quantity,
                        largest, band.tolerance, band.reason)
                     for band, largest in zip(bands, maxima)
                     if not largest <= band.tolerance]        # nan: a band without points
    assert not exceeded, "\n".join(exceeded)


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
def test_last_scattering_close_to_class(runs, cosmology):
    history, _ = runs[cosmology]
    differences = compare_peers.last_scattering_differences(cosmology, history)
    for (name, peer), difference in differences.items():
        _, tolerance, reason = compare_peers.LAST_SCATTERING[name]
        assert abs(difference) <= tolerance, \
            "%s minus %s's is %.3f, beyond its tolerance %g (set for: %s)" % (
                name, peer, difference, tolerance, reason)


def test_interpolation_follows_the_table_and_never_extrapolates():
    # A tabulated step like recombination, on kelvarn's grid (falling
    # redshifts, equal steps of ln(1+z)), read at a peer's integer redshifts
    # that overhang the table at both ends.
    def x_e(z):
        return 1e-3 + 1 / (1 + np.exp(-(z - 1200) / 80))
    z = log_grid(3000, 300)
    z_peer = np.arange(3100.0, 200.0, -1.0)
    kept, difference = compare_peers.relative_difference(z, x_e(z), z_peer, x_e(z_peer))
    assert kept.max() <= z.max() and kept.min() >= z.min()
    assert kept.size == np.count_nonzero((z_peer >= z.min()) & (z_peer <= z.max()))
    assert np.abs(difference).max() < 1e-5     # 6e-6 at this step of 1e-3


@pytest.mark.parametrize("bands", [compare_peers.XE_BANDS, compare_peers.TM_BANDS])
def test_bands_leave_no_redshift_of_the_peers_untested(bands):
    assert bands[0].z_high == 8000 and bands[-1].z_low == 200
    for upper, lower in zip(bands, bands[1:]):
        assert upper.z_low == lower.z_high


def test_figure_is_written_as_png_and_pdf(comparisons, tmp_path):
    coarsest = [c for c in comparisons if c.peer == "recfast"]   # quick to draw
    png, pdf = compare_peers.draw(coarsest, tmp_path / "peers")
    assert png.read_bytes().startswith(b"\x89PNG") and pdf.read_bytes().startswith(b"%PDF")
