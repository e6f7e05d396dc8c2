"""The physics options from Python: keywords of kelvarn.run, the file
physics.in, their record in histories and grid files, and the refusals."""

import re

import h5py
import numpy as np
import pytest

import kelvarn
from kelvarn.options import DEFAULT_OPTIONS, OPTIONS_FILE, parse_options, read_options_file

# The options themselves are shown on the three-level atom: the standard
# setting, where every option is the caller's (accurate=False).
COARSE = {"z_end": 1, "D_ln_1_plus_z": 1e-2}
STANDARD = dict(COARSE, accurate=False)
INTEGRATED = {"matter_temperature": "integrated"}


def test_options_reach_the_program_and_come_back_with_the_history(tmp_path, kelvarn_program):
    options = dict(INTEGRATED, p_ann=3.2e-28, deposition="delayed")
    history = kelvarn.run(workdir=tmp_path / "run", **STANDARD, **options)
    assert history.options == dict(DEFAULT_OPTIONS, **options)
    assert (tmp_path / "run" / OPTIONS_FILE).read_text() == (
        "matter_temperature = integrated\np_ann = 3.2e-28\ndeposition = delayed\n"
    )
    assert kelvarn.History.load(tmp_path / "run").options == history.options
    for name in ("saved.npz", "saved.txt"):
        history.save(tmp_path / name)
        assert kelvarn.History.load(tmp_path / name).options == history.options
    # A directory as base gives its options too; keywords override them.
    again = kelvarn.run(base=tmp_path / "run", p_ann=0, accurate=False)
    assert again.options == dict(
        DEFAULT_OPTIONS, matter_temperature="integrated", deposition="delayed"
    )
    # Injection changes the history; a run at the defaults leaves no
    # physics.in behind, not even one of an earlier run in its directory.
    assert history.x_e_freeze > kelvarn.run(**STANDARD, **INTEGRATED).x_e_freeze
    standard = kelvarn.run(workdir=tmp_path / "run", **STANDARD)
    assert not (tmp_path / "run" / OPTIONS_FILE).exists()
    assert standard.options == DEFAULT_OPTIONS


@pytest.mark.parametrize(
    "options, error, text",
    [
        (
            {"matter_temperature": "adiabatic"},
            ValueError,
            "matter_temperature = 'adiabatic' is not allowed; matter_temperature allows "
            "quasi_static or integrated",
        ),
        (
            {"p_ann": -1e-28, **INTEGRATED},
            ValueError,
            "p_ann = -1e-28 is not allowed; p_ann allows a number >= 0 (cm^3 s^-1 GeV^-1)",
        ),
        ({"decay_rate": "1e-27", **INTEGRATED}, ValueError, "decay_rate = '1e-27' is not allowed"),
        ({"p_ann": float("inf"), **INTEGRATED}, ValueError, "p_ann = inf is not allowed"),
        ({"p_ann": 3.2e-28}, ValueError, 'needs matter_temperature = "integrated"'),
        ({"pann": 1e-28}, TypeError, "unknown kelvarn parameter(s) pann"),
    ],
)
def test_a_refused_option_stops_the_run_before_anything_is_written(tmp_path, options, error, text):
    with pytest.raises(error) as refusal:
        kelvarn.run(workdir=tmp_path / "run", accurate=False, **options)
    assert text in str(refusal.value)
    assert not (tmp_path / "run").exists() or not any((tmp_path / "run").iterdir())


def test_physics_in_is_read_as_the_program_reads_it(tmp_path):
    assert read_options_file(tmp_path) == DEFAULT_OPTIONS
    (tmp_path / OPTIONS_FILE).write_text(
        "# dark matter\r\n  p_ann=3.2e-28 # the Planck limit\r\n\nmatter_temperature = integrated"
    )
    assert read_options_file(tmp_path) == dict(
        DEFAULT_OPTIONS, p_ann=3.2e-28, matter_temperature="integrated"
    )
    for text, message in (
        ("p_ann = 1\np_ann = 2\n", "option p_ann is given twice"),
        ("integrated\n", 'line 1 is not "name = value"'),
        ("p_ann = 1e-28 GeV\n", "p_ann = '1e-28 GeV' is not allowed"),
    ):
        with pytest.raises(ValueError, match=message):
            parse_options(text)


GRID = """
accurate = false
[fixed]
z_end = 1
D_ln_1_plus_z = 1e-2
matter_temperature = "integrated"
[vary]
p_ann = [0, 3.2e-28]
"""


def test_a_grid_scans_p_ann_and_records_its_options(tmp_path, kelvarn_program):
    definition = tmp_path / "grid.toml"
    definition.write_text(GRID)
    result = kelvarn.grid(definition, tmp_path / "grid.h5", progress=False)
    assert list(result.status) == [0, 0]
    assert result.options == INTEGRATED
    np.testing.assert_array_equal(result.params["p_ann"], [0, 3.2e-28])
    for index in range(2):
        single = kelvarn.run(
            **STANDARD, **INTEGRATED, p_ann=result.params["p_ann"][index], engine="library"
        )
        # the grid holds the library's doubles
        np.testing.assert_array_equal(result.x_e[index], single.x_e)
        np.testing.assert_array_equal(result.T_m[index], single.T_m)
        assert result.history(index).options == single.options
    # The same file resumed with other fixed options is another grid.
    definition.write_text(GRID.replace('"integrated"\n', '"integrated"\ndeposition = "delayed"\n'))
    with pytest.raises(kelvarn.GridFileError, match="the physics options"):
        kelvarn.grid(definition, tmp_path / "grid.h5", progress=False)
    with h5py.File(tmp_path / "grid.h5", "r") as f:
        assert f.attrs["options"] == '{"matter_temperature": "integrated"}'


@pytest.mark.parametrize(
    "text, message",
    [
        (
            GRID.replace(
                "p_ann = [0, 3.2e-28]", 'matter_temperature = ["quasi_static", "integrated"]'
            ).replace('matter_temperature = "integrated"\n', ""),
            "matter_temperature cannot vary",
        ),
        (
            GRID.replace('matter_temperature = "integrated"\n', ""),
            'needs matter_temperature = "integrated"',
        ),
        (GRID.replace("[0, 3.2e-28]", "[0, -1e-28]"), r"p_ann = -1e-28 \(point 1\) is not allowed"),
        (GRID.replace('"integrated"', '"exact"'), "matter_temperature = 'exact' is not allowed"),
    ],
)
def test_a_grid_with_refused_options_is_refused_whole(tmp_path, text, message):
    definition = tmp_path / "grid.toml"
    definition.write_text(text)
    with pytest.raises(kelvarn.GridDefinitionError, match=message):
        kelvarn.GridDefinition.read(definition)


def test_command_line_takes_the_options_and_prints_the_trough(tmp_path, kelvarn_program):
    from test_cli import kelvarn_cli

    done = kelvarn_cli(
        "run",
        "--standard",
        "--z_end",
        "1",
        "--D_ln_1_plus_z",
        "1e-2",
        "--matter_temperature",
        "integrated",
        "--p_ann",
        "3.2e-28",
        "-o",
        tmp_path / "run",
    )
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "run" / OPTIONS_FILE).read_text() == (
        "matter_temperature = integrated\np_ann = 3.2e-28\n"
    )
    rows = {line.split()[0]: line.split()[1] for line in done.stdout.splitlines()[2:]}
    depth, z = kelvarn.History.load(tmp_path / "run").dark_ages_trough
    assert float(rows["dT_b_trough"]) == pytest.approx(depth, rel=1e-5)
    assert float(rows["z_trough"]) == pytest.approx(z, rel=1e-5)
    # a refused option is a usage error of the command line's own
    done = kelvarn_cli("run", "--matter_temperature", "adiabatic")
    assert done.returncode == 2 and "invalid choice: 'adiabatic'" in done.stderr
    done = kelvarn_cli("run", "--standard", "--p_ann", "3.2e-28")
    assert done.returncode == 1
    assert done.stderr == (
        "kelvarn: energy injection (p_ann = 3.2e-28, decay_rate = 0.0) needs "
        'matter_temperature = "integrated"\n'
    )


def test_the_accurate_setting_is_the_default_and_every_record_shows_it(tmp_path, kelvarn_program):
    from kelvarn.__main__ import summary_lines

    history = kelvarn.run(D_ln_1_plus_z=1e-2, p_ann=3.2e-28)
    assert history.options == dict(DEFAULT_OPTIONS, **kelvarn.ACCURATE, p_ann=3.2e-28)
    assert history.parameters["z_end"] == 1e-3
    shown = "accurate setting, p_ann = 3.2e-28"
    assert "; %s; H0 = 67.36" % shown in repr(history)
    assert shown in history._repr_html_()
    assert summary_lines(history, "run")[0].endswith("; " + shown)
    history.save(tmp_path / "saved.txt")
    assert "# setting: %s\n" % shown in (tmp_path / "saved.txt").read_text()
    history.save(tmp_path / "saved.npz")
    with np.load(tmp_path / "saved.npz") as saved:
        assert str(saved["setting"]) == shown
    for name in ("saved.txt", "saved.npz"):
        assert kelvarn.History.load(tmp_path / name).setting == "accurate"
    # the standard setting and a mix of the two are named as such
    standard = kelvarn.run(accurate=False, D_ln_1_plus_z=1e-2)
    assert (standard.setting, standard.parameters["z_end"]) == ("standard", 200)
    assert "; standard setting; H0 = 67.36" in repr(standard)
    mixed = kelvarn.History(
        standard.z,
        standard.x_e,
        vars(standard),
        standard.background,
        options=dict(DEFAULT_OPTIONS, hydrogen="calibrated"),
    )
    assert "; hydrogen = calibrated, matter_temperature = quasi_static; " in repr(mixed)


@pytest.mark.parametrize("accurate", ["False", "True", 0, 1, None])
def test_accurate_takes_a_boolean_only(accurate):
    with pytest.raises(
        TypeError,
        match=r"accurate must be True \(the accurate setting, the "
        r"default\) or False \(the standard model\), not ",
    ):
        kelvarn.run(accurate=accurate, engine="program")


def test_a_base_whose_physics_in_says_otherwise_needs_the_standard_setting(
    tmp_path, kelvarn_program
):
    base = tmp_path / "base"
    kelvarn.run(workdir=base, **STANDARD, **INTEGRATED)
    (base / OPTIONS_FILE).write_text("hydrogen = three_level\nmatter_temperature = integrated\n")
    with pytest.raises(
        ValueError,
        match=r"%s sets hydrogen = 'three_level': give "
        r"accurate=False" % re.escape(str(base / OPTIONS_FILE)),
    ):
        kelvarn.run(base=base)
    assert (
        kelvarn.run(base=base, accurate=False).setting
        == "hydrogen = three_level, matter_temperature = integrated"
    )
    # what the setting leaves free is taken from the file
    (base / OPTIONS_FILE).write_text("matter_temperature = integrated\np_ann = 1e-28\n")
    history = kelvarn.run(base=base, accurate=np.bool_(True))
    assert history.options == dict(DEFAULT_OPTIONS, **kelvarn.ACCURATE, p_ann=1e-28)
    assert history.parameters["z_end"] == 1  # the base's, not the default's
