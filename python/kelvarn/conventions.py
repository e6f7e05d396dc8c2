"""Other codes' ways of naming kelvarn's parameters: the names of CLASS and
CAMB, the constants as ratios to their reference values, astropy's units
and cosmologies.

Each name below stands for one entry of the parameter files, by a formula
that parameters.parameter_values evaluates exactly (one rounding).  Only
names that cannot be mistaken are taken: CLASS's `h` (the Hubble parameter)
would collide with kelvarn's `h` (the reduced Planck constant), and CLASS's
`omega_b` (Omega_b h^2) with kelvarn's `omega_b` (Omega_b); the values that
can only be such a habit are refused by parameters.check_values, naming the
keyword meant.  astropy is imported only when a Quantity or a cosmology is
given.
"""

from __future__ import annotations

from typing import Any

__all__ = ["E_REFERENCE", "M_E_REFERENCE", "OTHER_NAMES", "UNITS", "cosmology_entries"]

# The reference values of "fund.in" (those of the example set, to which the
# program scales its atomic fits): the ratios are taken against them.
E_REFERENCE = 4.80320427e-10  # elementary charge e0, esu
M_E_REFERENCE = 9.10938215e-28  # electron mass m_e0, g

# name -> (the entry it sets, how), in the order the documentation lists them
# (docs/user/runs.md).
OTHER_NAMES = {
    "Omega_b": ("omega_b", "CLASS: Omega_b, the same quantity"),
    "ombh2": ("omega_b", "CAMB (CLASS's omega_b): omega_b = ombh2 / h^2"),
    "Omega_m": ("omega_m", "CLASS: Omega_m, all matter, the same quantity"),
    "Omega_cdm": ("omega_m", "CLASS: omega_m = omega_b + Omega_cdm"),
    "omega_cdm": ("omega_m", "CLASS: omega_m = omega_b + omega_cdm / h^2"),
    "omch2": ("omega_m", "CAMB: omega_m = omega_b + omch2 / h^2"),
    "Omega_Lambda": ("omega_lambda", "CLASS: Omega_Lambda, the same quantity"),
    "N_ur": ("N_eff", "CLASS: massless species; N_eff = N_ur + N_ncdm (T_ncdm / (4/11)^(1/3))^4"),
    "N_ncdm": ("m_nu_1", "CLASS: the number of massive species (that of m_ncdm's masses)"),
    "m_ncdm": (
        "m_nu_1",
        "CLASS: masses of the massive species in eV, a number or up to three "
        "(m_nu_1, m_nu_2, m_nu_3)",
    ),
    "nnu": ("N_eff", "CAMB: N_eff, the same quantity"),
    "mnu": (
        "m_nu_1",
        "CAMB: the sum of the masses in eV, shared by num_massive_neutrinos "
        "(default 1) species of mnu/n each, each counting nnu/3 species: "
        "T_ncdm = (4/11)^(1/3) (nnu/3)^(1/4)",
    ),
    "num_massive_neutrinos": ("m_nu_1", "CAMB: the number of massive species sharing mnu"),
    "Omega_k": (
        "omega_lambda",
        "CLASS: curvature; omega_lambda closes the sum with the "
        "photons, the neutrinos and the matter",
    ),
    "omk": ("omega_lambda", "CAMB: curvature, as Omega_k"),
    "w0_fld": ("w0", "CLASS: w0 of w(a) = w0 + wa (1 - a)"),
    "wa_fld": ("wa", "CLASS: wa of w(a) = w0 + wa (1 - a)"),
    "w": ("w0", "CAMB: w0 of w(a) = w0 + wa (1 - a) (CAMB's own wa is kelvarn's wa)"),
    "T_cmb": ("T0", "CLASS: the same quantity, K"),
    "TCMB": ("T0", "CAMB: the same quantity, K"),
    "YHe": ("X_M", "CLASS and CAMB: helium mass fraction, X_M = 1 - YHe"),
    "alpha_ratio": ("e", "fine-structure constant alpha / alpha0: e = e0 sqrt(alpha_ratio)"),
    "m_e_ratio": ("m_e", "electron mass m_e / m_e0: m_e = m_e0 m_e_ratio"),
}

# Names of the cold dark matter: with any of them, omega_lambda = 1 - omega_m
# unless omega_lambda (or Omega_Lambda) is given, flat as CAMB and CLASS are
# by default (the radiation aside, like the example set).
CDM_NAMES = ("Omega_cdm", "omega_cdm", "omch2")
# Names divided by h^2 = (H0 / 100)^2.
PHYSICAL_DENSITIES = ("ombh2", "omega_cdm", "omch2")

# The unit a Quantity given for an entry is converted to (astropy's unit
# strings); every other entry and name is a pure number.
UNITS = {
    "H0": "km / (s Mpc)",
    "T0": "K",
    "T_cmb": "K",
    "TCMB": "K",
    "G": "cm3 / (g s2)",
    "h": "erg s",
    "c": "cm / s",
    "m_e": "g",
    "m_p": "g",
    "e": "Fr",
    "kB": "erg / K",
}

# (4/11)^(1/3): the standard neutrino temperature over the photons'.
STANDARD_T_NU_RATIO = 0.71376585554358193
# Names of the neutrinos (expanded by neutrino_entries) and of the
# curvature (closed in parameters.resolve).
NEUTRINO_NAMES = ("N_ur", "N_ncdm", "m_ncdm", "nnu", "mnu", "num_massive_neutrinos")
CURVATURE_NAMES = ("Omega_k", "omk")
# The entries a cosmology sets.
COSMOLOGY_ENTRIES = (
    "H0",
    "omega_m",
    "omega_lambda",
    "omega_b",
    "T0",
    "N_eff",
    "m_nu_1",
    "m_nu_2",
    "m_nu_3",
    "T_ncdm",
    "w0",
    "wa",
)


def neutrino_entries(given):
    """The entries N_eff, m_nu_1..3 and T_ncdm that CLASS's or CAMB's names
    for the neutrinos in `given` stand for ({} when none is given).

    CLASS: m_ncdm (a number or up to three, in eV; N_ncdm, if given, must
    count them), T_ncdm (CLASS's default 0.71611 when masses are given
    under CLASS's names), N_ur massless species: N_eff = N_ur + (number of
    masses) (T_ncdm / (4/11)^(1/3))^4.  CAMB: nnu = N_eff (default 3.046),
    mnu the sum of num_massive_neutrinos (default 1) equal masses, each
    species at T_ncdm = (4/11)^(1/3) (nnu / 3)^(1/4), so that it counts
    nnu / 3 species, as CAMB shares N_eff.  The names of one code only;
    with the entries N_eff or m_nu_1..3 themselves they are refused.
    """
    import math

    used = [name for name in NEUTRINO_NAMES if name in given]
    if not used:
        return {}
    clash = [name for name in ("N_eff", "m_nu_1", "m_nu_2", "m_nu_3") if name in given]
    if clash:
        raise TypeError(
            "give the neutrinos by %s or by %s, not both" % (", ".join(clash), ", ".join(used))
        )
    class_names = {"N_ur", "N_ncdm", "m_ncdm"} & set(used)
    camb_names = {"nnu", "mnu", "num_massive_neutrinos"} & set(used)
    if class_names and camb_names:
        raise TypeError(
            "give the neutrinos by CLASS's names (N_ur, N_ncdm, m_ncdm) or by "
            "CAMB's (nnu, mnu, num_massive_neutrinos), not both"
        )
    entries = {"m_nu_1": 0.0, "m_nu_2": 0.0, "m_nu_3": 0.0}
    if class_names:
        masses = given.get("m_ncdm", ())
        if isinstance(masses, str):
            masses = [float(m) for m in masses.split(",") if m.strip()]
        masses = [float(m) for m in (masses if hasattr(masses, "__len__") else [masses])]
        if len(masses) > 3 or any(not (math.isfinite(m) and m >= 0) for m in masses):
            raise ValueError(
                "m_ncdm = %r: kelvarn takes up to three masses in eV, each "
                "finite and >= 0" % (given["m_ncdm"],)
            )
        if "N_ncdm" in given and int(given["N_ncdm"]) != len(masses):
            raise ValueError(
                "N_ncdm = %r but m_ncdm gives %d masses" % (given["N_ncdm"], len(masses))
            )
        massive = [m for m in masses if m > 0]
        T_ratio = float(given.get("T_ncdm", 0.71611 if massive else 0.0))
        weight = (T_ratio / STANDARD_T_NU_RATIO) ** 4 if T_ratio > 0 else 1.0
        N_ur = float(given.get("N_ur", 3.044 - len(massive) * weight))
        entries["N_eff"] = N_ur + len(massive) * weight
        if massive:
            entries["T_ncdm"] = T_ratio
    else:
        nnu = float(given.get("nnu", 3.046))
        count = int(given.get("num_massive_neutrinos", 1))
        total = float(given.get("mnu", 0.0))
        if not 0 <= count <= 3:
            raise ValueError("num_massive_neutrinos = %r: kelvarn takes 0 to 3" % count)
        massive = [total / count] * count if total > 0 and count else []
        entries["N_eff"] = nnu
        if massive:
            entries["T_ncdm"] = STANDARD_T_NU_RATIO * (nnu / 3) ** 0.25
    for k, m in enumerate(massive):
        entries["m_nu_%d" % (k + 1)] = m
    return entries


def is_quantity(value):
    """Whether a value is an astropy Quantity, told without importing astropy.

    Parameters
    ----------
    value : object
        Anything.

    Returns
    -------
    bool
    """
    return type(value).__module__.startswith("astropy.") and hasattr(value, "unit")


def plain_number(name, value):
    """The number of a Quantity in the unit kelvarn takes.

    Parameters
    ----------
    name : str
        The parameter it is given for: its unit is that of :data:`UNITS`
        (K for temperatures, km s^-1 Mpc^-1 for H0, CGS for the constants),
        a pure number for the rest.
    value : astropy.units.Quantity
        A single value.

    Returns
    -------
    float

    Raises
    ------
    TypeError
        Its unit cannot be converted, or it is not a single value.
    """
    import astropy.units as u

    unit = u.Unit(UNITS.get(name, ""))
    if value.shape != ():
        raise TypeError(
            "%s must be a single number, not a Quantity of shape %s" % (name, value.shape)
        )
    try:
        return float(value.to_value(unit, equivalencies=u.temperature()))
    except u.UnitConversionError:
        raise TypeError(
            "%s takes %s; a Quantity in %s cannot be converted to it"
            % (name, unit.to_string() or "a pure number", value.unit.to_string() or "no unit")
        ) from None


def cosmology_entries(cosmology: Any) -> dict[str, float]:
    """The parameter-file entries of an astropy cosmology.

    Parameters
    ----------
    cosmology : astropy.cosmology.FLRW
        A cosmology with a cosmological constant (LambdaCDM,
        FlatLambdaCDM, e.g. ``astropy.cosmology.Planck18``) or with dark
        energy w0 (wCDM) or w0 + wa (1 - a) (w0waCDM), flat or curved.

    Returns
    -------
    dict
        ``H0`` in km s^-1 Mpc^-1; ``omega_b`` = Ob0; ``omega_m`` = Om0
        (baryons and cold dark matter: astropy's Om0 leaves the massive
        neutrinos out, as kelvarn's omega_m does); ``T0`` = Tcmb0 in K;
        ``N_eff`` = Neff exactly; ``m_nu_1..3`` the nonzero masses of m_nu
        in eV, at ``T_ncdm`` = (4/11)^(1/3) (Neff/3)^(1/4), so that each
        counts Neff/3 species as astropy shares Neff among its three;
        ``w0``, ``wa``; and ``Omega_k`` = Ok0, which makes omega_lambda
        close the sum with kelvarn's own photons and neutrinos.

    Raises
    ------
    TypeError
        Anything that is not an astropy FLRW cosmology, or astropy not
        installed.
    ValueError
        A cosmology kelvarn cannot represent: dark energy of another form,
        no baryons, no CMB temperature, no neutrinos, more than three
        massive ones.
    """
    try:
        from astropy.cosmology import FLRW, LambdaCDM, w0waCDM, wCDM
    except ImportError as missing:
        raise TypeError(
            "cosmology= takes an astropy cosmology, and astropy is not "
            "installed (Debian: python3-astropy)"
        ) from missing
    if not isinstance(cosmology, FLRW):
        raise TypeError(
            "cosmology must be an astropy cosmology (such as "
            "astropy.cosmology.Planck18), not %r" % (cosmology,)
        )
    name = cosmology.name or type(cosmology).__name__
    if isinstance(cosmology, LambdaCDM):
        w0, wa = -1.0, 0.0
    elif isinstance(cosmology, w0waCDM):
        w0, wa = float(cosmology.w0), float(cosmology.wa)
    elif isinstance(cosmology, wCDM):
        w0, wa = float(cosmology.w0), 0.0
    else:
        raise ValueError(
            "%s has dark energy of type %s; kelvarn's is w(a) = w0 + wa (1 - a) "
            "(LambdaCDM, wCDM, w0waCDM and their flat forms)" % (name, type(cosmology).__name__)
        )
    if not cosmology.Ob0:
        raise ValueError("%s has no baryon density (Ob0); kelvarn needs it" % name)
    T0 = float(cosmology.Tcmb0.to_value("K"))
    if T0 <= 0:
        raise ValueError(
            "%s has Tcmb0 = 0 (no radiation); kelvarn needs the CMB temperature" % name
        )
    neff = float(cosmology.Neff)
    if not neff > 0:
        raise ValueError("%s has Neff = %r; kelvarn needs neutrinos (Neff > 0)" % (name, neff))
    entries = {
        "H0": float(cosmology.H0.to_value("km / (s Mpc)")),
        "omega_m": float(cosmology.Om0),
        "omega_b": float(cosmology.Ob0),
        "T0": T0,
        "N_eff": neff,
        "m_nu_1": 0.0,
        "m_nu_2": 0.0,
        "m_nu_3": 0.0,
        "T_ncdm": 0.0,
        "w0": w0,
        "wa": wa,
    }
    if cosmology.has_massive_nu:
        masses = [float(m) for m in cosmology.m_nu.to_value("eV") if m > 0]
        if len(masses) > 3:
            raise ValueError(
                "%s has %d massive neutrinos; kelvarn takes up to three" % (name, len(masses))
            )
        for k, m in enumerate(masses):
            entries["m_nu_%d" % (k + 1)] = m
        entries["T_ncdm"] = STANDARD_T_NU_RATIO * (neff / 3) ** 0.25
    entries["Omega_k"] = float(cosmology.Ok0)
    return entries
