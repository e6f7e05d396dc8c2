"""Backgrounds beyond flat LambdaCDM with whole massless neutrinos: x_e of
the accurate setting against HYREC-2 FULL, H(z) against CLASS, and an
expansion history of one's own.

The eight backgrounds and the bands are those of
validation/compare_backgrounds.py (its docstring gives the conventions)."""

import math
import sys
from pathlib import Path

import numpy as np
import pytest

import kelvarn

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "validation"))
import compare_backgrounds  # noqa: E402  (the validation script, importable as a module)

BACKGROUNDS = compare_backgrounds.backgrounds()

# x_e of a run given its own H(z) equal to the built-in one, against the
# built-in run: the spline through H sampled every 5e-4 in ln(1+z) misses
# H by 1e-11, which the rate equations carry into x_e.
SAME_EXPANSION_X_E = 1e-9


@pytest.mark.parametrize("name", list(BACKGROUNDS))
def test_accurate_setting_follows_hyrec_full_on_each_background(name):
    worst = compare_backgrounds.x_e_differences(name, BACKGROUNDS[name])
    for low, high, tolerance in compare_backgrounds.BANDS:
        assert worst[(low, high)] <= tolerance, (low, high)


def test_hubble_rate_follows_class_on_each_background():
    pytest.importorskip(
        "classy",
        reason="classy (CLASS's Python wrapper, pip install classy) "
        "is not installed: CLASS's background is not at hand",
    )
    for name, row in BACKGROUNDS.items():
        assert compare_backgrounds.hubble_difference(row) <= compare_backgrounds.CLASS_TOLERANCE, (
            name
        )


# The short march of the example set, through the library.
SHORT = {"z_end": 200, "accurate": False, "engine": "library"}


@pytest.mark.parametrize("as_table", [False, True])
def test_the_built_in_expansion_given_as_ones_own_reproduces_the_run(as_table):
    given = {"N_eff": 3.044, "m_nu_1": 0.06, "w0": -0.9}
    built_in = kelvarn.run(**SHORT, **given)
    H = built_in.background.hubble_rate  # s^-1
    km_mp = kelvarn.background.KM_MP
    if as_table:
        z = np.expm1(np.arange(0, math.log1p(8000) + 0.01, 5e-4))
        expansion = (z, H(z) / km_mp)
    else:

        def expansion(z):
            return float(H(z)) / km_mp

    own = kelvarn.run(**SHORT, **given, expansion=expansion)
    np.testing.assert_array_equal(own.z, built_in.z)
    np.testing.assert_allclose(own.x_e, built_in.x_e, rtol=SAME_EXPANSION_X_E, atol=0)
    # the derived quantities integrate over the same expansion
    assert own.z_star == pytest.approx(built_in.z_star, rel=SAME_EXPANSION_X_E)
    assert own.r_star == pytest.approx(built_in.r_star, rel=SAME_EXPANSION_X_E)


def test_more_expansion_before_recombination_moves_last_scattering():
    base = kelvarn.run(**SHORT)
    H = base.background.hubble_rate

    def early_dark_energy(z):  # 5 % more expansion around z ~ 2000
        return (
            float(H(z))
            / kelvarn.background.KM_MP
            * (1 + 0.05 * math.exp(-0.5 * (math.log1p(z) - math.log(2000)) ** 2 / 0.3**2))
        )

    ede = kelvarn.run(**SHORT, expansion=early_dark_energy)
    assert ede.background.hubble_rate(2000) / H(2000) == pytest.approx(1.05, rel=1e-6)
    # faster expansion before last scattering: the sound travels less far,
    # by about half the extra expansion (r_s = int c_s dz / H)
    assert 0.01 < 1 - ede.r_star / base.r_star < 0.05


@pytest.mark.parametrize(
    "expansion, message",
    [
        ((np.array([0.0, 10, 100]), np.array([67.0, 1e3, 1e4])), "at least 4 points"),
        (lambda z: 67.36 * (1 + z) ** 1.5 * 1e-19, "give H in km s\\^-1 Mpc\\^-1"),
        (lambda z: math.nan if z > 1000 else 67.0, "positive and finite"),
        (
            (np.array([0.0, 10, 100, 1000]), np.array([67.0, 1e3, 1e4, 1e5])),
            "extend it over the whole run",
        ),
    ],
)
def test_an_expansion_the_run_cannot_take_is_refused(expansion, message):
    with pytest.raises(kelvarn.ParameterError, match="expansion: .*" + message):
        kelvarn.run(**SHORT, expansion=expansion)


def test_the_program_engine_does_not_take_an_expansion(tmp_path):
    with pytest.raises(TypeError, match="library engine only"):
        kelvarn.run(workdir=tmp_path / "run", expansion=lambda z: 67.0)
