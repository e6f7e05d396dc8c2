"""Running the kelvarn program on a parameter set."""

import os
import shutil
import subprocess
import tempfile
import warnings
from pathlib import Path

from .history import History
from .options import OPTIONS, option_values, read_options_file, split_options, \
    with_preset, write_options_file
from .parameters import CAMB_NAMES, DEFAULTS, PARAMETER_FILES, parameter_values, \
    read_parameter_file, write_parameter_files

BUILD_TREE_BINARY = Path(__file__).resolve().parents[2] / "build" / "kelvarn"
CONVERGENCE_MESSAGE = "convergence norm not reached"


class KelvarnError(Exception):
    """A kelvarn run that gave no history."""


class ParameterError(KelvarnError):
    """The program refused the run (exit status 1); the text is its message."""


class RunError(KelvarnError):
    """The program could not be found or run, or failed in another way."""


class ProgramWarning(UserWarning):
    """A message the program printed on a run that succeeded."""


class ConvergenceWarning(ProgramWarning):
    """A step of the run stopped iterating before the convergence norm was
    reached ("convergence norm not reached at z = ..."); the run went on."""


def find_binary():
    """Absolute path of the kelvarn program.

    In this order: the KELVARN_BIN environment variable (a relative path is
    taken from the current directory when it is read), the build tree of
    this repository (build/kelvarn), the PATH.  Raises RunError when none
    gives an executable file.
    """
    configured = os.environ.get("KELVARN_BIN")
    if configured:
        configured = os.path.abspath(configured)
        if not (os.path.isfile(configured) and os.access(configured, os.X_OK)):
            raise RunError("KELVARN_BIN=%s is not an executable file" % configured)
        return configured
    if os.access(BUILD_TREE_BINARY, os.X_OK):
        return str(BUILD_TREE_BINARY)
    on_path = shutil.which("kelvarn")
    if on_path:
        return os.path.abspath(on_path)
    raise RunError("the kelvarn program was not found: build it with "
                   "'cmake -S . -B build && cmake --build build', set "
                   "KELVARN_BIN to it, or put it on the PATH")


def run(*, workdir=None, base=None, accurate=False, **params):
    """Runs kelvarn and returns its History.

    Every entry of the five parameter files is a keyword (z_begin, z_end,
    D_ln_1_plus_z, norm, number_of_info_points,
    Number_of_levels_for_Resonant_Feedback, G, h, c, m_e, m_p, e, kB, F_H,
    A_perturbation_H, z_perturbation, Delta_z_perturbation, H0, omega_m,
    omega_lambda, nu_number, omega_b, X_M, T0), as are CAMB's ombh2 and
    omch2 (see kelvarn.parameters.parameter_values), and so is every
    physics option (matter_temperature, p_ann, decay_rate, deposition,
    hydrogen; see kelvarn.options).  accurate=True selects the setting
    recommended for science, kelvarn.options.ACCURATE: hydrogen =
    "calibrated" (x_e within 0.1 % of the full multi-level atom from z = 1600
    to 700, 0.13 % in the helium era) with matter_temperature = "integrated"; an option given
    otherwise beside it raises ValueError.  The values not given are those of the directory
    `base` (its five parameter files and its "physics.in"), or of the
    Planck 2018 example set and the standard model.  Every parameter value
    must be a number; a wrong name or type raises TypeError, an option value
    the option does not allow ValueError, before the program starts.

    The run takes place in a fresh temporary directory that is removed
    afterwards, or in `workdir` (created if need be), where the parameter
    files and tables are left.  What the program prints on a successful run
    is issued as a warning (ConvergenceWarning for "convergence norm not
    reached at z = ...", ProgramWarning for anything else) and kept in the
    History's `messages`.  Raises ParameterError with the program's message
    when it exits with status 1 (a value refused, a table not written,
    abundances no longer finite), RunError for any other failure.
    """
    unknown = sorted(set(params) - set(DEFAULTS) - set(CAMB_NAMES) - set(OPTIONS))
    if unknown:
        raise TypeError("unknown kelvarn parameter(s) %s; the parameters are: %s, or CAMB's "
                        "%s; the physics options: %s"
                        % (", ".join(unknown), ", ".join(DEFAULTS), ", ".join(CAMB_NAMES),
                           ", ".join(OPTIONS)))
    params, given_options = split_options(params)
    given_options = with_preset(given_options, accurate)
    values = parameter_values(params, base_values(base) if base is not None else None)
    options = option_values(given_options,
                            read_options_file(base) if base is not None else None)
    if workdir is not None:
        os.makedirs(workdir, exist_ok=True)
        history = _run_in(workdir, values, find_binary(), options=options)
    else:
        history = run_values(values, options=options)
    for message in history.messages:
        category = ConvergenceWarning if message.startswith(CONVERGENCE_MESSAGE) \
            else ProgramWarning
        warnings.warn(message, category, stacklevel=2)
    return history


def run_values(values, unread=(), options=None):
    """The History of a run of `values` (every entry, see parameter_values)
    in a fresh temporary directory, as kelvarn.run gives it, but with the
    program's messages in `messages` only, not issued as warnings.  The
    tables named in `unread` are checked as records of the run, but their
    numbers are not read: their columns are NaN.  `options`: every physics
    option (see kelvarn.options.option_values), the defaults when None."""
    binary = find_binary()
    with tempfile.TemporaryDirectory(prefix="kelvarn-") as directory:
        return _run_in(directory, values, binary, unread, options)


def base_values(directory):
    """The entries of the five parameter files in `directory`, read as the
    program reads them.  Raises OSError when one of them is missing."""
    values = {}
    for filename in PARAMETER_FILES:
        values.update(read_parameter_file(os.path.join(directory, filename)))
    return values


def _run_in(directory, values, binary, unread=(), options=None):
    write_parameter_files(directory, values)
    write_options_file(directory, option_values({}) if options is None else options)
    try:
        done = subprocess.run([binary], cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True, errors="replace")
    except OSError as failure:
        raise RunError("could not start %s: %s" % (binary, failure)) from failure
    output = done.stdout.strip()
    if done.returncode == 1:
        raise ParameterError(output)
    if done.returncode != 0:
        raise RunError("%s %s; it printed:\n%s"
                       % (binary, _status(done.returncode), output))
    try:
        history = History._load_directory(directory, unread)
    except (OSError, ValueError) as failure:
        raise RunError("%s left no readable tables (%s); it printed:\n%s"
                       % (binary, failure, output)) from failure
    history.messages = tuple(line.rstrip() for line in output.splitlines())
    return history


def _status(returncode):
    if returncode < 0:
        return "was killed by signal %d" % -returncode
    return "exited with status %d" % returncode
