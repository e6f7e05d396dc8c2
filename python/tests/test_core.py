"""The compiled module kelvarn._core: the library in-process, as the front calls it."""

import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import kelvarn._core as core
from conftest import EXAMPLE
from kelvarn.options import ACCURATE, STANDARD
from kelvarn.parameters import PARAMETER_FILES, read_parameter_file

COLUMNS = {
    "HydI": "HydI.dat",
    "HydII": "HydII.dat",
    "HeI": "HeI.dat",
    "HeII": "HeII.dat",
    "HeIII": "HeIII.dat",
    "el": "el.dat",
    "T_matter": "T_matter.dat",
}
# He III recombining: a few hundred steps, cheap to run.
SHORT = dict(core.planck2018(), z_end=5000)


def _as_table(values):
    """The doubles as the program's tables hold them: 8 significant digits."""
    return np.array([float("%.8g" % value) for value in values])


def test_run_gives_the_numbers_of_the_programs_tables(tmp_path, kelvarn_program):
    for name in PARAMETER_FILES:
        (tmp_path / name).write_bytes((EXAMPLE / name).read_bytes())
    subprocess.run([kelvarn_program], cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)

    # the library's default is the example's cosmology in the accurate setting
    # to the present; the program's run of the example is its standard model
    example = {}
    for name in PARAMETER_FILES:
        example.update(read_parameter_file(str(EXAMPLE / name)))
    parameters = core.planck2018()
    assert {name: parameters[name] for name in example} == dict(example, z_end=1e-3)
    assert {name: parameters[name] for name in STANDARD} == ACCURATE
    parameters.update(STANDARD, z_end=example["z_end"])
    history = core.run(parameters)
    assert history["status"] == 0 and history["messages"] == []
    for column, table in COLUMNS.items():
        values = history[column]
        assert isinstance(values, np.ndarray) and values.dtype == np.float64 and values.ndim == 1
        z, expected = np.loadtxt(tmp_path / table, unpack=True)
        np.testing.assert_array_equal(_as_table(history["z"]), z, err_msg=table)
        np.testing.assert_array_equal(_as_table(values), expected, err_msg=table)
    assert history["overheating"] == (tmp_path / "Hyd_Rad_Overheat.dat").read_bytes()


@pytest.mark.parametrize(
    "given, error",
    [
        ({"omega_k": 0.0}, TypeError),  # no such parameter
        ({1: 2.0}, TypeError),
        ({"H0": "67.36"}, TypeError),  # a number, not its text
        ({"H0": True}, TypeError),
        ({"H0": None}, TypeError),
        ({"nu_number": 3.5}, TypeError),  # an integer entry
        ({"nu_number": 2**40}, ValueError),
        ({"hydrogen": "five_level"}, ValueError),  # an option's word
        ({"matter_temperature": 1}, TypeError),
    ],
)
def test_wrong_names_and_types_raise_before_the_run(given, error):
    with pytest.raises(error):
        core.run(dict(SHORT, **given))
    with pytest.raises(error):
        core.check(dict(SHORT, **given))


def test_numpy_scalars_are_taken_as_numbers():
    plain = core.run(SHORT)
    scalars = core.run(
        dict(SHORT, H0=np.float64(SHORT["H0"]), nu_number=np.int64(3), z_begin=np.float32(8000.0))
    )
    assert scalars["status"] == 0
    for column in ("z", *COLUMNS):
        np.testing.assert_array_equal(scalars[column], plain[column])


def test_refused_values_are_messages_not_exceptions():
    assert core.check(SHORT) == []
    refusals = core.check(dict(SHORT, H0=-1))
    assert refusals and all(
        code == 1 and isinstance(text, str) and text for code, _, _, text in refusals
    )
    assert all(isinstance(file, str) and isinstance(name, str) for _, file, name, _ in refusals)
    # a missing entry is 0, which every entry refuses
    history = core.run({})
    assert history["status"] == 1 and history["messages"]
    assert len(history["z"]) == len(history["el"]) == 0


def test_callbacks_see_the_march_stop_it_and_raise_through_it():
    seen = []
    history = core.run(SHORT, progress=lambda *step: seen.append(step))
    assert history["status"] == 0 and seen
    assert all(0 <= pass_ < passes and 5000 <= z <= 8000 for pass_, passes, z in seen)
    assert core.run(SHORT, cancel=lambda: True)["status"] == 5
    with pytest.raises(ZeroDivisionError):
        core.run(SHORT, progress=lambda *step: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        core.run(SHORT, cancel=lambda: 1 / 0)
    with pytest.raises(TypeError):
        core.run(SHORT, progress=3)


def test_histories_on_threads_are_those_run_one_at_a_time():
    sets = [SHORT, dict(SHORT, H0=70.0, matter_temperature="integrated")] * 2
    serial = [core.run(parameters) for parameters in sets]
    with ThreadPoolExecutor(max_workers=2) as pool:
        parallel = list(pool.map(core.run, sets))
    for one, other in zip(serial, parallel):
        for column in ("z", *COLUMNS):
            assert one[column].tobytes() == other[column].tobytes(), column


# Nodes of the running integral: uneven (the tables' ln(1+z), the general
# differences), even (numpy.gradient's other formulas), the fewest it takes.
_NODES = {
    "uneven": np.log1p(np.linspace(200.0, 8000.0, 97)),
    "even": np.arange(40) * 0.25,
    "three": np.array([0.0, 0.5, 1.5]),
}


@pytest.mark.parametrize("nodes", list(_NODES), ids=list(_NODES))
def test_the_running_integral_is_numpys_to_the_bit(nodes):
    from kelvarn._integrals import RunningIntegral

    x = _NODES[nodes]
    f = np.exp(-(((x - x.mean()) / x.std()) ** 2)) + 0.1 * np.sin(7 * x)
    compiled, numpy_alone = RunningIntegral(x, f), RunningIntegral(x, f, compiled=False)
    assert compiled._core is not None and numpy_alone._core is None
    np.testing.assert_array_equal(compiled.d, numpy_alone.d)
    np.testing.assert_array_equal(compiled.at_nodes, numpy_alone.at_nodes)
    total = compiled.at_nodes[-1]
    for level in (0.3 * total, total, 1.5 * total, 0.0, -1.0, float("nan")):
        found, expected = compiled.solve(level), numpy_alone.solve(level)
        assert found == expected or (np.isnan(found) and np.isnan(expected)), level
