"""Command line: python3 -m kelvarn {run,summary,plot} ..., --version."""

import argparse
import os
import sys
import warnings

from .grid._cli import add_commands as add_grid_commands
from .history import DERIVED, History
from .conventions import OTHER_NAMES as OTHER_CODES
from .options import OPTIONS, describe_setting
from .parameters import DEFAULTS, OTHER_NAMES, RANGES, close_names, parameter_values
from ._runner import ENGINES, KelvarnError, run
from .version import __version__

# Below this redshift the tables cover nearly all the scattering after
# recombination (tau from z = 10 to 0 is about 0.005 without reionization).
LOW_REDSHIFT = 10
# Quantities the summary prints scaled: name -> (label, factor, definition).
SCALED = {"theta_star": ("100theta_star", 100, "100 r_star / D_M_star")}
# The unit of each parameter of the command line (the others are pure numbers).
UNITS = {
    "G": "cm^3 g^-1 s^-2",
    "h": "erg s",
    "c": "cm s^-1",
    "m_e": "g",
    "m_p": "g",
    "e": "esu",
    "kB": "erg K^-1",
    "H0": "km s^-1 Mpc^-1",
    "T0": "K",
    "T_cmb": "K",
    "TCMB": "K",
}
# What a value given to --accurate or --standard, which take none, is likely to be.
YES_OR_NO = ("yes", "no", "true", "false", "on", "off", "1", "0")


def summary_lines(history, title):
    """The summary of `history`: a title line (the redshifts and the setting
    of the run), a blank line, then one aligned line per derived quantity:
    name, value, unit, relative accuracy of the computation from the tables,
    definition."""
    rows = [("quantity", "value", "unit", "accuracy", "definition")]
    for name, value in history.derived().items():
        unit, accuracy, definition = DERIVED[name]
        label, factor, definition = SCALED.get(name, (name, 1, definition))
        if factor != 1:
            unit = ""
        rows.append(
            (
                label,
                "%#.6g" % (factor * value),
                unit,
                "%.0e" % accuracy if accuracy else "exact",
                definition,
            )
        )
    # The 21-cm signal of the dark ages follows T_m below z ~ 300, which
    # only the integrated matter temperature gives.
    if history.T_m is not None and history.options.get("matter_temperature") == "integrated":
        depth, z_trough = history.dark_ages_trough
        rows += [
            (
                "dT_b_trough",
                "%#.6g" % depth,
                "mK",
                "1e-3",
                "21-cm absorption trough of the dark ages (collisional coupling)",
            ),
            ("z_trough", "%#.6g" % z_trough, "", "1e-3", "redshift of that trough"),
        ]
    widths = [max(len(row[i]) for row in rows) for i in range(4)]
    table = [
        "%-*s  %*s  %-*s  %-*s  %s"
        % (widths[0], row[0], widths[1], row[1], widths[2], row[2], widths[3], row[3], row[4])
        for row in rows
    ]
    return [
        "%s: %d redshifts from %.6g down to %.6g; %s"
        % (
            title,
            history.z.size,
            history.z.max(),
            history.z.min(),
            describe_setting(history.options),
        ),
        "",
    ] + [line.rstrip() for line in table]


def _print_summary(history, title):
    lowest = float(history.z.min())
    if lowest > LOW_REDSHIFT:
        warnings.warn(
            "the tables stop at z = %.6g: tau, z_star and z_drag (and with them "
            "r_star, D_M_star and theta_star) miss the scattering below it; run "
            "to z_end = 1 for them" % lowest
        )
    print("\n".join(summary_lines(history, title)))


def _summary(args):
    _print_summary(History.load(args.directory, parameters=args.parameters), args.directory)


def _plot(args):
    History.load(args.directory, parameters=args.parameters).plot(args.output)
    print("wrote %s" % args.output)


def _run(args):
    if args.parameters is not None and not os.path.isdir(args.parameters):
        if args.setting is not None and args.parameters.lower() in YES_OR_NO:
            raise _UsageError(
                "--%s takes no value: give --accurate alone (or nothing: it "
                "is the default) for the accurate setting (--hydrogen "
                "calibrated --matter_temperature integrated), --standard alone "
                "for the standard model" % args.setting
            )
        raise _UsageError(
            "%s is no directory: DIRECTORY holds the five parameter files "
            "(such as examples/planck2018); leave it out for the Planck 2018 "
            "set" % args.parameters
        )
    params = {
        name: value
        for name, value in vars(args).items()
        if (name in DEFAULTS or name in OTHER_NAMES) and value is not None
    }
    options = {
        name: value for name, value in vars(args).items() if name in OPTIONS and value is not None
    }
    cosmology = _cosmology(args.cosmology) if args.cosmology else None
    try:  # run() checks them too; here a wrong one is a usage error
        parameter_values(params, cosmology=cosmology, check=False)
    except TypeError as wrong:
        raise _UsageError(str(wrong)) from wrong
    history = run(
        workdir=args.output,
        base=args.parameters,
        cosmology=cosmology,
        accurate=args.setting != "standard",
        engine=args.engine,
        **params,
        **options,
    )
    _print_summary(history, args.output or "kelvarn run")


def _cosmology(name):
    """The astropy cosmology of that name (Planck18, WMAP9, ...)."""
    try:
        import astropy.cosmology
    except ImportError as missing:
        raise _UsageError("--cosmology needs astropy (Debian: python3-astropy)") from missing
    available = astropy.cosmology.realizations.available
    if name not in available:
        raise _UsageError(
            "--cosmology takes one of astropy's %s, not %r" % (", ".join(available), name)
        )
    return getattr(astropy.cosmology, name)


class _UsageError(Exception):
    """Arguments the command line refuses."""


def number(text):
    """A number of the command line: an int when it is written as one."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def parser():
    """The argument parser; each subcommand sets `handler` to its function
    of the parsed arguments."""
    top = argparse.ArgumentParser(
        prog="python3 -m kelvarn",
        description="Run kelvarn, and derive last scattering, the drag epoch and the "
        "acoustic scales from its tables, or draw them.",
    )
    top.add_argument("--version", action="version", version="kelvarn " + __version__)
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND")

    command = commands.add_parser(
        "run",
        help="compute a history and print the summary",
        usage="%(prog)s [DIRECTORY] [--NAME VALUE ...] [--cosmology NAME] [-o DIR] "
        "[--engine library|program]",
        allow_abbrev=False,  # a parameter's name is given whole, never guessed
        description="Runs kelvarn on the parameter files of DIRECTORY (default: the "
        "Planck 2018 example set), with the values given as options, and "
        "prints the summary.",
    )
    command.add_argument(
        "parameters", nargs="?", metavar="DIRECTORY", help="directory of the five parameter files"
    )
    command.add_argument(
        "-o",
        "--output",
        metavar="DIR",
        help="run the program and keep its parameter files and tables in DIR (default: no files)",
    )
    command.add_argument(
        "--engine",
        choices=ENGINES,
        help="compute in-process with the compiled library (the default "
        "when it is installed) or run the kelvarn program",
    )
    command.add_argument(
        "--cosmology",
        metavar="NAME",
        help="an astropy cosmology (Planck18, WMAP9, ...) for H0, the "
        "densities, the neutrinos and T0; needs astropy",
    )
    values = command.add_argument_group(
        "parameter values",
        "any entry of the five files; or CLASS's and CAMB's names "
        "(Omega_b, ombh2, Omega_cdm, omega_cdm, omch2, Omega_m, Omega_Lambda, N_ur, T_cmb, "
        "TCMB, YHe), and the constants as ratios alpha_ratio and m_e_ratio, in place of "
        "the entry they set (h is the reduced Planck constant; give H0)",
    )
    for name in (*DEFAULTS, *OTHER_NAMES):
        values.add_argument("--" + name, type=number, metavar="VALUE", help=_parameter_help(name))
    physics = command.add_argument_group(
        "physics options",
        "the run is in the accurate setting (calibrated hydrogen, "
        "integrated T_m) unless --standard is given; the defaults shown are those of "
        "--standard (a physics.in without the option)",
    )
    for name, option in OPTIONS.items():
        if option.choices is None:
            physics.add_argument(
                "--" + name,
                type=number,
                metavar="VALUE",
                help="%s, %s (default 0)" % (option.definition, option.unit),
            )
        else:
            physics.add_argument(
                "--" + name,
                choices=option.choices,
                help="%s (default %s)" % (option.definition, option.default),
            )
    setting = physics.add_mutually_exclusive_group()
    setting.add_argument(
        "--accurate",
        dest="setting",
        action="store_const",
        const="accurate",
        help="the setting for science, the default: --hydrogen calibrated "
        "--matter_temperature integrated, down to z_end = 1e-3 unless "
        "--z_end or DIRECTORY says otherwise",
    )
    setting.add_argument(
        "--standard",
        dest="setting",
        action="store_const",
        const="standard",
        help="the standard model: the options as given (three-level "
        "hydrogen, quasi-static T_m), down to the example's z_end = 200",
    )
    command.set_defaults(handler=_run, parser=command, setting=None)

    command = commands.add_parser(
        "summary",
        help="print the derived quantities of a directory of tables",
        description="Prints z_star, z_rec, z_half, z_drag, r_star, r_drag, D_M_star, "
        "100 theta_star and x_e_freeze of the tables in DIRECTORY.",
    )
    command.add_argument("directory", metavar="DIRECTORY")
    _add_parameters_option(command)
    command.set_defaults(handler=_summary, parser=command)

    command = commands.add_parser(
        "plot",
        help="draw the history of a directory of tables",
        description="Draws x_e, the species, the temperatures and the visibility of the "
        "tables in DIRECTORY.",
    )
    command.add_argument("directory", metavar="DIRECTORY")
    command.add_argument(
        "-o",
        "--output",
        default="history.png",
        metavar="FILE",
        help="picture to write; .png, .pdf or .svg chooses the format (default: history.png)",
    )
    _add_parameters_option(command)
    command.set_defaults(handler=_plot, parser=command)
    add_grid_commands(commands)
    return top


def _parameter_help(name):
    """The help of a parameter's option: what it is, its unit, its default."""
    unit = UNITS.get(name)
    if name in RANGES:
        meaning = RANGES[name][0].replace(" in " + unit, "") if unit else RANGES[name][0]
        meaning = meaning.replace(" (%r)" % DEFAULTS[name], "")  # said once, as default
        default = "; default %r" % DEFAULTS[name]
    else:
        meaning, default = OTHER_CODES[name][1], ""
        meaning = meaning.replace(", " + unit, "") if unit else meaning
    return "%s%s%s" % (meaning, " [%s]" % unit if unit else "", default)


def _add_parameters_option(command):
    command.add_argument(
        "-p",
        "--parameters",
        metavar="DIR",
        help="the parameter files the tables were made with, where "
        "fund.in or cosm_p.in is not beside them",
    )


def main(argv=None):
    arguments = parser()
    args, unknown = arguments.parse_known_args(argv)
    if unknown:  # said with the usage of the subcommand they were given to
        getattr(args, "parser", arguments).error(
            "unrecognized arguments: %s%s" % (" ".join(unknown), _did_you_mean(args, unknown))
        )
    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.showwarning = _show_warning
        try:
            status = args.handler(args)
        except _UsageError as wrong:
            args.parser.error(str(wrong))
        except BrokenPipeError:
            # The reader of the output has gone (e.g. "| head"): nothing is
            # wrong with the run; stop writing without a traceback.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            return 0
        except (ValueError, OSError, KelvarnError) as failure:
            print("kelvarn: %s" % failure, file=sys.stderr)
            return 1
    return status or 0


def _did_you_mean(args, unknown):
    """ "; did you mean --NAME?" for the options among `unknown` that
    resemble one of the subcommand's options."""
    parser = getattr(args, "parser", None)
    known = [
        option[2:]
        for option in getattr(parser, "_option_string_actions", ())
        if option.startswith("--")
    ]
    hints = []
    for word in unknown:
        close = close_names(word[2:].split("=")[0], known) if word.startswith("--") else []
        if close:
            hints.append(
                "%s: did you mean %s?"
                % (word.split("=")[0], " or ".join("--" + name for name in close))
            )
    return "".join("; " + hint for hint in hints)


def _show_warning(message, *_):
    print("kelvarn: warning: %s" % message, file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
