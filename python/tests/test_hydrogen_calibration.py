"""The accurate setting (the calibrated hydrogen atom with the integrated
matter temperature) against HYREC-2 FULL, the full multi-level atom: on the
wide training set (the 40 cosmologies it was fitted to and the 60 held back)
and on the narrower training set (the 30 fitted and the 10 held back), the
box most runs are in, held to tighter tolerances; and its warning outside the
domain it was checked on.

Each band's tolerance is that of validation/calibration/training.py, with
its reason there: what a CMB analysis asks of x_e and T_m, and of z_* and
z_drag, or what the calibration reaches where it falls short of that.
"""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "validation" / "calibration"))
import training  # noqa: E402  (the calibration's module, importable)

GROUPS = training.GROUPS


@pytest.fixture(scope="module")
def comparisons(kelvarn_program, tmp_path_factory):
    """{group: [Comparison]} of the accurate setting, every training cosmology."""
    missing = [d for d in training.SETS.values() if not (d / "cosmologies.tsv").is_file()]
    if missing:
        pytest.skip(
            "the training histories are not at %s (set KELVARN_TRAINING_WIDE "
            "and KELVARN_TRAINING)" % ", ".join(map(str, missing))
        )
    work = tmp_path_factory.mktemp("training")
    return {
        group: [
            training.compare(identifier, "accurate", work / identifier)
            for identifier in identifiers
        ]
        for group, identifiers in GROUPS.items()
    }


BANDS = [("x_e", band) for band in training.XE_BANDS] + [
    ("T_m", band) for band in training.TM_BANDS
]


@pytest.mark.parametrize("group", list(GROUPS))
@pytest.mark.parametrize(
    "quantity, band", BANDS, ids=["%s %g-%g" % (q, b.z_low, b.z_high) for q, b in BANDS]
)
def test_band_within_its_tolerance(comparisons, group, quantity, band):
    worst = max(comparisons[group], key=lambda c: c.band_maxima()[(quantity, band)])
    largest = worst.band_maxima()[(quantity, band)]
    tolerance = band.tolerance_of(group)
    assert largest <= tolerance, (
        "%s, cosmology %s: |d%s/%s| %.4f %% in z %g-%g, above %.4f %% (%s)"
        % (
            group,
            worst.identifier,
            quantity,
            quantity,
            100 * largest,
            band.z_low,
            band.z_high,
            100 * tolerance,
            band.reason or "the target",
        )
    )


@pytest.mark.parametrize("group", list(GROUPS))
@pytest.mark.parametrize("name", ["z_star", "z_drag"])
def test_last_scattering_and_drag(comparisons, group, name):
    tolerance = getattr(
        training,
        "%s_TOLERANCE%s" % (name.upper(), "_NARROW" if group in training.NARROW_GROUPS else ""),
    )
    worst = max(comparisons[group], key=lambda c: abs(getattr(c, name)))
    assert abs(getattr(worst, name)) <= tolerance, "%s, cosmology %s: %s off by %+.3f" % (
        group,
        worst.identifier,
        name,
        getattr(worst, name),
    )


def test_hydrogen_option_and_accurate_preset(kelvarn_program, tmp_path):
    import kelvarn
    from kelvarn.__main__ import main

    coarse = {"D_ln_1_plus_z": 1e-2, "z_end": 500.0}
    accurate = kelvarn.run(accurate=True, workdir=tmp_path / "accurate", **coarse)
    assert (tmp_path / "accurate" / "physics.in").read_text().splitlines() == [
        "matter_temperature = integrated",
        "hydrogen = calibrated",
    ]
    assert accurate.options["hydrogen"] == "calibrated"
    assert accurate.options["matter_temperature"] == "integrated"
    # (both through the program: the library's History keeps its unrounded doubles)
    spelled = kelvarn.run(
        hydrogen="calibrated", matter_temperature="integrated", engine="program", **coarse
    )
    assert (spelled.x_e == accurate.x_e).all()
    # The calibrated atom recombines faster than the three-level one below
    # z ~ 900, where the standard model's x_e is 5-12 % high.
    standard = kelvarn.run(accurate=False, **coarse)
    assert (accurate.x_e[-1] / standard.x_e[-1]) < 0.97
    # The three-level atom spelled out is the standard run.
    assert (kelvarn.run(accurate=False, hydrogen="three_level", **coarse).x_e == standard.x_e).all()

    with pytest.raises(
        ValueError,
        match=r"the accurate setting \(accurate=True, the default\) "
        r"is .*; it cannot be given with matter_temperature = "
        r"'quasi_static': give accurate=False",
    ):
        kelvarn.run(accurate=True, matter_temperature="quasi_static", **coarse)
    with pytest.raises(
        ValueError,
        match="hydrogen = 'exact' is not allowed; hydrogen allows three_level or calibrated",
    ):
        kelvarn.run(accurate=False, hydrogen="exact", **coarse)

    assert (
        main(
            [
                "run",
                "--accurate",
                "--D_ln_1_plus_z",
                "1e-2",
                "--z_end",
                "500",
                "-o",
                str(tmp_path / "cli"),
            ]
        )
        == 0
    )
    assert kelvarn.History.load(tmp_path / "cli").options == accurate.options

    # A grid fixes it as any choice option.
    from kelvarn.grid_definition import GridDefinition

    (tmp_path / "grid.toml").write_text('[fixed]\nhydrogen = "calibrated"\n[vary]\nH0 = [66, 68]\n')
    assert GridDefinition.read(tmp_path / "grid.toml").point(1)["hydrogen"] == "calibrated"


@pytest.mark.parametrize("engine", ["program", "library"])
def test_run_outside_the_calibration_warns_and_returns_the_history(kelvarn_program, engine):
    import warnings

    import kelvarn
    from kelvarn._runner import load_library

    if engine == "library":
        try:
            load_library()
        except kelvarn.RunError as missing:
            pytest.skip(str(missing))
    coarse = {"D_ln_1_plus_z": 1e-2, "z_end": 1000.0, "engine": engine}
    with pytest.warns(kelvarn.OutsideCalibrationWarning) as caught:
        history = kelvarn.run(accurate=True, alpha_ratio=1.08, YHe=0.35, **coarse)
    texts = sorted(
        str(w.message) for w in caught if issubclass(w.category, kelvarn.OutsideCalibrationWarning)
    )
    assert len(texts) == 2
    assert (
        texts[0].startswith("outside the calibration: Y_p = 1 - X_M = 0.35")
        and "0.18 to 0.32" in texts[0]
        and "(X_M in cosm_p.in)" in texts[0]
    )
    assert (
        texts[1].startswith("outside the calibration: alpha / alpha_0 = 1.08")
        and "0.95 to 1.05" in texts[1]
        and "(e in fund.in)" in texts[1]
    )
    assert history.x_e[-1] > 0 and len(history.messages) == 2
    # Inside the box, or with the three-level atom, no warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error", kelvarn.OutsideCalibrationWarning)
        kelvarn.run(accurate=True, alpha_ratio=1.02, **coarse)
        kelvarn.run(alpha_ratio=1.08, YHe=0.35, accurate=False, **coarse)
