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

# The reference values of "fund.in" (those of the example set, to which the
# program scales its atomic fits): the ratios are taken against them.
E_REFERENCE = 4.80320427e-10        # elementary charge e0, esu
M_E_REFERENCE = 9.10938215e-28      # electron mass m_e0, g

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
    "N_ur": ("nu_number", "CLASS: massless neutrino species, whole numbers only"),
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
UNITS = {"H0": "km / (s Mpc)", "T0": "K", "T_cmb": "K", "TCMB": "K",
         "G": "cm3 / (g s2)", "h": "erg s", "c": "cm / s", "m_e": "g", "m_p": "g",
         "e": "Fr", "kB": "erg / K"}

# 7/8 (4/11)^(4/3): the energy density of one species of massless neutrinos
# in units of that of the photons.
NEUTRINO_PER_PHOTON = 0.22710731766
# How far an astropy N_eff may lie from a whole number of species: the
# 0.044-0.046 that the standard three neutrinos gain from their
# non-instantaneous decoupling, which kelvarn's whole count leaves out.
N_EFF_TOLERANCE = 0.05
# The entries a cosmology sets.
COSMOLOGY_ENTRIES = ("H0", "omega_m", "omega_lambda", "nu_number", "omega_b", "T0")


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
        raise TypeError("%s must be a single number, not a Quantity of shape %s"
                        % (name, value.shape))
    try:
        return float(value.to_value(unit, equivalencies=u.temperature()))
    except u.UnitConversionError:
        raise TypeError("%s takes %s; a Quantity in %s cannot be converted to it"
                        % (name, unit.to_string() or "a pure number",
                           value.unit.to_string() or "no unit")) from None


def cosmology_entries(cosmology: Any) -> dict[str, float]:
    """The parameter-file entries of an astropy cosmology with a
    cosmological constant.

    Parameters
    ----------
    cosmology : astropy.cosmology.FLRW
        A LambdaCDM or FlatLambdaCDM cosmology (e.g.
        ``astropy.cosmology.Planck18``).

    Returns
    -------
    dict
        ``H0``: cosmology.H0 in km s^-1 Mpc^-1.
        ``omega_m``: Om0 plus the density of the massive neutrinos today
        (all matter, the massive neutrinos counted as matter at all times,
        as the example set counts Planck's 0.06 eV).
        ``omega_lambda``: what leaves astropy's curvature Ok0 as it is, to
        1e-8 (Ode0 but for the radiation that the whole count of neutrinos
        and the massive ones counted as matter add, of order 1e-5).
        ``nu_number``: N_eff rounded to whole species when within
        N_EFF_TOLERANCE of them (3.046 -> 3).
        ``omega_b``: Ob0.
        ``T0``: Tcmb0 in K.

    Raises
    ------
    TypeError
        Anything that is not an astropy FLRW cosmology, or astropy not
        installed.
    ValueError
        A cosmology kelvarn cannot represent: dark energy other than a
        cosmological constant, no baryons, no CMB temperature, N_eff far
        from whole.
    """
    try:
        from astropy.cosmology import FLRW, LambdaCDM
    except ImportError as missing:
        raise TypeError("cosmology= takes an astropy cosmology, and astropy is not "
                        "installed (Debian: python3-astropy)") from missing
    if not isinstance(cosmology, FLRW):
        raise TypeError("cosmology must be an astropy cosmology (such as "
                        "astropy.cosmology.Planck18), not %r" % (cosmology,))
    name = cosmology.name or type(cosmology).__name__
    if not isinstance(cosmology, LambdaCDM):
        raise ValueError("%s has dark energy of type %s; kelvarn's is a cosmological "
                         "constant (LambdaCDM or FlatLambdaCDM)"
                         % (name, type(cosmology).__name__))
    if not cosmology.Ob0:
        raise ValueError("%s has no baryon density (Ob0); kelvarn needs it" % name)
    T0 = float(cosmology.Tcmb0.to_value("K"))
    if T0 <= 0:
        raise ValueError("%s has Tcmb0 = 0 (no radiation); kelvarn needs the CMB "
                         "temperature" % name)
    neff = float(cosmology.Neff)
    species = round(neff)
    if species < 1 or abs(neff - species) > N_EFF_TOLERANCE:
        raise ValueError("%s has N_eff = %r, which kelvarn cannot represent: it counts "
                         "whole species of massless neutrinos (N_eff within %g of a whole "
                         "number >= 1)" % (name, neff, N_EFF_TOLERANCE))
    omega_m = float(cosmology.Om0)
    if cosmology.has_massive_nu:
        masses = cosmology.m_nu.to_value("eV")
        massless = NEUTRINO_PER_PHOTON * (neff / len(masses)) * int((masses == 0).sum()) \
            * float(cosmology.Ogamma0)
        omega_m += float(cosmology.Onu0) - massless
    # kelvarn's radiation: the photons and `species` massless neutrinos (its
    # photon density differs from astropy's Ogamma0 by parts in 1e4 of 5e-5)
    radiation = float(cosmology.Ogamma0) * (1 + NEUTRINO_PER_PHOTON * species)
    omega_lambda = 1 - float(cosmology.Ok0) - omega_m - radiation
    return {"H0": float(cosmology.H0.to_value("km / (s Mpc)")), "omega_m": omega_m,
            "omega_lambda": omega_lambda, "nu_number": species,
            "omega_b": float(cosmology.Ob0), "T0": T0}
