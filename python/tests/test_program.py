"""kelvarn.run with the real program (built in build/, or named by KELVARN_BIN)."""

import math
import subprocess

import mpmath
import numpy as np
import pytest
from scipy.integrate import quad
from scipy.optimize import brentq, minimize_scalar
from scipy.interpolate import CubicSpline

import kelvarn
from kelvarn.background import MPC

# Planck 2018 (TT,TE,EE+lowE+lensing), the cosmology of examples/planck2018,
# and how far kelvarn may lie from each value, with the reason.  Measured:
# z_star -0.43, r_star +0.10 Mpc, 100 theta_star +0.00125, z_drag -0.28,
# r_drag +0.085 Mpc.
PLANCK2018 = {
    # the three-level atom at F_H = 1 recombines hydrogen later than the
    # many-level atom of Planck's history
    "z_star": (1089.92, 0.6),
    "z_drag": (1059.94, 0.4),
    # the later z_star and z_drag, and the neutrinos: three massless species
    # with the 0.06 eV one counted as matter in omega_m, against N_eff = 3.046
    # with that one still relativistic at z_star
    "r_star": (144.43, 0.15),
    "r_drag": (147.09, 0.15),
    # both, and the curvature the example's densities leave over (-9.2e-5)
    "theta_star": (1.04110e-2, 0.0015e-2),
}
# The brief of the front: every derived quantity within this of an
# independent high-precision computation from the same tables; each must also
# meet the accuracy kelvarn.DERIVED states for it.
INDEPENDENT = 1e-5


@pytest.fixture(scope="module")
def planck2018(kelvarn_program):
    """The example run to z = 1."""
    return kelvarn.run(z_end=1)


def test_planck2018_history_agrees_with_the_published_values(planck2018):
    assert planck2018.z.min() == pytest.approx(1, abs=0.01)
    derived = planck2018.derived()
    for name, (published, tolerance) in PLANCK2018.items():
        assert abs(derived[name] - published) <= tolerance, name
    # the visibility peaks at last scattering; hydrogen is half recombined before it
    assert abs(derived["z_rec"] - derived["z_star"]) < 5
    assert derived["z_half"] > derived["z_star"] > derived["z_drag"]
    # matter starts at the radiation temperature and ends far colder than it
    T_r = planck2018.background.radiation_temperature(planck2018.z)
    assert planck2018.T_m[0] == pytest.approx(T_r[0], rel=1e-3)
    assert planck2018.T_m[-1] < T_r[-1] / 10


def test_derived_quantities_agree_with_an_independent_computation(planck2018):
    """z_star and z_drag: the depth of a cubic spline of x_e, integrated by
    QUADPACK, is 1 there; z_rec and z_half: the maximum and the root of cubic
    splines; r and D_M: mpmath's tanh-sinh quadrature to 30 digits, to
    z = infinity, of the background written anew."""
    history = planck2018
    bg = history.background
    derived = history.derived()
    rising = np.argsort(history.z)
    z = history.z[rising]
    x = np.log1p(z)
    x_e = CubicSpline(x, history.x_e[rising])

    def depth_rate(x_, drag):
        y = math.expm1(x_)
        rate = float(x_e(x_)) * bg.N0_H * (1 + y) ** 3 * bg.sigma_t * bg.c / bg.hubble_rate(y)
        return rate / bg.baryon_loading(y) if drag else rate

    independent = {}
    for name, drag in (("z_star", False), ("z_drag", True)):
        x_1 = math.log1p(derived[name])
        depth = quad(depth_rate, x[0], x_1, args=(drag,), limit=20000, epsabs=0, epsrel=1e-9)[0]
        # one Newton step from kelvarn's answer to where the depth is 1
        independent[name] = math.expm1(x_1 - (depth - 1) / depth_rate(x_1, drag))
    peak = np.argmax(history.visibility[rising] * bg.hubble_rate(z))  # conformal g
    visibility = CubicSpline(z, history.visibility[rising] * bg.hubble_rate(z))
    independent["z_rec"] = minimize_scalar(
        lambda y: -visibility(y),
        bounds=z[[peak - 2, peak + 2]],
        method="bounded",
        options={"xatol": 1e-9},
    ).x
    neutral_excess = CubicSpline(z, (history.HydI - history.HydII)[rising])
    crossing = np.flatnonzero(np.diff(np.sign(neutral_excess(z))))[-1]
    independent["z_half"] = brentq(neutral_excess, z[crossing], z[crossing + 1], xtol=1e-10)

    mpmath.mp.dps = 30
    B = {
        name: mpmath.mpf(value) for name, value in vars(bg).items() if not isinstance(value, tuple)
    }  # the numbers, not an expansion table

    def hubble(y):
        a = 1 + y
        return B["H0"] * mpmath.sqrt(
            a**2 * B["omega_k"]
            + B["omega_lambda"]
            + a**3 * B["omega_m"]
            + a**4 * (B["omega_gamma"] + B["omega_nu_rel"])
        )

    def sound_horizon(z_from):
        def integrand(y):
            R = 3 * B["omega_b"] / (4 * B["omega_gamma"] * (1 + y))
            return B["c"] / mpmath.sqrt(3 * (1 + R)) / hubble(y)

        return mpmath.quad(integrand, [z_from, 1e4, mpmath.inf]) / MPC

    chi = mpmath.quad(lambda y: B["c"] / hubble(y), [0, 10, 100, derived["z_star"]])
    curvature_radius = B["c"] / B["H0"] / mpmath.sqrt(-B["omega_k"])
    independent["r_star"] = sound_horizon(derived["z_star"])
    independent["r_drag"] = sound_horizon(derived["z_drag"])
    independent["D_M_star"] = curvature_radius * mpmath.sin(chi / curvature_radius) / MPC
    independent["theta_star"] = independent["r_star"] / independent["D_M_star"]
    independent["x_e_freeze"] = history.x_e[rising][0]

    assert set(independent) == set(kelvarn.DERIVED)
    for name, value in independent.items():
        accuracy = min(kelvarn.DERIVED[name].accuracy, INDEPENDENT)
        assert derived[name] == pytest.approx(float(value), rel=accuracy, abs=0), name


def test_program_and_package_are_of_one_version(kelvarn_program, tmp_path):
    done = subprocess.run(
        [kelvarn_program, "--version"],
        cwd=tmp_path,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        universal_newlines=True,
    )
    assert (done.returncode, done.stdout, done.stderr) == (
        0,
        "kelvarn %s\n" % kelvarn.__version__,
        "",
    )
    assert list(tmp_path.iterdir()) == []


def test_convergence_message_reaches_the_caller(kelvarn_program):
    with pytest.warns(
        kelvarn.ConvergenceWarning, match=r"^convergence norm not reached at z = \d+\.\d+$"
    ):
        # the iteration's norm is the fixed-step march's
        history = kelvarn.run(norm=1e-20, z_end=7900, march_tolerance=0)
    assert len(history.messages) == 1
    assert history.messages[0].startswith("convergence norm not reached at z = ")


def test_a_run_without_messages_warns_nothing(planck2018):
    assert planck2018.messages == ()


@pytest.mark.parametrize(
    "params, message",
    [
        ({"omega_b": 0}, "have to be positive and double"),
        ({"z_begin": 6000}, "z_begin should be larger than 7000"),
        ({"z_end": 9000}, "z_begin>=z_end"),
        ({"kB": -1}, "G, h, c, m_e, m_p, e, kB values have to be positive and double"),
    ],
    ids=["omega_b", "z_begin", "z_end", "kB"],
)
def test_rejected_values_raise_with_the_program_message(kelvarn_program, params, message):
    # kelvarn.run refuses them before the program starts; past that check,
    # the program refuses them with its own message
    (name,) = params
    with pytest.raises(
        kelvarn.ParameterValueError, match="^%s = .* is refused: %s, " % (name, name)
    ):
        kelvarn.run(**params)
    with pytest.raises(kelvarn.ParameterError, match=message):
        kelvarn._runner.run_values(dict(kelvarn.DEFAULTS, **params))


@pytest.mark.parametrize("every, z_end", [(10, 1000), (7, 2345.678)])
def test_workdir_keeps_parameter_files_and_tables(kelvarn_program, tmp_path, every, z_end):
    # History.load checks that the tables hold exactly the lines of this march
    history = kelvarn.run(workdir=tmp_path, z_end=z_end, number_of_info_points=every)
    names = {path.name for path in tmp_path.iterdir()}
    assert {
        "cosm_p.in",
        "fund.in",
        "redshifts.in",
        "fine_effects.in",
        "fudge_factors.in",
        "el.dat",
        "HydI.dat",
        "HydII.dat",
        "HeI.dat",
        "HeII.dat",
        "HeIII.dat",
        "T_matter.dat",
    } <= names
    again = kelvarn.History.load(tmp_path)
    for name in ("z", "x_e", "T_m", "HydI", "HydII", "HeI", "HeII", "HeIII"):
        np.testing.assert_array_equal(getattr(again, name), getattr(history, name))
    assert np.diff(np.log1p(history.z)) == pytest.approx(-every * 1e-3, rel=1e-4)
    assert z_end <= history.z.min() < (1 + z_end) * math.exp(every * 1e-3)
