"""The Python background against the program's own functions, and against
textbook values."""

import math
import subprocess

import numpy as np
import pytest

from conftest import C, EXAMPLE, H_100, M_H, RHO_CRIT_100, SIGMA_T
from kelvarn import Background

# Everything the Python background shares with the program, to this relative
# tolerance: the formulas are the same, in the same order of operations.
SAME_BACKGROUND = 1e-14

LONG_LABEL = "a" * 998 + " ="  # the '=' is the 1000th character, the last one read quietly

PARAMETER_SETS = {
    "example": ({}, {}),
    # other constants, curvature, a helium-free gas, more neutrinos
    "varied": (
        {"e": "4.9e-10", "kB": "1.4e-16", "G": "6.7e-8"},
        {
            "H0": "50",
            "omega_m": "0.9",
            "omega_lambda": "0.3",
            "nu_number": "5",
            "omega_b": "0.1",
            "X_M": "1",
            "T0": "3",
        },
    ),
    # the reader: a fraction on an integer entry, hexadecimal and signed numbers
    "written oddly": (
        {"c": "+2.99792458E+10"},
        {"H0": "0x1.0cp6", "nu_number": "3.7", "omega_b": ".0493"},
    ),
}


def _write(directory, fund, cosm, crlf=False):
    end = "\r\n" if crlf else "\n"
    for filename, changes in (("fund.in", fund), ("cosm_p.in", cosm)):
        lines = []
        for line in (EXAMPLE / filename).read_text().splitlines():
            name = line.split("=")[0].strip()
            label = LONG_LABEL if crlf and name == "T0" else name + " ="
            lines.append("%s %s" % (label, changes.get(name, line.split("=")[1].strip())))
        (directory / filename).write_text(end.join(lines) + end)


@pytest.mark.parametrize("name", PARAMETER_SETS)
def test_background_is_the_programs(background_tool, tmp_path, name):
    fund, cosm = PARAMETER_SETS[name]
    _write(tmp_path, fund, cosm, crlf=(name == "written oddly"))
    rng = np.random.default_rng(11)
    z = np.concatenate(([0, 1e-3, 1, 1089.9, 8000, 1e7], 10 ** rng.uniform(-2, 6, 200)))
    done = subprocess.run(
        [str(background_tool), *map(repr, z.tolist())],
        cwd=tmp_path,
        stdout=subprocess.PIPE,
        universal_newlines=True,
        check=True,
    )
    lines = [line.split() for line in done.stdout.splitlines()]
    constants = {line[0]: float(line[1]) for line in lines if len(line) == 2}
    functions = np.array([line for line in lines if len(line) == 5], dtype=float)

    bg = Background.from_directory(tmp_path)
    assert constants == pytest.approx(
        {name: getattr(bg, name) for name in constants}, rel=SAME_BACKGROUND, abs=0
    )
    np.testing.assert_array_equal(functions[:, 0], z)
    for column, ours in enumerate(
        (bg.hubble_rate, bg.electron_density, bg.nuclear_density, bg.radiation_temperature), start=1
    ):
        np.testing.assert_allclose(
            ours(z), functions[:, column], rtol=SAME_BACKGROUND, atol=0, err_msg=ours.__name__
        )


def test_background_of_the_example_matches_textbook_values():
    bg = Background.from_directory(EXAMPLE)
    h = 0.6736
    # photons at T0 = 2.7255 K: Omega_gamma h^2 = 2.4728e-5; three massless
    # neutrino species add 3 (7/8) (4/11)^(4/3) of it
    neutrinos = 3 * 7 / 8 * (4 / 11) ** (4 / 3)
    assert bg.omega_gamma == pytest.approx(2.4728e-5 / h**2, rel=1e-3)
    assert bg.omega_nu_rel == pytest.approx(neutrinos * bg.omega_gamma, rel=1e-12)
    assert bg.N0_H == pytest.approx(0.7547 * 0.0493 * RHO_CRIT_100 * h**2 / M_H, rel=1e-4)
    assert bg.sigma_t == pytest.approx(SIGMA_T, rel=1e-7)
    assert bg.hubble_rate(0) == pytest.approx(h * H_100, rel=1e-6)
    # the densities of the example add up to 1 without radiation, which is
    # left over as (negative) curvature
    assert bg.omega_k == pytest.approx(-(bg.omega_gamma + bg.omega_nu_rel), rel=1e-9)
    # the baryon loading R = 3 rho_b / (4 rho_gamma) is about 0.63 at z = 1060
    assert bg.baryon_loading(1059) == pytest.approx(
        3 * 0.0493 / (4 * 2.4728e-5 / h**2) / 1060, rel=1e-3
    )


def _background(**densities):
    """A background with H0 = 100 km/s/Mpc and the given density parameters."""
    values = dict(
        omega_m=0,
        omega_lambda=0,
        omega_b=0,
        omega_gamma=0,
        omega_nu_rel=0,
        omega_k=0,
        N0_H=1,
        N0_e=1,
        N0_nuclear=1,
        T0=1,
        sigma_t=SIGMA_T,
        c=C,
    )
    values.update(densities)
    return Background(H0=H_100, **values)


@pytest.mark.parametrize(
    "densities, z, distance",
    [
        # matter only: D = 2 c/H0 (1 - 1/sqrt(1+z))
        ({"omega_m": 1}, 1100, 2 * (1 - 1 / math.sqrt(1101))),
        # empty and open (Milne): chi = c/H0 ln(1+z), D_M = c/H0 sinh(chi H0/c)
        ({"omega_k": 1}, 3, math.sinh(math.log(4))),
        # closed, H^2 = H0^2 (2 - (1+z)^2): chi H0/c = asin((1+z)/sqrt 2) - pi/4,
        # D_M = c/H0 sin(chi H0/c)
        (
            {"omega_k": -1, "omega_lambda": 2},
            0.3,
            math.sin(math.asin(1.3 / math.sqrt(2)) - math.pi / 4),
        ),
    ],
    ids=["flat", "open", "closed"],
)
def test_angular_diameter_distance_in_closed_forms(densities, z, distance):
    bg = _background(**densities)
    assert bg.angular_diameter_distance(z) == pytest.approx(distance * C / H_100, rel=1e-12)


def test_sound_horizon_to_infinity_in_closed_form():
    # without baryons c_s = c/sqrt(3); with matter and radiation,
    # r_s(z) = c/(sqrt(3) H0) * 2 (sqrt(omega_m a + omega_r) - sqrt(omega_r)) / omega_m,
    # a = 1/(1+z): the whole integral from z to infinity
    omega_r = 1e-4
    bg = _background(omega_m=1 - omega_r, omega_gamma=omega_r)
    for z in (0, 1, 1100, 1e5):
        a = 1 / (1 + z)
        r_s = (
            C
            / math.sqrt(3)
            / H_100
            * 2
            * (math.sqrt((1 - omega_r) * a + omega_r) - math.sqrt(omega_r))
            / (1 - omega_r)
        )
        assert bg.sound_horizon(z) == pytest.approx(r_s, rel=1e-13)
