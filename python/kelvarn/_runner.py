"""Running kelvarn on a parameter set: in this process through the compiled
library kelvarn._core (the default), or the kelvarn program in a directory
of parameter files."""

from __future__ import annotations

import errno
import fcntl
import importlib
import os
import selectors
import shutil
import subprocess
import sysconfig
import tempfile
import time
import warnings
from pathlib import Path
from typing import TYPE_CHECKING, Any, Union

from .background import Background
from ._calibration_domain import OutsideCalibrationWarning, is_outside_calibration
from .history import History
from ._manifest import MANIFEST
from .options import (
    ACCURATE_Z_END,
    DEFAULT_OPTIONS,
    OPTIONS,
    OPTIONS_FILE,
    check_accurate,
    option_values,
    read_options_file,
    split_options,
    with_preset,
    write_options_file,
)
from .parameters import (
    DEFAULTS,
    OTHER_NAMES,
    PARAMETER_FILES,
    parameter_values,
    read_parameter_file,
    unknown_names,
    write_parameter_files,
)
from .tables import ELECTRONS, MATTER_TEMPERATURE, SPECIES

if TYPE_CHECKING:  # the annotations name astropy's Quantity, an optional dependency
    import astropy.units

BUILD_TREE_BINARY = Path(__file__).resolve().parents[2] / "build" / "kelvarn"
# Where "pip install" puts the program: the environment's bin, beside the
# interpreter.
INSTALLED_BINARY = Path(sysconfig.get_path("scripts")) / "kelvarn"
CONVERGENCE_MESSAGE = "convergence norm not reached"
BUSY_MESSAGE = "another run is using this directory"
# What the program adds to the message of a failed run about the files it
# leaves in its directory: through the front that directory is a private
# one, removed, and the line would tell of files no one sees.
NOTHING_PUBLISHED = "the earlier tables were left in place; this run's files remain as *.partial"
OUTPUT_KEPT = 1 << 16  # bytes kept of the start, and of the end, of the program's output
# The files of a run in its directory, besides those it names in its
# manifest: what a run published into a directory replaces or removes.
RUN_FILES = (
    tuple(PARAMETER_FILES)
    + (OPTIONS_FILE,)
    + tuple(name + ".dat" for name in (ELECTRONS, *SPECIES, MATTER_TEMPERATURE))
    + ("Hyd_Rad_Overheat.dat", MANIFEST)
)
PARTIAL = ".partial"  # the suffix of a file being written, as the program's

# How a history is computed: "library", in this process by the compiled
# module kelvarn._core; "program", by the kelvarn program in a directory.
ENGINES = ("library", "program")
# The status of a run of the library and the codes of its messages (kelvarn::Code).
OK, PARAMETER_REFUSED, NO_STEP, NOT_CONVERGED, NOT_FINITE, CANCELLED, OUT_OF_MEMORY = range(7)
# The runs the library ends without a history because of their parameters:
# those of which the program exits with status 1.
REFUSED = (PARAMETER_REFUSED, NO_STEP, NOT_FINITE)
LIBRARY_MISSING = "the compiled library of kelvarn, kelvarn._core, cannot be imported (%s)"
INSTALL_LIBRARY = "'pip install .' from the repository's root installs it with the package"


class KelvarnError(Exception):
    """A kelvarn run that gave no history; the base of kelvarn's run errors.

    Parameters
    ----------
    message : str
        What went wrong.
    status : int, optional
        The program's exit status.
    output : str, optional
        What the program printed.

    Attributes
    ----------
    status : int or None
        When the program ran, its exit status (negative: the signal that
        ended it; None when it was stopped for its time); None otherwise.
    output : str or None
        What the program printed (at most the first and the last 64 KiB of
        it); None when it did not run.
    """

    def __init__(self, message="", status=None, output=None):
        super().__init__(message)
        self.status, self.output = status, output


class ParameterError(KelvarnError):
    """The program refused the run (exit status 1); the text is its message."""


class RunError(KelvarnError):
    """The program could not be found or run, or failed in another way."""


class DirectoryBusy(KelvarnError):
    """Another run is using the run directory: a kelvarn.run into it, or the
    program run there (both hold the same lock on the directory)."""


class EngineWarning(UserWarning):
    """kelvarn.run, asked for no engine, found no compiled library
    (kelvarn._core) and runs the program instead."""


class ProgramWarning(UserWarning):
    """A message the program printed on a run that succeeded."""


class ConvergenceWarning(ProgramWarning):
    """A step of the run stopped iterating before the convergence norm was
    reached ("convergence norm not reached at z = ..."); the run went on."""


# The keywords of run that stand for a parameter-file entry, another code's
# name for one, or a physics option: all of them, in the order of the files.
RUN_KEYWORDS = tuple(DEFAULTS) + tuple(OTHER_NAMES) + tuple(OPTIONS)
# A value a run takes: a number, or an astropy Quantity of the entry's unit.
Number = Union[float, "astropy.units.Quantity"]


def find_binary() -> str:
    """The kelvarn program that runs with ``engine="program"`` use.

    Looked for in this order: the ``KELVARN_BIN`` environment variable (a
    relative path is taken from the current directory when it is read), the
    build tree of this repository (``build/kelvarn``), the program ``pip
    install`` put beside the interpreter, the ``PATH``.

    Returns
    -------
    str
        Absolute path of the program.

    Raises
    ------
    RunError
        None of them gives an executable file.
    """
    configured = os.environ.get("KELVARN_BIN")
    if configured:
        configured = os.path.abspath(configured)
        if not (os.path.isfile(configured) and os.access(configured, os.X_OK)):
            raise RunError("KELVARN_BIN=%s is not an executable file" % configured)
        return configured
    if os.access(BUILD_TREE_BINARY, os.X_OK):
        return str(BUILD_TREE_BINARY)
    if INSTALLED_BINARY.is_file() and os.access(INSTALLED_BINARY, os.X_OK):
        return str(INSTALLED_BINARY)
    on_path = shutil.which("kelvarn")
    if on_path:
        return os.path.abspath(on_path)
    raise RunError(
        "the kelvarn program was not found: install it with "
        "'pip install .' from the repository's root, or build it with "
        "'cmake -S . -B build && cmake --build build', set "
        "KELVARN_BIN to it, or put it on the PATH"
    )


_library = None  # the module kelvarn._core once imported
_library_missing = None  # why it could not be, once tried
_fallback_told = False  # whether the fall-back to the program was warned of


def load_library():
    """The compiled module ``kelvarn._core`` (its import tried once a
    process).

    Returns
    -------
    module

    Raises
    ------
    RunError
        Saying how to install it, when it cannot be imported.
    """
    global _library, _library_missing
    if _library is None and _library_missing is None:
        try:
            # the compiled module, built apart from these modules
            _library = importlib.import_module(__package__ + "._core")
        except ImportError as missing:
            _library_missing = missing
    if _library is None:
        raise RunError(
            '%s: %s, or run the program with engine="program"'
            % (LIBRARY_MISSING % _library_missing, INSTALL_LIBRARY)
        ) from _library_missing
    return _library


def choose_engine(engine, workdir=None):
    """The engine of a run.

    Parameters
    ----------
    expansion : (z, H) or callable, optional
        An expansion history of one's own, H in km s^-1 Mpc^-1, used by
        the run and by the history's derived quantities in place of the
        background the entries make: a table of z (ascending, from at most
        z_end to at least z_begin) and H, or a callable H(z) (sampled every
        5e-4 in ln(1+z), then treated as a table).  The library engine
        only.  Refused (`ParameterError`) where it does not cover the run,
        is not positive and finite, or departs at z_begin by more than
        20 % from the entries' H (see :func:`kelvarn.background.expansion_table`).
    engine : {None, "library", "program"}
        None: the library when it is installed, else the program with an
        `EngineWarning` (once a process).
    workdir : path, optional
        A run into `workdir` is the program's, whose files it keeps.

    Returns
    -------
    str
        ``"library"`` or ``"program"``.

    Raises
    ------
    ValueError
        Another engine, or the library with a `workdir`.
    """
    global _fallback_told
    if engine is not None and engine not in ENGINES:
        raise ValueError(
            "engine must be one of %s (or None), not %r" % (", ".join(map(repr, ENGINES)), engine)
        )
    if workdir is not None:
        if engine == "library":
            raise ValueError(
                "workdir= keeps the files of the program's run (parameter files, "
                "tables, manifest): it runs the program; leave engine out or "
                'give engine="program"'
            )
        return "program"
    if engine is not None:
        return engine
    try:
        load_library()
        return "library"
    except RunError:
        if not _fallback_told:
            _fallback_told = True
            warnings.warn(
                "%s: kelvarn runs the program instead, which gives the same numbers "
                "to the 8 digits of its tables (%s)"
                % (LIBRARY_MISSING % _library_missing, INSTALL_LIBRARY),
                EngineWarning,
                stacklevel=3,
            )
        return "program"


def run(
    *,
    workdir: str | os.PathLike | None = None,
    base: str | os.PathLike | None = None,
    cosmology: Any = None,
    timeout: float | None = None,
    accurate: bool = True,
    engine: str | None = None,
    expansion: Any = None,
    # redshifts.in
    z_begin: float | None = None,
    z_end: float | None = None,
    D_ln_1_plus_z: float | None = None,
    norm: float | None = None,
    number_of_info_points: int | None = None,
    # fine_effects.in
    Number_of_levels_for_Resonant_Feedback: int | None = None,
    # fund.in (CGS; a float, or an astropy Quantity of any unit of the quantity)
    G: Number | None = None,
    h: Number | None = None,
    c: Number | None = None,
    m_e: Number | None = None,
    m_p: Number | None = None,
    e: Number | None = None,
    kB: Number | None = None,
    # fudge_factors.in
    F_H: float | None = None,
    A_perturbation_H: float | None = None,
    z_perturbation: float | None = None,
    Delta_z_perturbation: float | None = None,
    # cosm_p.in
    H0: Number | None = None,
    omega_m: float | None = None,
    omega_lambda: float | None = None,
    nu_number: int | None = None,
    omega_b: float | None = None,
    X_M: float | None = None,
    T0: Number | None = None,
    N_eff: float | None = None,
    m_nu_1: float | None = None,
    m_nu_2: float | None = None,
    m_nu_3: float | None = None,
    T_ncdm: float | None = None,
    w0: float | None = None,
    wa: float | None = None,
    # other codes' names and the constants as ratios (kelvarn.conventions)
    Omega_b: float | None = None,
    ombh2: float | None = None,
    Omega_m: float | None = None,
    Omega_cdm: float | None = None,
    omega_cdm: float | None = None,
    omch2: float | None = None,
    Omega_Lambda: float | None = None,
    N_ur: float | None = None,
    N_ncdm: int | None = None,
    m_ncdm: Any = None,
    nnu: float | None = None,
    mnu: float | None = None,
    num_massive_neutrinos: int | None = None,
    Omega_k: float | None = None,
    omk: float | None = None,
    w0_fld: float | None = None,
    wa_fld: float | None = None,
    w: float | None = None,
    T_cmb: Number | None = None,
    TCMB: Number | None = None,
    YHe: float | None = None,
    alpha_ratio: float | None = None,
    m_e_ratio: float | None = None,
    # physics options (physics.in)
    matter_temperature: str | None = None,
    p_ann: float | None = None,
    decay_rate: float | None = None,
    deposition: str | None = None,
    hydrogen: str | None = None,
    march_tolerance: float | None = None,
    **params: Any,
) -> History:
    """Computes a recombination history.

    Every entry of the five parameter files, every other code's name for one
    and every physics option is a keyword of its own; a keyword left out (or
    None) takes its value from `base`, `cosmology`, or the Planck 2018
    example set (``examples/planck2018``, :data:`kelvarn.DEFAULTS`), in that
    order.  The run is in the accurate setting unless ``accurate=False``
    asks for the standard model.

    Parameters
    ----------
    workdir : path, optional
        Directory (created if need be) that keeps the program's files: the
        parameter files, the tables, ``Hyd_Rad_Overheat.dat`` and
        ``kelvarn.manifest``, replacing those of an earlier run (the manifest
        first, so that `History.load` tells a directory left half-way by a
        crash).  Implies the program as engine.  Nothing in it is touched
        before the run holds the directory's lock, nor when the run fails.
    base : path, optional
        Directory of five parameter files (and optionally ``physics.in``)
        giving the values not given as keywords.
    cosmology : astropy.cosmology.FLRW, optional
        An astropy cosmology giving H0, the densities, the neutrino species
        and T_cmb (see :func:`kelvarn.conventions.cosmology_entries`).
    timeout : float, optional
        Seconds the run may take; it is then stopped and `RunError` raised.
    accurate : bool, default True
        The setting (True or False only; `TypeError` otherwise).  True, the
        default, is the setting for science,
        :data:`kelvarn.options.ACCURATE`: ``hydrogen="calibrated"`` (x_e
        within 0.1 % of the full multi-level atom from z = 3000 to 700) with
        ``matter_temperature="integrated"`` (T_m right through the dark
        ages, as their 21-cm signal needs), down to ``z_end = 1e-3``
        (:data:`kelvarn.options.ACCURATE_Z_END`, the present one step short
        of z = 0) unless `z_end` or `base` says otherwise; an option given
        otherwise beside it, or in the ``physics.in`` of `base`, raises
        `ValueError`.  False is the standard model, what the program
        computes from its five files: the three-level atom with the
        quasi-static T_m (wrong below z ~ 300), the options as given or as
        `base` has them, and the example's ``z_end = 200``:
        ``run(accurate=False)`` is the program's run of
        ``examples/planck2018``.
    engine : {None, "library", "program"}
        ``"library"`` computes in this process through the compiled module
        ``kelvarn._core`` (no file, no process; the GIL is released, so
        threads run side by side); its arrays are the doubles of the
        computation.  ``"program"`` runs the kelvarn program (see
        :func:`find_binary`) in a temporary directory and reads its tables:
        the same numbers to the 8 digits the tables hold.  None: the library,
        or the program with an `EngineWarning` where the library is not
        installed.
    z_begin, z_end : float, optional
        Redshifts where the march starts and ends: 3000 <= z_begin <= 5000
        (helium starts singly ionized) or z_begin >= 7000; 0 < z_end < z_begin.
        Default 8000 and 1e-3 (200 with ``accurate=False``).
    D_ln_1_plus_z : float, optional
        Step of the march in ln(1+z), > 0 (default 1e-3).
    norm : float, optional
        Convergence norm of each step, the summed relative change of the
        abundances, > 0 (default 1e-8).
    number_of_info_points : int, optional
        A table line every this many steps, >= 1 (default 1).
    Number_of_levels_for_Resonant_Feedback : int, optional
        Highest hydrogen level whose Lyman line feeds back into Lyman-alpha;
        1 (the default) switches feedback off, 2 or more takes two passes.
    G : float or Quantity, optional
        Gravitational constant, cm^3 g^-1 s^-2.
    h : float or Quantity, optional
        The **reduced** Planck constant hbar, erg s (never the Hubble
        parameter: give `H0`).
    c : float or Quantity, optional
        Speed of light, cm s^-1.
    m_e, m_p : float or Quantity, optional
        Electron and proton masses, g.
    e : float or Quantity, optional
        Elementary charge, esu.
    kB : float or Quantity, optional
        Boltzmann constant, erg K^-1.
    F_H : float, optional
        Fudge factor on the hydrogen recombination and photoionization
        rates, > 0 (default 1).
    A_perturbation_H, z_perturbation, Delta_z_perturbation : float, optional
        Height, centre and half width (in z) of a Lorentzian bump
        multiplying x_e: 1 + A / (((z - z_p) / Delta_z)^2 + 1); A = 0 (the
        default) is none.
    H0 : float or Quantity, optional
        Hubble constant, km s^-1 Mpc^-1 (default 67.36).
    omega_m, omega_lambda, omega_b : float, optional
        Density parameters (not times h^2) of all matter, the cosmological
        constant and the baryons (defaults 0.3153, 0.6847, 0.0493).
    nu_number : int, optional
        Relativistic neutrino species, >= 1 (default 3).
    X_M : float, optional
        Hydrogen mass fraction (default 0.7547); helium is 1 - X_M.
    T0 : float or Quantity, optional
        CMB temperature today, K (default 2.7255).
    N_eff, m_nu_1, m_nu_2, m_nu_3, T_ncdm, w0, wa : float, optional
        The effective number of neutrino species, all of them (default 0:
        nu_number); the masses of up to three massive ones in eV (each
        counts (T_ncdm / (4/11)^(1/3))^4 species of N_eff; T_ncdm, their
        temperature over T0, 0: (4/11)^(1/3)); dark energy w(a) = w0 + wa
        (1 - a) (default -1, 0).  See docs/guide/backgrounds.md.
    N_ncdm, m_ncdm, nnu, mnu, num_massive_neutrinos, Omega_k, omk, w0_fld, wa_fld, w : optional
        CLASS's and CAMB's names for the neutrinos, the curvature and the
        dark energy (:data:`kelvarn.conventions.OTHER_NAMES`).
    Omega_b, ombh2, Omega_m, Omega_cdm, omega_cdm, omch2, Omega_Lambda, N_ur, T_cmb, TCMB, YHe : float, optional
        CLASS's and CAMB's names, each standing for one entry above (CAMB's
        ``ombh2`` and ``omch2`` are Omega h^2; see
        :mod:`kelvarn.conventions`).  At most one name of a quantity.
    alpha_ratio, m_e_ratio : float, optional
        The fine-structure constant and the electron mass as ratios to
        their reference values (they set `e` and `m_e`).
    matter_temperature : {"quasi_static", "integrated"}, optional
        How T_m is found (see :mod:`kelvarn.options`); "integrated" in the
        accurate setting, "quasi_static" by default with ``accurate=False``.
    p_ann : float, optional
        Dark-matter annihilation f <sigma v> / m_chi, cm^3 s^-1 GeV^-1 (0: none).
    decay_rate : float, optional
        Dark-matter decay rate times the injected share, s^-1 (0: none).
    deposition : {"on_the_spot", "delayed"}, optional
        How injected energy reaches the gas.
    hydrogen : {"three_level", "calibrated"}, optional
        The hydrogen atom; "calibrated" in the accurate setting,
        "three_level" by default with ``accurate=False``.
    march_tolerance : float, optional
        Relative error per step of the accurate setting's adaptive march
        (default 1.5e-7); 0 takes the fixed step ``D_ln_1_plus_z``.
    **params
        Any other keyword is refused with a `TypeError` naming the
        parameters there are.

    Returns
    -------
    History
        The history on its redshift grid, with the derived quantities.  What
        the run reported on a success is also issued as a warning
        (`ConvergenceWarning` for "convergence norm not reached at z = ...",
        `OutsideCalibrationWarning` for a calibrated run outside the domain
        its calibration was checked on, `ProgramWarning` otherwise) and kept
        in ``History.messages``.

    Raises
    ------
    TypeError
        An unknown keyword, a value that is neither a number nor an
        astropy Quantity, or an `accurate` that is no bool.
    ParameterValueError
        A value the run cannot take (a ValueError naming the parameter, its
        meaning and its range), before any run.
    ValueError
        An option value the option does not allow, an option of the
        accurate setting given otherwise without ``accurate=False`` (as
        keyword or in the ``physics.in`` of `base`), another `engine`, or
        ``engine="library"`` with a `workdir`.
    ParameterError
        The run refused its values or stopped (abundances no longer
        finite), with the program's message.
    DirectoryBusy
        Another run is using `workdir`.
    RunError
        The run did not finish within `timeout`, the program could not be
        run or failed otherwise, or ``engine="library"`` without the
        compiled module.

    Examples
    --------
    >>> import kelvarn
    >>> h = kelvarn.run(z_end=1)
    >>> h.setting, round(h.z_star, 2)
    ('accurate', 1089.94)
    >>> round(kelvarn.run(z_end=1, accurate=False).z_star, 2)
    1089.49
    >>> h = kelvarn.run(ombh2=0.02237, omch2=0.1200, H0=67.36, z_end=1)
    """
    given = locals()
    params = dict(
        {name: given[name] for name in RUN_KEYWORDS if given.get(name) is not None}, **params
    )
    unknown = sorted(set(params) - set(DEFAULTS) - set(OTHER_NAMES) - set(OPTIONS))
    if unknown:
        raise TypeError(
            "%s; the parameters are: %s, or other codes' names %s; the physics "
            "options: %s"
            % (
                unknown_names(unknown, (*DEFAULTS, *OTHER_NAMES, *OPTIONS)),
                ", ".join(DEFAULTS),
                ", ".join(OTHER_NAMES),
                ", ".join(OPTIONS),
            )
        )
    params, given_options = split_options(params)
    check_accurate(accurate)
    base_options = None
    if base is not None:
        base_options = read_options_file(base)
        given_options = with_preset(
            given_options,
            accurate,
            read_options_file(base, stated=True),
            os.path.join(os.fspath(base), OPTIONS_FILE),
        )
    else:
        given_options = with_preset(given_options, accurate)
        if accurate:
            params.setdefault("z_end", ACCURATE_Z_END)
    values = parameter_values(params, base_values(base) if base is not None else None, cosmology)
    options = option_values(given_options, base_options)
    engine = choose_engine(engine, workdir)
    if expansion is not None:
        if workdir is not None or engine != "library":
            raise TypeError(
                "expansion= is taken by the library engine only (kelvarn._core), "
                "not by the program: leave workdir and engine unset"
            )
        from .background import expansion_table

        expansion = expansion_table(expansion, values["z_begin"])
    try:
        if workdir is not None:
            history = _run_into(os.fspath(workdir), values, find_binary(), timeout, options)
        elif engine == "library":
            history = library_values(values, options, timeout, expansion)
        else:
            history = run_values(values, timeout=timeout, options=options)
    except ParameterError as failure:
        hint = _step_hint(str(failure), values["D_ln_1_plus_z"])
        if hint:
            raise ParameterError(
                str(failure) + "\n" + hint, failure.status, failure.output
            ) from None
        raise
    for message in history.messages:
        category = (
            ConvergenceWarning
            if message.startswith(CONVERGENCE_MESSAGE)
            else OutsideCalibrationWarning
            if is_outside_calibration(message)
            else ProgramWarning
        )
        warnings.warn(message, category, stacklevel=2)
    return history


# Above this step in ln(1+z) a run whose abundances stop being finite is
# told of its step (on the Planck 2018 set, 0.05 runs through and 0.1 ends
# in abundances that are not finite; the example set's step is 1e-3).
COARSE_STEP = 0.01


def _step_hint(message, step):
    """What to do when a run with a coarse step ended in abundances that are
    not finite: a smaller D_ln_1_plus_z ("" when the step is not the cause)."""
    if "abundances are not finite" not in message or not step > COARSE_STEP:
        return ""
    return (
        "hint: the step D_ln_1_plus_z = %r is too coarse for the rate equations to follow "
        "(each step moves ln(1+z) by it): give a smaller one, such as the default %r "
        "(steps of 0.05 and less keep the abundances finite)" % (step, DEFAULTS["D_ln_1_plus_z"])
    )


def run_values(values, unread=(), options=None, timeout=None):
    """The program's run in a fresh temporary directory, as
    :func:`kelvarn.run` gives it, but with the program's messages in
    ``History.messages`` only, not issued as warnings.

    Parameters
    ----------
    values : dict
        Every entry of the parameter files (see
        :func:`kelvarn.parameters.parameter_values`), in their units.
    unread : iterable of str, optional
        Tables checked as records of the run whose numbers are not read:
        their columns are NaN.
    options : dict, optional
        Every physics option (see :func:`kelvarn.options.option_values`);
        the defaults when None.
    timeout : float, optional
        Seconds the run may take.

    Returns
    -------
    History

    Raises
    ------
    ParameterError, RunError
        As :func:`kelvarn.run`.
    """
    binary = find_binary()
    with tempfile.TemporaryDirectory(prefix="kelvarn-") as directory:
        return _run_in(directory, values, binary, unread, options, timeout)


def library_run(values, options=None, timeout=None, expansion=None):
    """The library's run, as ``kelvarn._core.run`` returns it.

    Parameters
    ----------
    values : dict
        Every entry of the parameter files (see
        :func:`kelvarn.parameters.parameter_values`), in their units.
    options : dict, optional
        Every physics option (see :func:`kelvarn.options.option_values`);
        the defaults when None.
    timeout : float, optional
        Seconds the run may take.
    expansion : tuple of two arrays, optional
        An expansion history of one's own, (z, H) with H in km s^-1 Mpc^-1;
        the parameters' own H(z) when None.

    Returns
    -------
    dict
        The result of ``kelvarn._core.run``, its status OK or
        NOT_CONVERGED.

    Raises
    ------
    ParameterError
        With the run's message, when the run refuses its values (those the
        program exits on with status 1).
    RunError
        The run was stopped after `timeout` seconds, ran out of memory, or
        ``kelvarn._core`` is not installed.
    """
    core = load_library()
    parameters = dict(values)
    parameters.update(DEFAULT_OPTIONS if options is None else options)
    if expansion is not None:
        parameters["expansion_z"], parameters["expansion_H"] = expansion
    if timeout is None:
        result = core.run(parameters)
    else:
        deadline = time.monotonic() + timeout
        result = core.run(parameters, None, lambda: time.monotonic() >= deadline)
    status = int(result["status"])
    if status in (OK, NOT_CONVERGED):
        return result
    text = "\n".join(message_lines(message[3] for message in result["messages"]))
    if status in REFUSED:
        raise ParameterError(text, 1, text)
    if status == CANCELLED and timeout is not None:
        raise RunError("the run did not finish within %g s and was stopped" % timeout)
    if status == OUT_OF_MEMORY:
        raise RunError("the run ran out of memory: %s" % text)
    raise RunError("the run ended with status %d: %s" % (status, text))


def library_values(values, options=None, timeout=None, expansion=None):
    """:func:`run_values` through the library: computed in this process.

    Parameters
    ----------
    values : dict
        Every entry of the parameter files (see
        :func:`kelvarn.parameters.parameter_values`), in their units.
    options : dict, optional
        Every physics option (see :func:`kelvarn.options.option_values`);
        the defaults when None.
    timeout : float, optional
        Seconds the run may take.
    expansion : tuple of two arrays, optional
        An expansion history of one's own, (z, H) with H in km s^-1 Mpc^-1;
        the parameters' own H(z) when None.

    Returns
    -------
    History
        Its arrays the library's own doubles, its messages in
        ``History.messages`` only.

    Raises
    ------
    ParameterError, RunError
        As :func:`library_run`.
    """
    result = library_run(values, options, timeout, expansion)
    background = Background.from_constants(values, values)
    if expansion is not None:
        background = background.with_expansion(*expansion)
    return History(
        result["z"],
        result["el"],
        result,
        background,
        T_m=result["T_matter"],
        parameters=values,
        messages=message_lines(message[3] for message in result["messages"]),
        options=DEFAULT_OPTIONS if options is None else options,
    )


def message_lines(texts):
    """The lines of messages, as :func:`kelvarn.run` keeps what the program
    prints: each line without its trailing blanks, no blank lines at either
    end, and without the program's line about the files it leaves (see
    NOTHING_PUBLISHED).

    Parameters
    ----------
    texts : iterable of str
        Each as the program prints it, its line end included or not.

    Returns
    -------
    tuple of str
    """
    lines = [line.rstrip() for text in texts for line in text.rstrip().splitlines()]
    lines = [line for line in lines if line != NOTHING_PUBLISHED]
    while lines and not lines[0]:
        del lines[0]
    while lines and not lines[-1]:
        del lines[-1]
    return tuple(lines)


def base_values(directory):
    """The entries of the five parameter files of a directory, read as the
    program reads them.

    Parameters
    ----------
    directory : path
        Holds the five parameter files.

    Returns
    -------
    dict
        Every entry, name -> value, in the units of the files.

    Raises
    ------
    OSError
        One of them is missing or cannot be read.
    """
    values = {}
    for filename in PARAMETER_FILES:
        values.update(read_parameter_file(os.path.join(directory, filename)))
    return values


def _run_in(directory, values, binary, unread=(), options=None, timeout=None):
    write_parameter_files(directory, values)
    write_options_file(directory, option_values({}) if options is None else options)
    status, output = _execute(binary, directory, timeout)
    if status is None:
        raise RunError(
            "%s did not finish within %g s and was stopped; it printed:\n%s"
            % (binary, timeout, output),
            status,
            output,
        )
    if status == 1 and output == BUSY_MESSAGE:
        raise DirectoryBusy("%s: %s" % (directory, output), status, output)
    if status == 1 and output:
        said = "\n".join(line for line in output.splitlines() if line != NOTHING_PUBLISHED)
        raise ParameterError(said or output, status, output)
    if status == 1:
        raise RunError(
            "%s exited with status 1 and printed nothing: is it the kelvarn program?" % binary,
            status,
            output,
        )
    if status != 0:
        raise RunError("%s %s; it printed:\n%s" % (binary, _status(status), output), status, output)
    try:
        history = History._load_directory(directory, unread)
    except (OSError, ValueError) as failure:
        raise RunError(
            "%s left no readable tables (%s); it printed:\n%s" % (binary, failure, output),
            status,
            output,
        ) from failure
    history.messages = tuple(line.rstrip() for line in output.splitlines())
    return history


def _execute(binary, directory, timeout):
    """Runs the program in `directory`; returns (exit status, or None when
    it was stopped after `timeout` seconds; what it printed, stripped).
    Of a program that prints without end only the first and the last
    OUTPUT_KEPT bytes are kept, so that it cannot fill the memory."""
    try:
        process = subprocess.Popen(
            [binary],
            cwd=directory,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
        )
    except OSError as failure:
        raise RunError("could not start %s: %s" % (binary, failure)) from failure
    deadline = None if timeout is None else time.monotonic() + timeout
    head, tail, left_out = bytearray(), bytearray(), 0
    try:
        with process.stdout, selectors.DefaultSelector() as selector:
            selector.register(process.stdout, selectors.EVENT_READ)
            while True:
                wait = None if deadline is None else deadline - time.monotonic()
                if wait is not None and wait <= 0:
                    break
                if not selector.select(wait):
                    continue
                chunk = os.read(process.stdout.fileno(), 1 << 16)
                if not chunk:
                    break
                room = OUTPUT_KEPT - len(head)
                head += chunk[:room]
                tail += chunk[room:] if room > 0 else chunk
                if len(tail) > OUTPUT_KEPT:
                    left_out += len(tail) - OUTPUT_KEPT
                    del tail[: len(tail) - OUTPUT_KEPT]
        wait = None if deadline is None else max(deadline - time.monotonic(), 0)
        try:
            status = process.wait(wait)
        except subprocess.TimeoutExpired:
            status = None
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if left_out:
        head += b"\n[... %d bytes of output left out ...]\n" % left_out
    text = (bytes(head) + bytes(tail)).decode(errors="replace")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").splitlines()
    return status, "\n".join(line.rstrip() for line in lines).strip()


def _run_into(workdir, values, binary, timeout, options):
    """kelvarn.run with `workdir`: the run in a private directory under the
    lock of `workdir`, then its files published there."""
    _make_workdir(workdir)
    if not os.access(workdir, os.W_OK | os.X_OK):
        raise RunError("cannot write into %s: %s" % (workdir, os.strerror(errno.EACCES)))
    lock = _lock_directory(workdir)
    try:
        with tempfile.TemporaryDirectory(prefix="kelvarn-") as staging:
            history = _run_in(staging, values, binary, (), options, timeout)
            _publish(staging, workdir)
    finally:
        os.close(lock)
    return history


def _make_workdir(workdir):
    """Makes the directory `workdir` (and its parents) unless it is one;
    raises RunError naming it and what is in its way (a file, a dangling
    symbolic link, a loop of links) and what to do."""
    try:
        os.makedirs(workdir, exist_ok=True)
        if os.path.isdir(workdir):
            return
        reason = "it is not a directory"
    except (FileExistsError, NotADirectoryError):
        reason = "something that is not a directory is in its way"
    except OSError as failure:
        reason = os.strerror(failure.errno) if failure.errno else str(failure)
    if os.path.islink(workdir):
        target = os.readlink(workdir)
        reason = "it is a symbolic link to %s, which %s" % (
            target,
            "is a loop of links"
            if _loops(workdir)
            else "does not exist"
            if not os.path.lexists(os.path.realpath(workdir))
            else "is not a directory",
        )
    elif os.path.lexists(workdir):
        reason = "it is a file, not a directory"
    raise RunError(
        "workdir %s cannot be used: %s; give a directory, or a path where one can "
        "be made" % (workdir, reason)
    )


def _loops(path):
    try:
        os.stat(path)
    except OSError as failure:
        return failure.errno == errno.ELOOP
    return False


def _lock_directory(directory):
    """Takes the lock the program takes on its run directory (flock on the
    directory itself); returns the descriptor that holds it.  Raises
    DirectoryBusy when another run holds it.  Where the file system has no
    such lock, the run goes on without it, as the program does."""
    descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as failure:
        if failure.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            os.close(descriptor)
            raise DirectoryBusy(
                "%s: %s (a kelvarn.run into it, or the program run "
                "there)" % (directory, BUSY_MESSAGE)
            ) from None
        if failure.errno not in (errno.ENOLCK, errno.EOPNOTSUPP, errno.ENOSYS, errno.EINVAL):
            os.close(descriptor)
            raise
    return descriptor


def _publish(staging, workdir):
    """Puts the files of the run in `staging` into `workdir` (whose lock the
    caller holds): each is first copied under a temporary name, then the
    manifest is renamed into place, then the others; the files of an
    earlier run that this one did not write are removed last.  A crash
    half-way leaves a directory that History.load refuses, never a mix it
    takes for one run."""
    names = sorted(
        name
        for name in os.listdir(staging)
        if not name.endswith(PARTIAL) and os.path.isfile(os.path.join(staging, name))
    )
    try:
        for name in names:
            _copy_new(os.path.join(staging, name), os.path.join(workdir, name + PARTIAL))
        if MANIFEST not in names and os.path.lexists(os.path.join(workdir, MANIFEST)):
            os.unlink(os.path.join(workdir, MANIFEST))  # it would vouch for other files
        for name in sorted(names, key=lambda name: name != MANIFEST):
            os.replace(os.path.join(workdir, name + PARTIAL), os.path.join(workdir, name))
        for name in RUN_FILES:
            if name not in names and os.path.lexists(os.path.join(workdir, name)):
                os.unlink(os.path.join(workdir, name))
    except OSError as failure:
        for name in names:
            try:
                os.unlink(os.path.join(workdir, name + PARTIAL))
            except OSError:
                pass
        raise RunError(
            "the run succeeded, but its files could not be put into %s: %s"
            % (workdir, failure.strerror or failure)
        ) from failure


def _copy_new(source, target):
    """Copies `source` to a new file `target`: whatever had the name (a
    link, a file of another run) is removed first, never written through."""
    try:
        os.unlink(target)
    except FileNotFoundError:
        pass
    descriptor = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
    with open(source, "rb") as data, os.fdopen(descriptor, "wb") as copy:
        shutil.copyfileobj(data, copy)


def _status(returncode):
    if returncode < 0:
        return "was killed by signal %d" % -returncode
    return "exited with status %d" % returncode
