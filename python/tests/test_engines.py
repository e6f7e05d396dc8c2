"""kelvarn.run in-process (the compiled library) against the program: the
same numbers to the 8 digits of the tables, the same refusals and warnings;
the choice of the engine; the rounding that makes the library's doubles the
tables' numbers."""

import concurrent.futures
import warnings

import numpy as np
import pytest

import kelvarn
from kelvarn import _runner as runner
from kelvarn.options import ACCURATE_Z_END
from kelvarn.tables import SPECIES, as_written

# A few milliseconds a run: coarse steps down to z = 200.
COARSE = {"z_end": 200, "D_ln_1_plus_z": 1e-2}
ARRAYS = ("z", "x_e", "T_m") + SPECIES

SETTINGS = {
    "standard": {},
    "feedback": {"Number_of_levels_for_Resonant_Feedback": 5},
    "accurate": {"accurate": True},
    "injection": {"matter_temperature": "integrated", "p_ann": 1e-27, "deposition": "delayed"},
    "decay": {"matter_temperature": "integrated", "decay_rate": 1e-24},
    "every third step": {"number_of_info_points": 3, "z_end": 1000},
    "perturbation": {"A_perturbation_H": 0.05, "z_perturbation": 1000, "Delta_z_perturbation": 50},
    "other cosmology": {"H0": 70, "ombh2": 0.0224, "omch2": 0.12, "nu_number": 4},
}


def _messages(history):
    return history.messages


@pytest.mark.parametrize("setting", list(SETTINGS.values()), ids=list(SETTINGS))
def test_library_gives_the_programs_tables(kelvarn_program, setting):
    params = dict(COARSE, **setting)
    library = kelvarn.run(engine="library", **params)
    program = kelvarn.run(engine="program", **params)
    for name in ARRAYS:
        ours = getattr(library, name)
        assert ours.dtype == np.float64 and not ours.flags.writeable, name
        # the tables hold each double rounded to 8 digits: bit for bit the same
        np.testing.assert_array_equal(
            as_written(ours).view(np.int64), getattr(program, name).view(np.int64), err_msg=name
        )
    assert library.parameters == program.parameters
    assert library.options == program.options
    assert library.background == program.background
    # the same messages from both: none, or the calibrated atom's note of a
    # strength beyond the range it was checked on (a warning, not a fault)
    assert library.messages == program.messages
    assert all(m.startswith("outside the calibration:") for m in library.messages)


def test_the_library_is_of_this_version_and_has_the_example_set(kelvarn_program):
    core = runner.load_library()
    assert core.version() == kelvarn.__version__
    # the C++ interface's default set is kelvarn.run's
    assert core.planck2018() == {
        **kelvarn.DEFAULTS,
        **kelvarn.DEFAULT_OPTIONS,
        **kelvarn.ACCURATE,
        "z_end": ACCURATE_Z_END,
    }
    assert core.check(dict(kelvarn.DEFAULTS)) == []


def test_a_step_that_does_not_converge_warns_the_same_on_both_engines(kelvarn_program):
    told = {}
    for engine in runner.ENGINES:
        with pytest.warns(kelvarn.ConvergenceWarning) as caught:
            # the iteration's norm is the fixed-step march's
            history = kelvarn.run(engine=engine, norm=1e-20, z_end=7900, march_tolerance=0)
        told[engine] = [
            str(warning.message)
            for warning in caught
            if warning.category is kelvarn.ConvergenceWarning
        ]
        assert tuple(told[engine]) == history.messages
    assert told["library"] == told["program"]
    assert told["library"][0].startswith("convergence norm not reached at z = ")


# Values past the front's own checks, refused by the run itself (the line
# the program adds about the files it leaves is not the front's to pass on:
# it leaves none).
REFUSED = [
    ({"omega_b": 0}, "have to be positive and double"),
    ({"z_begin": 6000}, "z_begin should be larger than 7000"),
    ({"z_end": 9000}, "z_begin>=z_end"),
    ({"kB": -1}, "G, h, c, m_e, m_p, e, kB values have to be positive and double"),
    ({"F_H": 1e300}, "abundances are not finite at z = 7992.003"),
]


@pytest.mark.parametrize("params, message", REFUSED, ids=[next(iter(p)) for p, _ in REFUSED])
def test_the_same_values_are_refused_with_the_same_message(kelvarn_program, params, message):
    values = dict(kelvarn.DEFAULTS, **params)
    with pytest.raises(kelvarn.ParameterError) as program:
        runner.run_values(values)
    with pytest.raises(kelvarn.ParameterError) as library:
        runner.library_values(values)
    assert str(library.value) == str(program.value)
    assert message in str(library.value) and "partial" not in str(library.value)
    assert library.value.status == program.value.status == 1
    # and through kelvarn.run, where the front's checks come first, alike
    for engine in runner.ENGINES:
        with pytest.raises((kelvarn.ParameterValueError, kelvarn.ParameterError)) as raised:
            kelvarn.run(engine=engine, **params)
        assert type(raised.value) is (
            kelvarn.ParameterError if "F_H" in params else kelvarn.ParameterValueError
        )


@pytest.mark.parametrize(
    "texts, lines",
    [
        # each message as the program prints it, its line end and padding kept
        (
            ["convergence norm not reached at z = 7960.0948           \n"] * 2,
            ("convergence norm not reached at z = 7960.0948",) * 2,
        ),
        (["Value a.\nValue b.\n", "Values c.\n"], ("Value a.", "Value b.", "Values c.")),
        (
            ["abundances are not finite at z = 7920.3887\n", runner.NOTHING_PUBLISHED + "\n"],
            ("abundances are not finite at z = 7920.3887",),
        ),
        ([], ()),
    ],
)
def test_messages_are_kept_as_the_program_prints_them(texts, lines):
    assert runner.message_lines(texts) == lines


def test_a_run_past_its_timeout_is_stopped(kelvarn_program):
    with pytest.raises(kelvarn.RunError, match="did not finish within 0 s and was stopped"):
        kelvarn.run(engine="library", timeout=0)


def test_histories_on_threads_are_those_of_one_at_a_time(kelvarn_program):
    points = [
        dict(COARSE, H0=H0, **setting)
        for H0 in (64, 70)
        for setting in (SETTINGS["standard"], SETTINGS["feedback"], SETTINGS["accurate"])
    ]
    alone = [kelvarn.run(engine="library", **point) for point in points]
    with concurrent.futures.ThreadPoolExecutor(2) as threads:
        together = list(
            threads.map(lambda point: kelvarn.run(engine="library", **point), points * 2)
        )
    for one, other in zip(alone * 2, together):
        for name in ARRAYS:
            np.testing.assert_array_equal(getattr(one, name), getattr(other, name))


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({"engine": "fast"}, ValueError, "engine must be one of 'library', 'program'"),
        ({"engine": "library", "workdir": "somewhere"}, ValueError, "workdir= keeps the files"),
    ],
)
def test_engines_refused(kwargs, error, text, tmp_path):
    with pytest.raises(error, match=text):
        kelvarn.run(**kwargs)
    assert not (tmp_path / "somewhere").exists()


@pytest.fixture
def no_library(monkeypatch):
    """The front as where kelvarn._core is not installed."""
    monkeypatch.setattr(runner, "_library", None)
    monkeypatch.setattr(runner, "_library_missing", ImportError("no module named _core"))
    monkeypatch.setattr(runner, "_fallback_told", False)


def test_without_the_library_the_program_runs_with_a_warning_once(no_library, kelvarn_program):
    with pytest.warns(
        kelvarn.EngineWarning,
        match="kelvarn._core, cannot be imported .no "
        "module named _core.: kelvarn runs the "
        "program instead",
    ):
        first = kelvarn.run(**COARSE)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        second = kelvarn.run(**COARSE)
    np.testing.assert_array_equal(first.x_e, second.x_e)
    with pytest.raises(kelvarn.RunError, match=r"pip install \.' from the repository's root"):
        kelvarn.run(engine="library", **COARSE)


def test_workdir_runs_the_program(kelvarn_program, tmp_path):
    history = kelvarn.run(workdir=tmp_path, **COARSE)
    assert (tmp_path / "el.dat").exists() and (tmp_path / "kelvarn.manifest").exists()
    np.testing.assert_array_equal(history.x_e, kelvarn.History.load(tmp_path).x_e)


# Values where the rounding to 8 digits is delicate: exact ties of the
# decimal (only for short binary fractions), values a hair on either side
# of a half digit, decade edges where log10 misleads, the extremes of the
# doubles, zeros of both signs, and numbers of the tables' own range.
DELICATE = [
    0.0,
    -0.0,
    1.0,
    1e7,
    1e8,
    99999999.5,
    12345678.5,
    0.123456785,
    9.99999995,
    9.999999949999999,
    np.nextafter(10.0, 0),
    np.nextafter(1e-3, 1),
    1e-3,
    1e23,
    1e-23,
    5e-324,
    2.2250738585072014e-308,
    1.7976931348623157e308,
    7992.003,
    1089.9999999999998,
    2.7255e3,
    1.1e-4,
    -3.14159265359,
]


def test_as_written_is_the_tables_rounding_to_the_bit():
    rng = np.random.default_rng(2026)
    values = np.concatenate(
        [
            DELICATE,
            rng.random(20000) * 10.0 ** rng.integers(-320, 308, 20000),
            np.expm1(np.arange(np.log(8001), np.log(201), -1e-3)),
            # values a few ulps from a half digit
            np.nextafter(np.arange(1e7, 1e7 + 500) + 0.5, np.inf) / 1e3,
            np.nextafter(np.arange(1e7, 1e7 + 500) + 0.5, -np.inf) / 1e3,
        ]
    )
    values[::5] *= -1
    expected = np.array([float("%-20.8g" % value) for value in values])
    np.testing.assert_array_equal(as_written(values).view(np.int64), expected.view(np.int64))
    assert as_written(np.reshape(values[:6], (2, 3))).shape == (2, 3)
