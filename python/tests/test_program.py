"""kelvarn.run with the real program (built in build/, or named by KELVARN_BIN)."""

import numpy as np
import pytest

import kelvarn

# Planck 2018 (TT,TE,EE+lowE+lensing), the cosmology of examples/planck2018
PLANCK2018_Z_STAR = 1089.92


def test_planck2018_last_scattering_agrees_with_the_published_redshift(kelvarn_program):
    history = kelvarn.run(z_end=1)
    assert history.z.min() == pytest.approx(1, abs=0.01)
    assert abs(history.z_star - PLANCK2018_Z_STAR) <= 1.0
    # the visibility peaks at last scattering; hydrogen is half recombined before it
    assert abs(history.z_rec - history.z_star) < 5
    assert history.z_half > history.z_star


@pytest.mark.parametrize("params, message", [
    ({"omega_b": 0}, "have to be positive and double"),
    ({"z_begin": 6000}, "z_begin should be larger than 7000"),
    ({"z_end": 9000}, "z_begin>=z_end"),
    ({"kB": -1}, "G, h, c, m_e, m_p, e, kB values have to be positive and double"),
], ids=["omega_b", "z_begin", "z_end", "kB"])
def test_rejected_values_raise_with_the_program_message(kelvarn_program, params, message):
    with pytest.raises(kelvarn.ParameterError, match=message):
        kelvarn.run(**params)


def test_workdir_keeps_parameter_files_and_tables(kelvarn_program, tmp_path):
    history = kelvarn.run(workdir=tmp_path, z_end=1000, number_of_info_points=10)
    names = {path.name for path in tmp_path.iterdir()}
    assert {"cosm_p.in", "fund.in", "redshifts.in", "fine_effects.in", "fudge_factors.in",
            "el.dat", "HydI.dat", "HydII.dat", "HeI.dat", "HeII.dat", "HeIII.dat"} <= names
    again = kelvarn.History.load(tmp_path)
    for name in ("z", "x_e", "HydI", "HydII", "HeI", "HeII", "HeIII"):
        np.testing.assert_array_equal(getattr(again, name), getattr(history, name))
    # a line every 10 steps of 1e-3 in ln(1+z), down to z_end = 1000
    assert np.diff(np.log1p(history.z)) == pytest.approx(-0.01, rel=1e-4)
    assert 1000 <= history.z.min() < 1001 * np.exp(0.01)
