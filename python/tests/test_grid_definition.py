"""Grid definitions: the points they make, and the ones they refuse."""

import os
from pathlib import Path

import numpy as np
import pytest

from kelvarn import GridDefinition, GridDefinitionError

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "grid"


def definition_file(tmp_path, text, name="grid.toml"):
    path = tmp_path / name
    path.write_text(text)
    return path


def test_product_runs_over_every_combination_first_axis_slowest(tmp_path):
    definition = GridDefinition.read(definition_file(tmp_path, """
        species = true
        [fixed]
        z_end = 1
        D_ln_1_plus_z = 1e-2
        [vary]
        omega_b = { min = 0.04, max = 0.05, n = 3 }
        H0 = [65, 70]
        nu_number = { values = [2, 3] }
        """))
    assert definition.size == 12 and definition.species
    assert definition.names == ("z_end", "D_ln_1_plus_z", "omega_b", "H0", "nu_number")
    assert definition.point(0) == {"z_end": 1, "D_ln_1_plus_z": 1e-2, "omega_b": 0.04,
                                   "H0": 65, "nu_number": 2}
    assert definition.point(11) == {"z_end": 1, "D_ln_1_plus_z": 1e-2, "omega_b": 0.05,
                                    "H0": 70, "nu_number": 3}
    # whole numbers stay whole, so the program gets "3", not "3.0"
    assert isinstance(definition.point(5)["nu_number"], int)
    middle = definition.columns(4, 8)
    np.testing.assert_array_equal(middle["omega_b"], [0.045] * 4)
    np.testing.assert_array_equal(middle["H0"], [65, 65, 70, 70])
    np.testing.assert_array_equal(middle["z_end"], [1] * 4)
    assert "omega_b = { min = 0.04" in definition.text


def test_latin_hypercube_fills_each_stratum_once_and_repeats_with_its_seed():
    entries = {"sampling": "latin", "points": 8, "seed": 4,
               "vary": {"omega_b": {"min": 0.04, "max": 0.06}, "H0": {"min": 60, "max": 76}}}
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
        definition_file(tmp_path, 'table = "points.csv"\n[fixed]\nz_end = 1\n'))
    assert definition.size == 3 and definition.varied == ("omega_b", "H0")
    assert definition.point(2) == {"z_end": 1, "omega_b": 0.055, "H0": 75.5}


def test_points_given_in_python_may_repeat_the_redshift_column():
    definition = GridDefinition.from_points([{"z_end": 1, "H0": 65}, {"z_end": 1, "H0": 70}])
    assert definition.size == 2 and definition.point(1) == {"z_end": 1, "H0": 70}


@pytest.mark.parametrize("text, message", [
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
    ("[vary]\nnu_number = { min = 1, max = 4, n = 3 }",
     "nu_number takes whole numbers, but point 1"),
    ('sampling = "latin"\npoints = 4\n[vary]\nH0 = { min = 60, max = 70 }', "needs seed"),
    ('sampling = "latin"\nseed = 1\n[vary]\nH0 = { min = 60, max = 70 }', "needs points"),
    ('sampling = "latin"\npoints = 4\nseed = 1\n[vary]\nH0 = [60, 70]', "draws from a range"),
    ('sampling = "latin"\npoints = 4\nseed = 1\n[vary]\nnu_number = { min = 1, max = 4 }',
     "nu_number"),
    ('sampling = "grid"\n[vary]\nH0 = [60]', 'sampling must be "product" or "latin"'),
    ("points = 4\n[vary]\nH0 = [60]", 'points belongs to sampling = "latin"'),
    ("specie = true\n[vary]\nH0 = [60]", "unknown entry specie"),
    ('table = "points.csv"\n[vary]\nH0 = [60]', "a table of points takes no [vary]"),
    ('table = "missing.csv"', "cannot read the table of points"),
    ("[vary\nH0 = [60]", "is not a TOML file"),
], ids=lambda value: value.split("\n")[-1][:40] if "\n" in value else None)
def test_bad_grid_tomls_are_refused_with_the_reason(tmp_path, text, message):
    with pytest.raises(GridDefinitionError) as refused:
        GridDefinition.read(definition_file(tmp_path, text))
    assert message in str(refused.value)


@pytest.mark.parametrize("table, message", [
    ("omega_b,H0\n0.05\n", "line 2: 1 values for 2 columns"),
    ("omega_b,H0\n0.05,seventy\n", "line 2: 'seventy' is not a number"),
    ("omega_b,omega_b\n0.05,0.05\n", "the header must name each column once"),
    ("omega_b\n", "no points"),
])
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


@pytest.mark.parametrize("name, size, varied", [
    ("product.toml", 25, ("omega_b", "H0")),
    ("latin.toml", 200, ("omega_b", "omega_m", "H0", "F_H")),
    ("annihilation.toml", 9, ("p_ann",)),
])
def test_the_example_grid_tomls_read(name, size, varied):
    definition = GridDefinition.read(EXAMPLES / name)
    assert (definition.size, definition.varied) == (size, varied)
