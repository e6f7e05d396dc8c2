"""The cosmologist's ways of giving parameters: other codes' names, the
constants as ratios, astropy, and the values refused before any run."""

import math
from fractions import Fraction

import pytest

import kelvarn
from kelvarn.parameters import DEFAULTS, parameter_values

E0, M_E0 = DEFAULTS["e"], DEFAULTS["m_e"]
# Short marches: the ratios' runs are compared to the last bit, which needs
# no long table.
SHORT = {"z_end": 1000, "D_ln_1_plus_z": 1e-2}


@pytest.mark.parametrize(
    "ratio, absolute",
    [
        ({"m_e_ratio": 1.01}, {"m_e": 9.10938215e-28 * 1.01}),
        ({"alpha_ratio": 1.02}, {"e": 4.80320427e-10 * math.sqrt(1.02)}),
        ({"alpha_ratio": 0.97, "m_e_ratio": 0.99}, {"e": E0 * math.sqrt(0.97), "m_e": M_E0 * 0.99}),
    ],
    ids=["m_e", "alpha", "both"],
)
def test_a_ratio_gives_the_run_of_its_absolute_value_bit_for_bit(
    kelvarn_program, tmp_path, ratio, absolute
):
    by_ratio = kelvarn.run(workdir=tmp_path / "ratio", **ratio, **SHORT)
    by_value = kelvarn.run(workdir=tmp_path / "value", **absolute, **SHORT)
    for name in ("fund.in", "cosm_p.in"):
        assert (tmp_path / "ratio" / name).read_bytes() == (tmp_path / "value" / name).read_bytes()
    for name in ("el.dat", "T_matter.dat", "HydI.dat"):
        assert (tmp_path / "ratio" / name).read_bytes() == (tmp_path / "value" / name).read_bytes()
    assert by_ratio.z_star == by_value.z_star
    assert by_value.x_e[-1] != kelvarn.run(**SHORT).x_e[-1]  # the constant did change


H = Fraction(67.36) / 100  # h of the example; Fractions give the exact values


@pytest.mark.parametrize(
    "given, expected",
    [
        ({"Omega_b": 0.05}, {"omega_b": 0.05, "omega_m": 0.3153, "omega_lambda": 0.6847}),
        ({"Omega_m": 0.31, "Omega_Lambda": 0.69}, {"omega_m": 0.31, "omega_lambda": 0.69}),
        ({"T_cmb": 2.7}, {"T0": 2.7}),
        ({"TCMB": 2.7}, {"T0": 2.7}),
        ({"N_ur": 3.044}, {"N_eff": 3.044}),
        ({"nnu": 3.044}, {"N_eff": 3.044}),
        # CLASS: N_ur massless species beside the m_ncdm at CLASS's T_ncdm
        (
            {"N_ur": 2.0308, "N_ncdm": 1, "m_ncdm": 0.06},
            {
                "N_eff": 2.0308 + (0.71611 / 0.71376585554358193) ** 4,
                "m_nu_1": 0.06,
                "T_ncdm": 0.71611,
            },
        ),
        (
            {"N_ur": 0.00441, "m_ncdm": [0.1, 0.1, 0.1], "T_ncdm": 0.71376585554358193},
            {
                "N_eff": 0.00441 + 3.0,
                "m_nu_1": 0.1,
                "m_nu_2": 0.1,
                "m_nu_3": 0.1,
                "T_ncdm": 0.71376585554358193,
            },
        ),
        # CAMB: mnu shared by num_massive_neutrinos species, each nnu/3 of N_eff
        (
            {"mnu": 0.06, "nnu": 3.046},
            {"N_eff": 3.046, "m_nu_1": 0.06, "T_ncdm": 0.71376585554358193 * (3.046 / 3) ** 0.25},
        ),
        (
            {"mnu": 0.3, "num_massive_neutrinos": 3},
            {
                "N_eff": 3.046,
                "m_nu_1": 0.3 / 3,
                "m_nu_2": 0.3 / 3,
                "m_nu_3": 0.3 / 3,
                "T_ncdm": 0.71376585554358193 * (3.046 / 3) ** 0.25,
            },
        ),
        ({"w0_fld": -0.8, "wa_fld": -0.6}, {"w0": -0.8, "wa": -0.6}),
        ({"w": -0.9, "wa": 0.1}, {"w0": -0.9, "wa": 0.1}),
        ({"YHe": 0.2454}, {"X_M": 1 - 0.2454}),
        # the cold dark matter adds to the baryons; flat unless Lambda is given
        ({"Omega_cdm": 0.26}, {"omega_m": 0.0493 + 0.26, "omega_lambda": 1 - (0.0493 + 0.26)}),
        (
            {"omega_cdm": 0.12, "Omega_Lambda": 0.7},
            {"omega_m": float(Fraction(0.0493) + Fraction(0.12) / H**2), "omega_lambda": 0.7},
        ),
        (
            {"ombh2": 0.02237, "omega_cdm": 0.12},
            {
                "omega_b": float(Fraction(0.02237) / H**2),
                "omega_m": float((Fraction(0.02237) + Fraction(0.12)) / H**2),
                "omega_lambda": 1 - float((Fraction(0.02237) + Fraction(0.12)) / H**2),
            },
        ),
        (
            {"Omega_b": 0.05, "omch2": 0.12, "H0": 70},
            {
                "omega_b": 0.05,
                "omega_m": float(Fraction(0.05) + Fraction(0.12) / Fraction(0.49)),
                "omega_lambda": 1 - float(Fraction(0.05) + Fraction(0.12) / Fraction(0.49)),
                "H0": 70,
            },
        ),
    ],
)
def test_other_codes_names_set_their_entries_exactly(given, expected):
    values = parameter_values(given)
    assert {name: values[name] for name in expected} == expected
    untouched = set(DEFAULTS) - set(expected) - set(given)
    assert all(values[name] == DEFAULTS[name] for name in untouched)


@pytest.mark.parametrize(
    "given, message",
    [
        ({"m_e": 9.1e-28, "m_e_ratio": 1.01}, "give m_e or m_e_ratio, not both"),
        ({"e": 4.8e-10, "alpha_ratio": 1.01}, "give e or alpha_ratio, not both"),
        ({"Omega_b": 0.05, "ombh2": 0.022}, "give Omega_b or ombh2, not both"),
        ({"omega_b": 0.05, "Omega_b": 0.05, "ombh2": 0.02}, "give one of omega_b, Omega_b, ombh2"),
        ({"omega_cdm": 0.12, "omch2": 0.12}, "give omega_cdm or omch2, not both"),
        ({"Omega_m": 0.3, "Omega_cdm": 0.25}, "give Omega_m or Omega_cdm, not both"),
        ({"N_ur": 3, "N_eff": 3}, "give the neutrinos by N_eff or by N_ur, not both"),
        ({"N_ur": 3, "mnu": 0.06}, "by CLASS's names .* or by CAMB's"),
        ({"T_cmb": 2.7, "TCMB": 2.7}, "give T_cmb or TCMB, not both"),
        ({"Omega_k": 0.01, "omega_lambda": 0.7}, "give omega_lambda or Omega_k, not both"),
        ({"w0_fld": -0.9, "w": -0.9}, "give w0_fld or w, not both"),
        ({"nu_number": 3.5}, r"nu_number must be a whole number .* give N_eff for a real number"),
    ],
)
def test_two_names_of_one_quantity_and_what_cannot_be_represented_are_refused(given, message):
    with pytest.raises(TypeError, match=message):
        parameter_values(given)


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize(
    "given, message",
    [
        # out of range, not finite: the name, its meaning, the range
        (
            {"H0": -67.36},
            r"H0 = -67.36 is refused: H0, the Hubble constant today in km s\^-1 "
            r"Mpc\^-1, must be a finite number > 2",
        ),
        (
            {"omega_b": NAN},
            r"omega_b = nan is refused: omega_b, Omega_b, the density parameter of "
            r"baryons, must be a finite number > 0 and at most omega_m",
        ),
        ({"T0": INF}, r"T0 = inf is refused: T0, the CMB temperature today in K, must be"),
        (
            {"z_begin": 6000},
            r"z_begin = 6000.0 is refused: .* 3000 <= z_begin <= 5000 .* or "
            r"z_begin >= 7000",
        ),
        ({"z_end": 9000}, r"z_end = 9000.0 is refused: .* 0 < z_end < z_begin"),
        ({"nu_number": 0}, r"nu_number = 0 is refused: .* a whole number from 1 to 2147483647"),
        ({"number_of_info_points": 2**31}, r"number_of_info_points = 2147483648 is refused"),
        (
            {"A_perturbation_H": -INF},
            r"A_perturbation_H = -inf is refused: .* must be a finite number >= -1 \(a deeper bump makes x_e negative\)$",
        ),
        ({"kB": -1}, r"kB = -1.0 is refused: kB, the Boltzmann constant in erg K\^-1"),
        # what the program takes quietly and goes wrong with
        (
            {"X_M": 1.2},
            r"X_M = 1.2 is refused: X_M, the hydrogen mass fraction, must be 0 < X_M <= 1",
        ),
        ({"omega_b": 0.4}, r"omega_b = 0.4 is refused: .* at most omega_m \(all matter\)"),
        # a value given under another name is shown with the entry it gives
        ({"ombh2": -0.02}, r"ombh2 = -0.02 gives omega_b = -0.0440784\d* is refused"),
        (
            {"alpha_ratio": 0},
            r"alpha_ratio = 0.0 gives e = 0.0 is refused: e, the elementary charge",
        ),
        ({"Omega_cdm": 1.0}, r"Omega_cdm = 1.0 gives omega_lambda = -0.049\d* is refused"),
        # CLASS's and CAMB's habits, with the keyword meant
        (
            {"omega_b": 0.02237},
            r"omega_b = 0.02237 with H0 = 67.36 looks like CLASS's omega_b = "
            r"Omega_b h\^2: .* Give ombh2 for Omega_b h\^2 \(or Omega_b",
        ),
        ({"omega_b": 0.022, "H0": 72}, r"omega_b = 0.022 with H0 = 72.0 looks like CLASS's"),
        (
            {"h": 0.67},
            r"h = 0.67 is refused: h, the reduced Planck constant .* not the Hubble "
            r"parameter: for that give H0 = 100 h",
        ),
        ({"H0": 0.6736}, r"H0 = 0.6736 is refused: .* \(for h = 0.6736 give H0 = 67.36\)"),
    ],
)
def test_values_a_run_cannot_take_are_refused_before_the_program_starts(
    tmp_path, monkeypatch, given, message
):
    started = tmp_path / "started"
    program = tmp_path / "stand-in"
    program.write_text("#!/bin/sh\ntouch %s\n" % started)
    program.chmod(0o755)
    monkeypatch.setenv("KELVARN_BIN", str(program))
    with pytest.raises(kelvarn.ParameterValueError, match="^" + message):
        kelvarn.run(workdir=tmp_path / "run", **given)
    assert not started.exists()
    assert not (tmp_path / "run" / "cosm_p.in").exists()


@pytest.mark.parametrize(
    "given",
    [
        {"Omega_b": 0.02237},  # Omega_b says Omega_b: no habit to guess
        {"omega_b": 0.03, "H0": 40},  # far from 70, no CLASS value
        {"omega_b": 0.03438752155, "H0": 79.237092, "omega_m": 0.2},  # Omega_b h^2 = 0.0216
        {"ombh2": 0.02237},
        {"h": 1.054571628e-27 * 1.1},  # a varied hbar
        {"X_M": 1},
    ],
)
def test_values_that_only_look_unusual_are_taken(given):
    parameter_values(given)


def test_values_of_a_base_directory_are_checked_too(tmp_path):
    values = dict(DEFAULTS, T0=NAN)
    kelvarn.parameters.write_parameter_files(tmp_path, values)
    with pytest.raises(kelvarn.ParameterValueError, match="^T0 = nan is refused"):
        kelvarn.run(base=tmp_path)


def test_the_program_still_refuses_on_its_own_past_the_check(kelvarn_program):
    # run_values is the program's side: nothing checked before it
    with pytest.raises(kelvarn.ParameterError, match="Values H0, omega_m, omega_lambda"):
        kelvarn._runner.run_values(dict(DEFAULTS, H0=-67.36))


# ---------------------------------------------------------------------------
# astropy

astropy_units = pytest.importorskip("astropy.units")
cosmology = pytest.importorskip("astropy.cosmology")


# The curvature kelvarn derives from the omega_lambda that closes the sum,
# against the one asked for: the roundings of a sum of terms of order one.
CLOSED_CURVATURE = 1e-15


def test_an_astropy_cosmology_sets_the_background_entries():
    planck = cosmology.Planck18
    values = parameter_values({}, cosmology=planck)
    # N_eff and the 0.06 eV neutrino as astropy has them, not rounded
    assert (values["N_eff"], values["m_nu_1"], values["m_nu_2"]) == (3.046, 0.06, 0.0)
    assert values["T_ncdm"] == 0.71376585554358193 * (3.046 / 3) ** 0.25
    assert values["H0"] == 67.66 and values["omega_b"] == 0.04897 and values["T0"] == 2.7255
    assert values["omega_m"] == planck.Om0  # without the neutrinos, as astropy
    assert values["omega_lambda"] == pytest.approx(planck.Ode0, abs=2e-5)
    assert {name: values[name] for name in ("z_end", "X_M", "m_e", "w0", "wa")} == {
        name: DEFAULTS[name] for name in ("z_end", "X_M", "m_e", "w0", "wa")
    }
    background = kelvarn.Background.from_constants(values, values)
    assert background.omega_k == pytest.approx(planck.Ok0, abs=CLOSED_CURVATURE)
    # astropy's H(z) (its neutrinos by a fitting formula): within 3e-5
    for z in (0, 1, 10, 1100, 5000):
        assert background.hubble_rate(z) == pytest.approx(planck.H(z).to_value("1/s"), rel=3e-5)


@pytest.mark.parametrize(
    "make, w0, wa",
    [
        (
            lambda: cosmology.LambdaCDM(
                H0=70, Om0=0.3, Ode0=0.69, Ob0=0.05, Tcmb0=2.7255, Neff=3.0
            ),
            -1.0,
            0.0,
        ),
        (
            lambda: cosmology.w0waCDM(
                H0=67,
                Om0=0.31,
                Ode0=0.7,
                w0=-0.8,
                wa=-0.6,
                Ob0=0.049,
                Tcmb0=2.7255,
                Neff=3.044,
                m_nu=[0, 0, 0.06],
            ),
            -0.8,
            -0.6,
        ),
        (lambda: cosmology.FlatwCDM(H0=67, Om0=0.31, w0=-0.9, Ob0=0.049, Tcmb0=2.7255), -0.9, 0.0),
    ],
)
def test_curved_and_dark_energy_cosmologies_keep_their_curvature(make, w0, wa):
    given = make()
    values = parameter_values({}, cosmology=given)
    assert (values["w0"], values["wa"], values["N_eff"]) == (w0, wa, float(given.Neff))
    background = kelvarn.Background.from_constants(values, values)
    assert background.omega_k == pytest.approx(given.Ok0, abs=CLOSED_CURVATURE)


def test_omega_k_closes_the_sum_with_every_density():
    for omega_k in (-0.02, 0.0, 0.02):
        values = parameter_values({"Omega_k": omega_k, "m_nu_1": 0.1, "N_eff": 3.044})
        background = kelvarn.Background.from_constants(values, values)
        assert background.omega_k == pytest.approx(omega_k, abs=CLOSED_CURVATURE)


@pytest.mark.parametrize(
    "make, error, message",
    [
        (
            lambda: cosmology.FlatLambdaCDM(H0=70, Om0=0.3, Ob0=0.05, Tcmb0=2.7255, Neff=0),
            ValueError,
            "Neff = 0.0; kelvarn needs neutrinos",
        ),
        (
            lambda: cosmology.wpwaCDM(H0=70, Om0=0.3, Ode0=0.7, Ob0=0.05, Tcmb0=2.7255, wp=-0.9),
            ValueError,
            r"dark energy of type wpwaCDM; kelvarn's is w\(a\) = w0 \+ wa",
        ),
        (lambda: cosmology.FlatLambdaCDM(H0=70, Om0=0.3, Tcmb0=2.7255), ValueError, "no baryon"),
        (lambda: cosmology.FlatLambdaCDM(H0=70, Om0=0.3, Ob0=0.05), ValueError, "Tcmb0 = 0"),
        (lambda: "Planck18", TypeError, "cosmology must be an astropy cosmology"),
    ],
)
def test_cosmologies_kelvarn_cannot_represent_are_refused(make, error, message):
    with pytest.raises(error, match=message):
        parameter_values({}, cosmology=make())


def test_a_cosmology_and_a_name_it_sets_are_refused_together():
    with pytest.raises(TypeError, match=r"H0, ombh2 given besides cosmology=.*clone"):
        parameter_values({"ombh2": 0.022, "H0": 70, "z_end": 1}, cosmology=cosmology.Planck18)
    assert parameter_values({"z_end": 1}, cosmology=cosmology.Planck18)["z_end"] == 1


def test_quantities_are_converted_to_the_unit_of_the_entry():
    u = astropy_units
    values = parameter_values(
        {
            "H0": cosmology.Planck18.H0,
            "T0": 2725.5 * u.mK,
            "m_e": 9.1e-31 * u.kg,
            "omega_b": 0.05 * u.one,
        }
    )
    assert (values["H0"], values["omega_b"]) == (67.66, 0.05)
    assert values["T0"] == pytest.approx(2.7255, rel=1e-15)
    assert values["m_e"] == pytest.approx(9.1e-28, rel=1e-15)
    assert parameter_values({"H0": 2.1927e-18 / u.s})["H0"] == pytest.approx(67.66, rel=1e-4)


@pytest.mark.parametrize(
    "given, message",
    [
        ({"H0": 67 * astropy_units.K}, r"H0 takes km / \(Mpc s\); a Quantity in K cannot be"),
        ({"omega_b": 0.05 * astropy_units.g}, "omega_b takes a pure number; a Quantity in g"),
        ({"T0": [2.7, 2.8] * astropy_units.K}, "T0 must be a single number"),
    ],
)
def test_quantities_of_the_wrong_unit_are_refused(given, message):
    with pytest.raises(TypeError, match=message):
        parameter_values(given)
