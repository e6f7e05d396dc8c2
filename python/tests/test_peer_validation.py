"""kelvarn against RECFAST, HYREC-2 and CLASS: the agreement that a
three-level atom at F_H = 1 is expected to reach, band by band, and down to
z = 1 against HYREC-2 FULL with each setting (the standard model, the
integrated matter temperature, the accurate setting with the calibrated
atom); and the physics options against HYREC-2 FULL, with three-level and
with calibrated hydrogen: dark-matter injection and the dark-ages 21-cm
signal.

The tolerances and the reason for each are those of validation/compare_peers.py
and validation/injection_21cm.py, which draw the same comparisons.
"""

import sys
from pathlib import Path

import numpy as np
import pytest

from conftest import log_grid

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "validation"))
import compare_peers  # noqa: E402  (the validation script, importable as a module)
import injection_21cm  # noqa: E402


@pytest.fixture(scope="module")
def runs(kelvarn_program, tmp_path_factory):
    """{cosmology: (History, T_m)} of kelvarn run to z_end = 0.99 on each cosmology."""
    return {
        cosmology: compare_peers.run_kelvarn(cosmology, tmp_path_factory.mktemp(cosmology))
        for cosmology in compare_peers.COSMOLOGIES
    }


@pytest.fixture(scope="module")
def comparisons(runs):
    return [
        comparison
        for cosmology, (history, T_m) in runs.items()
        for comparison in compare_peers.compare(cosmology, history, T_m)
    ]


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
@pytest.mark.parametrize("peer", [peer for peer, _, _ in compare_peers.PEERS])
def test_every_band_within_its_tolerance(comparisons, cosmology, peer):
    (comparison,) = [c for c in comparisons if (c.cosmology, c.peer) == (cosmology, peer)]
    exceeded = []
    for quantity, bands in (("x_e", compare_peers.XE_BANDS), ("T_m", compare_peers.TM_BANDS)):
        maxima = compare_peers.band_maxima(comparison.z, getattr(comparison, quantity), bands)
        exceeded += [
            "%s, %s (z %g-%g): |d%s/%s| up to %.3g, above its tolerance %.3g "
            "(set for: %s)"
            % (
                quantity,
                band.name,
                band.z_high,
                band.z_low,
                quantity,
                quantity,
                largest,
                band.tolerance,
                band.reason,
            )
            for band, largest in zip(bands, maxima)
            if not largest <= band.tolerance
        ]  # nan: a band without points
    assert not exceeded, "\n".join(exceeded)


@pytest.fixture(scope="module")
def present(runs, tmp_path_factory):
    """{(cosmology, setting): Comparison} against HYREC-2 FULL to z = 0, and
    the runs {(cosmology, setting): History}."""
    histories = {}
    for cosmology in compare_peers.COSMOLOGIES:
        for setting, history in compare_peers.run_settings(
            cosmology, tmp_path_factory.mktemp(cosmology), standard=runs[cosmology][0]
        ).items():
            histories[(cosmology, setting)] = history
    comparisons = {}
    for cosmology in compare_peers.COSMOLOGIES:
        for c in compare_peers.compare_present(
            cosmology,
            {setting: histories[(cosmology, setting)] for setting in compare_peers.SETTINGS},
        ):
            comparisons[(cosmology, c.peer.split(":")[1])] = c
    return comparisons, histories


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
@pytest.mark.parametrize("choice", list(compare_peers.SETTINGS))
def test_down_to_the_present_every_band_within_its_tolerance(present, cosmology, choice):
    comparison = present[0][(cosmology, choice)]
    assert comparison.z.min() == 1
    exceeded = []
    for quantity in ("x_e", "T_m"):
        bands = compare_peers.bands_of(comparison, quantity)
        assert bands[0].z_high == 8000 and bands[-1].z_low == 1
        assert all(upper.z_low == lower.z_high for upper, lower in zip(bands, bands[1:]))
        maxima = compare_peers.band_maxima(comparison.z, getattr(comparison, quantity), bands)
        exceeded += [
            "%s, %s (z %g-%g): up to %.3g, above %.3g (set for: %s)"
            % (quantity, band.name, band.z_high, band.z_low, largest, band.tolerance, band.reason)
            for band, largest in zip(bands, maxima)
            if not largest <= band.tolerance
        ]
    assert not exceeded, "\n".join(exceeded)


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
@pytest.mark.parametrize("setting", ["integrated", "accurate"])
def test_integrated_matter_is_never_warmer_than_the_radiation(present, cosmology, setting):
    history = present[1][(cosmology, setting)]
    assert history.z.min() < 1
    assert np.all(history.T_m <= history.background.radiation_temperature(history.z))


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
def test_last_scattering_close_to_class(runs, cosmology):
    history, _ = runs[cosmology]
    differences = compare_peers.last_scattering_differences(cosmology, history)
    for (name, peer), difference in differences.items():
        _, tolerance, reason = compare_peers.LAST_SCATTERING[name]
        assert abs(difference) <= tolerance, (
            "%s minus %s's is %.3f, beyond its tolerance %g (set for: %s)"
            % (name, peer, difference, tolerance, reason)
        )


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
    assert np.abs(difference).max() < 1e-5  # 6e-6 at this step of 1e-3


@pytest.mark.parametrize("bands", [compare_peers.XE_BANDS, compare_peers.TM_BANDS])
def test_bands_leave_no_redshift_of_the_peers_untested(bands):
    assert bands[0].z_high == 8000 and bands[-1].z_low == 200
    for upper, lower in zip(bands, bands[1:]):
        assert upper.z_low == lower.z_high


def test_figure_is_written_as_png_and_pdf(comparisons, present, tmp_path):
    coarsest = [c for c in comparisons if c.peer == "recfast"]  # quick to draw
    coarsest += [c for (cosmology, _), c in present[0].items() if cosmology == "planck2018"]
    png, pdf = compare_peers.draw(coarsest, tmp_path / "peers")
    assert png.read_bytes().startswith(b"\x89PNG") and pdf.read_bytes().startswith(b"%PDF")


# ---------------------------------------------------------------------------
# Dark-matter injection and the 21-cm signal of the dark ages (the
# tolerances of validation/injection_21cm.py)


@pytest.fixture(scope="module")
def injected(kelvarn_program, tmp_path_factory):
    """{setting: {case: History}} with and without ("base") each injection."""
    return injection_21cm.run_injection(tmp_path_factory.mktemp("injection"))


@pytest.mark.parametrize("case", list(injection_21cm.CASES))
@pytest.mark.parametrize("setting", list(injection_21cm.SETTINGS))
def test_the_effect_of_injection_agrees_with_the_peer(injected, setting, case):
    (comparison,) = [
        c for c in injection_21cm.compare_injection(injected[setting]) if c.case == case
    ]
    assert comparison.z.min() == 10 and comparison.z.max() == 1000
    bands = injection_21cm.INJECTION_BANDS[setting]
    assert bands[0].z_high == 1000 and bands[-1].z_low == 10
    exceeded = []
    for quantity in ("x_e", "T_m"):
        maxima = compare_peers.band_maxima(comparison.z, getattr(comparison, quantity), bands)
        exceeded += [
            "%s, %s (z %g-%g): up to %.3g, above %.3g (set for: %s)"
            % (quantity, band.name, band.z_high, band.z_low, largest, band.tolerance, band.reason)
            for band, largest in zip(bands, maxima)
            if not largest <= band.tolerance
        ]
    assert not exceeded, "\n".join(exceeded)


@pytest.mark.parametrize("cosmology", list(compare_peers.COSMOLOGIES))
@pytest.mark.parametrize("setting", list(injection_21cm.SETTINGS))
def test_dark_ages_trough_agrees_with_the_peers_history(present, setting, cosmology):
    history = present[1][(cosmology, setting)]
    (depth, z), (peer_depth, peer_z), _ = injection_21cm.troughs(history, cosmology)
    tolerance, reason = injection_21cm.TROUGH_DEPTH[setting]
    assert abs(depth / peer_depth - 1) <= tolerance, "depth %.2f mK against %.2f: %s" % (
        depth,
        peer_depth,
        reason,
    )
    tolerance, reason = injection_21cm.TROUGH_REDSHIFT[setting]
    assert abs(z - peer_z) <= tolerance, "z = %.2f against %.2f: %s" % (z, peer_z, reason)
    if cosmology == "planck2018":
        # The peer's signal for Planck 2018: about -39 mK near z = 87 (the
        # value measured with these rate coefficients and HYREC-2 FULL).
        assert -41 < peer_depth < -37 and 85 < peer_z < 89


def test_injection_and_dark_ages_figures_are_written(injected, tmp_path):
    comparisons = {
        setting: injection_21cm.compare_injection(runs) for setting, runs in injected.items()
    }
    bases = {setting: runs["base"] for setting, runs in injected.items()}
    for path in injection_21cm.draw_injection(
        comparisons, tmp_path / "injection"
    ) + injection_21cm.draw_dark_ages(bases, tmp_path / "dark_ages"):
        assert path.stat().st_size > 1000


# The accurate setting with injection against HYREC-2 FULL itself (not the
# ratio to a run without): every run of the injection sets, on six
# cosmologies of the wide training set and Planck 2018 (the tolerances of
# validation/calibration/injection.py, with their reason there).
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "validation" / "calibration"))
import injection  # noqa: E402


def test_accurate_setting_with_injection_follows_the_full_atom(kelvarn_program, tmp_path):
    runs = injection.injection_runs()
    if not runs:
        pytest.skip("the injection histories are not at %s" % injection.WIDE)
    results = injection.measure(Path(kelvarn_program), tmp_path, runs)
    assert len(results) == len(runs)
    for quantity, column, tolerance in (
        ("x_e", 2, injection.X_E_TOLERANCE),
        ("T_m", 3, injection.T_M_TOLERANCE),
    ):
        worst = max(results, key=lambda r: np.max(np.abs(r[column])))
        largest = np.max(np.abs(worst[column]))
        assert largest <= tolerance, "%s: |d%s/%s| %.3f %%, above %.3f %%" % (
            worst[0].name,
            quantity,
            quantity,
            100 * largest,
            100 * tolerance,
        )
