"""The physics options of a kelvarn run: the choices beyond the standard
model, given to the program in the optional file "physics.in".

    matter_temperature  "quasi_static" (default): the standard model's
                        quasi-static departure from the radiation
                        temperature, then adiabatic cooling;
                        "integrated": the matter energy equation integrated
                        at every step down to z_end (needed below z ~ 300,
                        and for the 21-cm signal of the dark ages)
    p_ann               dark-matter annihilation, f <sigma v> / m_chi in
                        cm^3 s^-1 GeV^-1 (Planck 2018: below 3.2e-28); 0: none
    decay_rate          dark-matter decay rate times the injected share of
                        the rest energy, s^-1; 0: none
    deposition          "on_the_spot" (default) or "delayed": how injected
                        energy reaches the gas
    hydrogen            "three_level" (default): the standard model's
                        effective three-level atom; "calibrated": the same
                        atom with corrections fitted to the full multi-level
                        atom (HYREC-2 FULL) across cosmologies and
                        constants, at the cost of a three-level run
    march_tolerance     relative error per step of the adaptive march that
                        the accurate setting takes (1.5e-7: x_e and T_m within
                        5e-5 of a march 100 times tighter); 0: the fixed
                        step D_ln_1_plus_z of "redshifts.in"

Two settings name the choice of the atom and of T_m:

    ACCURATE  the setting for science and the default of kelvarn.run, of
              the command line and of grids: the calibrated hydrogen atom
              with the integrated matter temperature, down to z_end =
              ACCURATE_Z_END unless z_end is given
    STANDARD  the standard model, what the program computes from its five
              files without "physics.in" (kelvarn.run(accurate=False)):
              the three-level atom with the quasi-static T_m, down to the
              example's z_end = 200

The defaults of the options below (DEFAULT_OPTIONS) are those of a
"physics.in" that is absent, the standard model.

Injection (p_ann or decay_rate above 0) needs matter_temperature =
"integrated".  A run whose options are all at their defaults writes no
"physics.in" and is the standard model to the last digit.
"""

import errno
import math
import numbers
import os
from collections import namedtuple

import numpy as np

from .parameters import close_names, read_regular_file

__all__ = [
    "ACCURATE",
    "ACCURATE_Z_END",
    "DEFAULT_OPTIONS",
    "OPTIONS",
    "OPTIONS_FILE",
    "Option",
    "STANDARD",
    "option_values",
    "parse_options",
    "read_options_file",
    "setting_of",
    "write_options_file",
]

OPTIONS_FILE = "physics.in"


class Option(namedtuple("Option", "default choices unit definition")):
    """A physics option of ``physics.in``.

    Attributes
    ----------
    default : str or float
        Its value in the standard model.
    choices : tuple of str or None
        The names it allows; None for a number >= 0.
    unit : str or None
        The unit of a number.
    definition : str
        What it is.
    """

    def allowed(self):
        """What the option allows, as the program words it.

        Returns
        -------
        str
            e.g. ``"quasi_static or integrated"`` or
            ``"a number >= 0 (s^-1)"``.
        """
        if self.choices is not None:
            return " or ".join(self.choices)
        return "a number >= 0 (%s)" % self.unit


OPTIONS = {
    "matter_temperature": Option(
        "quasi_static", ("quasi_static", "integrated"), None, "how the matter temperature is found"
    ),
    "p_ann": Option(0.0, None, "cm^3 s^-1 GeV^-1", "dark-matter annihilation f <sigma v> / m_chi"),
    "decay_rate": Option(0.0, None, "s^-1", "dark-matter decay rate times the injected share"),
    "deposition": Option(
        "on_the_spot", ("on_the_spot", "delayed"), None, "deposition of injected energy"
    ),
    "hydrogen": Option("three_level", ("three_level", "calibrated"), None, "the hydrogen atom"),
    "march_tolerance": Option(
        1.5e-7,
        None,
        "1",
        "relative error per step of the accurate setting's "
        "adaptive march; 0: the fixed step D_ln_1_plus_z",
    ),
}

# The accurate setting: x_e within 0.1 % of the full multi-level atom around
# last scattering, T_m down to the dark ages.
ACCURATE = {"hydrogen": "calibrated", "matter_temperature": "integrated"}
# The standard model: the three-level atom with the quasi-static T_m.
STANDARD = {"hydrogen": "three_level", "matter_temperature": "quasi_static"}
# Where a run in the accurate setting ends when z_end is not given: the
# present, one step of the march (1e-3 in ln(1+z)) short of z = 0, which
# the march cannot reach (its redshifts are z_end > 0).  Below z ~ 30 the
# history is that of a universe without sources (no reionization).
ACCURATE_Z_END = 1e-3

DEFAULT_OPTIONS = {name: option.default for name, option in OPTIONS.items()}

# The options a grid may vary from point to point: those that are numbers.
NUMERIC_OPTIONS = tuple(name for name, option in OPTIONS.items() if option.choices is None)


def split_options(params):
    """Separates the physics options from the parameters.

    Parameters
    ----------
    params : dict
        Keywords of :func:`kelvarn.run`.

    Returns
    -------
    parameters, options : dict
        `params` without the option names, and the options among them.
    """
    return (
        {name: value for name, value in params.items() if name not in OPTIONS},
        {name: value for name, value in params.items() if name in OPTIONS},
    )


def check_accurate(accurate):
    """`accurate` as a bool.

    Parameters
    ----------
    accurate : bool or numpy.bool_
        True for the accurate setting (the default), False for the standard
        model.

    Returns
    -------
    bool

    Raises
    ------
    TypeError
        `accurate` is no bool (Python's or NumPy's): a string "False" or a
        number would otherwise choose a setting by its truth.
    """
    if not isinstance(accurate, (bool, np.bool_)):
        raise TypeError(
            "accurate must be True (the accurate setting, the default) or False "
            "(the standard model), not %r" % (accurate,)
        )
    return bool(accurate)


def with_preset(given, accurate, base=None, base_source=None):
    """The options with those of the accurate setting added.

    Parameters
    ----------
    given : dict
        Options, name -> value.
    accurate : bool
        Whether to add :data:`ACCURATE` (True, the default of
        :func:`kelvarn.run`) or leave the options as given (False, the
        standard model).
    base : dict, optional
        The options of a directory the run starts from, name -> value;
        checked as `given` is.
    base_source : str, optional
        Where `base` was read, for the messages.

    Returns
    -------
    dict
        `given`, with :data:`ACCURATE` when `accurate` is true.

    Raises
    ------
    TypeError
        `accurate` is no bool.
    ValueError
        `given` or `base` sets an option of :data:`ACCURATE` otherwise.
    """
    if not check_accurate(accurate):
        return dict(given)
    for options, where in ((given, None), (base or {}, base_source)):
        contrary = sorted(
            name for name, value in options.items() if name in ACCURATE and value != ACCURATE[name]
        )
        if contrary:
            raise ValueError(
                "the accurate setting (accurate=True, the default) is %s; %s %s: give "
                "accurate=False to choose these options yourself"
                % (
                    ", ".join('%s = "%s"' % item for item in ACCURATE.items()),
                    "%s sets" % where if where else "it cannot be given with",
                    ", ".join("%s = %r" % (name, options[name]) for name in contrary),
                )
            )
    return {**given, **ACCURATE}


def setting_of(values):
    """The name of the setting of some options.

    Parameters
    ----------
    values : dict
        Options, name -> value (those left out at their defaults).

    Returns
    -------
    str
        ``"accurate"`` or ``"standard"`` when the atom and T_m are those of
        :data:`ACCURATE` or :data:`STANDARD`, else those two options in
        words.

    Examples
    --------
    >>> from kelvarn.options import setting_of
    >>> setting_of({"hydrogen": "three_level", "matter_temperature": "integrated"})
    'hydrogen = three_level, matter_temperature = integrated'
    """
    for name, setting in (("accurate", ACCURATE), ("standard", STANDARD)):
        if all(
            values.get(option, DEFAULT_OPTIONS[option]) == value
            for option, value in setting.items()
        ):
            return name
    return ", ".join(
        "%s = %s" % (option, values.get(option, DEFAULT_OPTIONS[option])) for option in ACCURATE
    )


def describe_setting(values):
    """The setting of some options in a few words, with any energy injection.

    Parameters
    ----------
    values : dict
        Options, name -> value (those left out at their defaults).

    Returns
    -------
    str
        ``"accurate setting"``, ``"standard setting"`` or the atom and T_m
        options, followed by the other options that are not at their
        defaults, e.g. ``"accurate setting, p_ann = 3.2e-28"``.
    """
    setting = setting_of(values)
    words = setting + " setting" if setting in ("accurate", "standard") else setting
    extra = [
        "%s = %s" % (name, value if isinstance(value, str) else "%g" % value)
        for name, value in non_default(values).items()
        if name not in ACCURATE
    ]
    return ", ".join([words] + extra)


def option_values(given, base=None):
    """Every option, checked.

    Parameters
    ----------
    given : dict
        name -> value overriding `base`.  A number option (``p_ann`` in
        cm^3 s^-1 GeV^-1, ``decay_rate`` in s^-1) takes an int, a float or
        a NumPy scalar >= 0, a choice one of its names.
    base : dict, optional
        name -> value of every option (default :data:`DEFAULT_OPTIONS`).

    Returns
    -------
    dict
        Every option, name -> value.

    Raises
    ------
    TypeError
        A name that is no option.
    ValueError
        A value the option does not allow (the text names the option and
        what it allows), or injection without
        ``matter_temperature = "integrated"``.

    Examples
    --------
    >>> from kelvarn.options import option_values
    >>> option_values({"matter_temperature": "integrated", "p_ann": 3.2e-28})["p_ann"]
    3.2e-28
    """
    unknown = sorted(set(given) - set(OPTIONS))
    if unknown:
        named = [
            "%s (did you mean %s?)" % (name, " or ".join(close_names(name, OPTIONS)))
            if close_names(name, OPTIONS)
            else name
            for name in unknown
        ]
        raise TypeError(
            "unknown physics option(s) %s; the options are %s"
            % (", ".join(named), ", ".join(OPTIONS))
        )
    values = dict(DEFAULT_OPTIONS if base is None else base)
    for name, value in given.items():
        values[name] = _checked(name, value)
    check_options(values)
    return values


def check_options(values):
    """Checks the options together.

    Parameters
    ----------
    values : dict
        Every option, name -> value.

    Raises
    ------
    ValueError
        Injection without the integrated matter temperature.
    """
    if injects_energy(values) and values["matter_temperature"] != "integrated":
        raise ValueError(
            "energy injection (p_ann = %r, decay_rate = %r) needs "
            'matter_temperature = "integrated"' % (values["p_ann"], values["decay_rate"])
        )


def injects_energy(values):
    """Whether the options inject energy into the gas.

    Parameters
    ----------
    values : dict
        Options, name -> value.

    Returns
    -------
    bool
        True when ``p_ann`` or ``decay_rate`` is not 0.
    """
    return values.get("p_ann", 0) != 0 or values.get("decay_rate", 0) != 0


def non_default(values):
    """The options that differ from their defaults.

    Parameters
    ----------
    values : dict
        Options, name -> value.

    Returns
    -------
    dict
        Those of `values` that differ from :data:`DEFAULT_OPTIONS`.
    """
    return {name: value for name, value in values.items() if value != DEFAULT_OPTIONS[name]}


def _checked(name, value):
    option = OPTIONS[name]
    if option.choices is not None:
        if isinstance(value, str) and value in option.choices:
            return value
    elif (
        isinstance(value, numbers.Real)
        and not isinstance(value, bool)
        and value >= 0
        and (not isinstance(value, numbers.Integral) or value < 2**1024)
        and math.isfinite(value)
    ):
        return float(value)
    shown = repr(value)
    raise ValueError(
        "%s = %s is not allowed; %s allows %s"
        % (name, shown if len(shown) <= 80 else shown[:80] + "...", name, option.allowed())
    )


def write_options_file(directory, values):
    """Writes ``physics.in`` with the options that differ from their
    defaults.

    With none, makes sure there is no ``physics.in`` (one left from an
    earlier run would change this one).

    Parameters
    ----------
    directory : path
        The run directory.
    values : dict
        Every option, name -> value.

    Raises
    ------
    OSError
        The file cannot be written or removed.
    """
    path = os.path.join(directory, OPTIONS_FILE)
    chosen = non_default(values)
    if not chosen:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
        return
    with open(path, "w") as out:
        for name, value in chosen.items():
            out.write("%s = %s\n" % (name, value if isinstance(value, str) else repr(value)))


def parse_options(text, source=OPTIONS_FILE):
    """Every option, from the text of a ``physics.in`` as the program reads
    it.

    Parameters
    ----------
    text : str
        ``name = value`` lines, ``#`` starting a comment.
    source : str, default "physics.in"
        What the messages call the text.

    Returns
    -------
    dict
        Every option, those not given at their defaults (those of
        :data:`DEFAULT_OPTIONS`, the standard model).

    Raises
    ------
    TypeError
        An unknown name.
    ValueError
        A value the option does not allow, a line that is no
        ``name = value``, or a name given twice.

    Examples
    --------
    >>> from kelvarn.options import parse_options
    >>> parse_options("hydrogen = calibrated  # the accurate atom")["hydrogen"]
    'calibrated'
    """
    return option_values(_stated(text, source))


def _stated(text, source):
    """{name: value} of the options the text of a "physics.in" states."""
    given = {}
    for number, line in enumerate(text.split("\n"), start=1):
        line = line.split("#", 1)[0].strip(" \t\r\f\v")
        if not line:
            continue
        if "=" not in line:
            raise ValueError('%s: line %d is not "name = value"' % (source, number))
        name, value = (part.strip(" \t\r\f\v") for part in line.split("=", 1))
        if name in given:
            raise ValueError("%s: option %s is given twice" % (source, name))
        if name in OPTIONS and OPTIONS[name].choices is None:
            try:
                value = float(value)
            except ValueError:
                raise ValueError(
                    "%s: %s = %r is not allowed; %s allows %s"
                    % (source, name, value, name, OPTIONS[name].allowed())
                ) from None
        given[name] = value
    return given


def read_options_file(directory, stated=False):
    """The options of a run directory.

    Parameters
    ----------
    directory : path
        The run directory.
    stated : bool, default False
        Only the options its ``physics.in`` states ({} without the file),
        checked as the whole.

    Returns
    -------
    dict
        Every option: those of its ``physics.in``, the defaults when it has
        none; with `stated`, only those the file states.

    Raises
    ------
    TypeError, ValueError
        As :func:`parse_options`.
    OSError
        ``physics.in`` cannot be read.
    """
    try:
        text = read_regular_file(os.path.join(directory, OPTIONS_FILE))
    except OSError as failure:
        if failure.errno == errno.ENOENT:
            return {} if stated else dict(DEFAULT_OPTIONS)
        raise
    given = _stated(text.decode("utf-8", errors="replace"), os.path.join(directory, OPTIONS_FILE))
    options = option_values(given)
    return {name: options[name] for name in given} if stated else options
