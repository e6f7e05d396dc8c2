"""Grid definitions: the points they make, and the ones they refuse."""

import os
from pathlib import Path

import numpy as np
import pytest

from kelvarn import ACCURATE, GridDefinition, GridDefinitionError

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "grid"


def definition_file(tmp_path, text, name="grid.toml"):
    path = tmp_path / name
    path.write_text(text)
    return path


def test_product_runs_over_every_combination_first_axis_slowest(tmp_path):
    definition = GridDefinition.read(
        definition_file(
            tmp_path,
            """
        species = true
        [fixed]
        z_end = 1
        D_ln_1_plus_z = 1e-2
        [vary]
        omega_b = { min = 0.04, max = 0.05, n = 3 }
        H0 = [65, 70]
        nu_number = { values = [2, 3] }
        """,
        )
    )
    assert definition.size == 12 and definition.species
    assert definition.names == ("z_end", "D_ln_1_plus_z", "omega_b", "H0", "nu_number")
    assert definition.point(0) == {
        "z_end": 1,
        "D_ln_1_plus_z": 1e-2,
        "omega_b": 0.04,
        "H0": 65,
        "nu_number": 2,
        **ACCURATE,
    }
    assert definition.point(11) == {
        "z_end": 1,
        "D_ln_1_plus_z": 1e-2,
        "omega_b": 0.05,
        "H0": 70,
        "nu_number": 3,
        **ACCURATE,
    }
    # whole numbers stay whole, so the program gets "3", not "3.0"
    assert isinstance(definition.point(5)["nu_number"], int)
    middle = definition.columns(4, 8)
    np.testing.assert_array_equal(middle["omega_b"], [0.045] * 4)
    np.testing.assert_array_equal(middle["H0"], [65, 65, 70, 70])
    np.testing.assert_array_equal(middle["z_end"], [1] * 4)
    assert "omega_b = { min = 0.04" in definition.text


def test_latin_hypercube_fills_each_stratum_once_and_repeats_with_its_seed():
    entries = {
        "sampling": "latin",
        "points": 8,
        "seed": 4,
        "vary": {"omega_b": {"min": 0.04, "max": 0.06}, "H0": {"min": 60, "max": 76}},
    }
    definition = GridDefinition.from_dict(entries)
    columns = definition.columns()
    for name, (low, high) in (("omega_b", (0.04, 0.06)), ("H0", (60, 76))):
        strata = np.floor((columns[name] - low) / (high - low) * 8)
        assert sorted(strata) == list(range(8))
    again = GridDefinition.from_dict(entries).columns()
    other = GridDefinition.from_dict(dict(entries, seed=5)).columns()
    np.testing.assert_array_equal(again["H0"], columns["H0"])
    assert not np.array_equal(other["H0"], columns["H0"])


def test_table_of_points_is_read_beside_the_grid_toml(tmp_path):
    (tmp_path / "points.csv").write_text("omega_b, H0\n0.045, 65\n0.05,70\n\n0.055 ,75.5\n")
    definition = GridDefinition.read(
        definition_file(tmp_path, 'table = "points.csv"\n[fixed]\nz_end = 1\n')
    )
    assert definition.size == 3 and definition.varied == ("omega_b", "H0")
    assert definition.point(2) == {"z_end": 1, "omega_b": 0.055, "H0": 75.5, **ACCURATE}


def test_points_given_in_python_may_repeat_the_redshift_column():
    definition = GridDefinition.from_points(
        [{"z_end": 1, "H0": 65}, {"z_end": 1, "H0": 70}], accurate=False
    )
    assert definition.size == 2 and definition.point(1) == {"z_end": 1, "H0": 70}


# A grid is in the accurate setting unless it says accurate = false, as
# kelvarn.run: its options fixed for every point and z_end = 1e-3 unless given.
@pytest.mark.parametrize(
    "text, point",
    [
        ("[vary]\nH0 = [65, 70]", {"H0": 70, "z_end": 1e-3, **ACCURATE}),
        ("[fixed]\nz_end = 10\n[vary]\nH0 = [65, 70]", {"z_end": 10, "H0": 70, **ACCURATE}),
        (
            '[fixed]\nmatter_temperature = "integrated"\n[vary]\np_ann = [0, 1e-28]',
            {"p_ann": 1e-28, "z_end": 1e-3, **ACCURATE},
        ),
        ("accurate = false\n[vary]\nH0 = [65, 70]", {"H0": 70}),
        (
            'accurate = false\n[fixed]\nhydrogen = "calibrated"\n[vary]\nH0 = [65, 70]',
            {"H0": 70, "hydrogen": "calibrated"},
        ),
    ],
    ids=["default", "z_end given", "option of the setting", "standard", "standard, an option"],
)
def test_a_grid_is_in_the_accurate_setting_unless_it_says_otherwise(tmp_path, text, point):
    assert GridDefinition.read(definition_file(tmp_path, text)).point(1) == point


@pytest.mark.parametrize(
    "text, message",
    [
        (
            'accurate = "false"\n[vary]\nH0 = [65, 70]',
            r"accurate must be true \(the accurate setting, the default\) or false",
        ),
        (
            '[fixed]\nhydrogen = "three_level"\n[vary]\nH0 = [65, 70]',
            r"it cannot be given with hydrogen = 'three_level': give accurate=False.*"
            r"\(in the definition: accurate = false\)",
        ),
    ],
)
def test_a_grid_setting_that_cannot_be_is_refused(tmp_path, text, message):
    with pytest.raises(GridDefinitionError, match=message):
        GridDefinition.read(definition_file(tmp_path, text))
    with pytest.raises(GridDefinitionError, match="accurate"):
        GridDefinition.from_points([{"H0": 65}], accurate="yes")


@pytest.mark.parametrize(
    "text, message",
    [
        ("[vary]\nomega_c = [0.2, 0.3]", "omega_c"),
        ("[vary]\nz_end = [1, 200]", "z_end cannot vary: every point of a grid shares"),
        ("[vary]\nD_ln_1_plus_z = { min = 1e-3, max = 1e-2, n = 2 }", "D_ln_1_plus_z cannot vary"),
        ("[fixed]\nH0 = 70\n[vary]\nH0 = [65]", "H0 both fixed and varied"),
        ("[fixed]\nH0 = 70", "no [vary] entries and no table"),
        ("[vary]\nH0 = []", "values must be a list of at least one number"),
        ("[vary]\nH0 = ['70']", "must be a number"),
        ("[vary]\nH0 = [true]", "must be a number"),
        ("[vary]\nH0 = { values = [65], min = 60 }", "give either values"),
        ("[vary]\nH0 = { min = 70, max = 60, n = 3 }", "min must be below max"),
        ("[vary]\nH0 = { min = 60, max = 70, n = 0 }", "n must be a whole number >= 1"),
        (
            "[vary]\nnu_number = { min = 1, max = 4, n = 3 }",
            "nu_number takes whole numbers, but point 1",
        ),
        ('sampling = "latin"\npoints = 4\n[vary]\nH0 = { min = 60, max = 70 }', "needs seed"),
        ('sampling = "latin"\nseed = 1\n[vary]\nH0 = { min = 60, max = 70 }', "needs points"),
        ('sampling = "latin"\npoints = 4\nseed = 1\n[vary]\nH0 = [60, 70]', "draws from a range"),
        (
            'sampling = "latin"\npoints = 4\nseed = 1\n[vary]\nnu_number = { min = 1, max = 4 }',
            "nu_number",
        ),
        ('sampling = "grid"\n[vary]\nH0 = [60]', 'sampling must be "product" or "latin"'),
        ("points = 4\n[vary]\nH0 = [60]", 'points belongs to sampling = "latin"'),
        ("specie = true\n[vary]\nH0 = [60]", "unknown entry specie"),
        ('table = "points.csv"\n[vary]\nH0 = [60]', "a table of points takes no [vary]"),
        ('table = "missing.csv"', "cannot read the table of points"),
        ("[vary\nH0 = [60]", "is not a TOML file"),
        (
            "[vary]\nH0 = { min = 60, max = 70, n = 1000000000000 }",
            "1000000000000 points, more than the 100000000 a grid can have; split it",
        ),
        (
            "[vary]\nH0 = { min = 60, max = 70, n = 100000 }\nT0 = { min = 2, max = 3, n = 100000 }",
            "10000000000 points, more than the 100000000",
        ),
        (
            'sampling = "latin"\npoints = 100000000000\nseed = 1\n[vary]\nH0 = { min = 60, max = 70 }',
            "100000000000 points, more than the 100000000",
        ),
    ],
    ids=lambda value: value.split("\n")[-1][:40] if "\n" in value else None,
)
def test_bad_grid_tomls_are_refused_with_the_reason(tmp_path, text, message):
    with pytest.raises(GridDefinitionError) as refused:
        GridDefinition.read(definition_file(tmp_path, text))
    assert message in str(refused.value)


@pytest.mark.parametrize(
    "entries",
    [
        {"fixed": {"nu_number": 99999999999999999}, "vary": {"H0": [65, 70]}},
        {"vary": {"nu_number": [3, 10**20]}},  # beyond even a 64-bit integer
    ],
)
def test_whole_numbers_beyond_the_programs_int_are_refused_not_clamped(entries):
    # the program would clamp them to 2147483647: the grid's /params would
    # then not hold the values of its runs
    with pytest.raises(
        GridDefinitionError, match="nu_number .*a whole number from 1 to 2147483647"
    ):
        GridDefinition.from_dict(entries)


@pytest.mark.parametrize(
    "table, message",
    [
        ("omega_b,H0\n0.05\n", "line 2: 1 values for 2 columns"),
        ("omega_b,H0\n0.05,seventy\n", "line 2: 'seventy' is not a number"),
        ("omega_b,omega_b\n0.05,0.05\n", "the header must name each column once"),
        ("omega_b\n", "no points"),
    ],
)
def test_bad_tables_of_points_are_refused_with_the_line(tmp_path, table, message):
    (tmp_path / "points.csv").write_text(table)
    with pytest.raises(GridDefinitionError, match=message):
        GridDefinition.read(definition_file(tmp_path, 'table = "points.csv"'))


def test_points_given_in_python_must_name_the_same_parameters():
    with pytest.raises(GridDefinitionError, match="point 1 sets H0, point 0 sets omega_b"):
        GridDefinition.from_points([{"omega_b": 0.05}, {"H0": 70}])


def test_a_grid_toml_that_is_no_regular_file_is_refused_without_waiting(tmp_path):
    os.mkfifo(tmp_path / "grid.toml")
    with pytest.raises(GridDefinitionError, match="not a regular file"):
        GridDefinition.read(tmp_path / "grid.toml")


@pytest.mark.parametrize(
    "name, size, varied",
    [
        ("product.toml", 25, ("omega_b", "H0")),
        ("latin.toml", 200, ("omega_b", "omega_m", "H0", "F_H")),
        ("annihilation.toml", 9, ("p_ann",)),
    ],
)
def test_the_example_grid_tomls_read(name, size, varied):
    definition = GridDefinition.read(EXAMPLES / name)
    assert (definition.size, definition.varied) == (size, varied)


@pytest.mark.parametrize(
    "text, message",
    [
        ("[vary]\nH0 = [67, 68, nan]", r"^point 2: H0 = nan is refused: H0, the Hubble constant"),
        (
            "[vary]\nomega_b = [0.05, 0.05]\nF_H = [1, -inf]",
            r"^point 1: F_H = -inf is refused: F_H, the fudge factor",
        ),
        (
            'sampling = "latin"\npoints = 50\nseed = 1\n[vary]\nF_H = { min = -1, max = 1 }',
            r"^point \d+: F_H = -0\.\d+ is refused",
        ),
        ("[vary]\nalpha_ratio = [1, 0]", r"^point 1: alpha_ratio = 0 gives e = 0.0 is refused"),
        (
            "[vary]\nomega_b = [0.05, 0.0224]",
            r"^point 1: omega_b = 0.0224 with H0 = 67.36 looks "
            r"like CLASS's omega_b .* Give ombh2",
        ),
        (
            "[fixed]\nm_e = 9.1e-28\n[vary]\nm_e_ratio = [1, 1.01]",
            "give m_e or m_e_ratio, not both",
        ),
        (
            "[vary]\nnum_massive_neutrinos = [1, 1.5]",
            r"num_massive_neutrinos takes whole numbers, but point 1 gives it 1.5",
        ),
    ],
    ids=["nan", "-inf", "latin range", "ratio", "CLASS omega_b", "two names", "whole count"],
)
def test_every_point_is_checked_before_any_runs(tmp_path, text, message):
    with pytest.raises(GridDefinitionError, match=message):
        GridDefinition.read(definition_file(tmp_path, text))


def test_a_table_of_points_is_checked_point_by_point(tmp_path):
    (tmp_path / "points.csv").write_text("H0,h\n67,1.05e-27\n70,0.7\n")
    with pytest.raises(GridDefinitionError, match=r"^point 1: h = 0.7 is refused: .* give H0"):
        GridDefinition.read(definition_file(tmp_path, 'table = "points.csv"'))


def test_ratios_and_other_codes_names_are_parameters_of_a_grid(tmp_path):
    definition = GridDefinition.read(
        definition_file(
            tmp_path,
            """
        [fixed]
        Omega_b = 0.05
        T_cmb = 2.7255
        [vary]
        alpha_ratio = [0.99, 1.01]
        m_e_ratio = { min = 0.98, max = 1.02, n = 3 }
        """,
        )
    )
    assert definition.size == 6
    assert definition.point(5) == {
        "Omega_b": 0.05,
        "T_cmb": 2.7255,
        "alpha_ratio": 1.01,
        "m_e_ratio": 1.02,
        "z_end": 1e-3,
        **ACCURATE,
    }
