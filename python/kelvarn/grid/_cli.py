"""The grid commands of python3 -m kelvarn:

    grid GRID.toml -o OUT.h5 [--workers N [--threads] | --dask ADDRESS]
         [--engine library|program] [--retry-failed]
    grid-summary OUT.h5
    grid-plot OUT.h5 [-o grid.png] [--color NAME] [--derived NAME] [--against NAME]

Under `mpiexec -n N python3 -m mpi4py.futures -m kelvarn grid ...` the grid
runs on the N - 1 MPI worker ranks.
"""

import argparse
import signal
import sys

import numpy as np

from ._run import GridIncomplete, grid
from ._definition import GridError
from ._worker import DONE, FAILED
from ..history import DERIVED
from .._runner import ENGINES

EXIT_INTERRUPTED = 130  # the shell's status of a command stopped by SIGINT


def add_commands(commands):
    """Adds grid, grid-summary and grid-plot to the argparse subparsers
    `commands`; each sets `handler`, the function that carries it out."""
    run = commands.add_parser(
        "grid",
        help="compute a grid of cosmologies into an HDF5 file",
        description="Computes every point of the grid that OUT.h5 does not hold yet "
        "(running the same command again resumes an interrupted grid): by "
        "default on local processes, one a core (--threads: threads of this "
        "process); under 'mpiexec -n N python3 -m mpi4py.futures -m kelvarn grid "
        "...' on the MPI ranks.  Each worker computes its points in-process "
        "through the compiled library (--engine program: with the kelvarn "
        "program, whose tables hold 8 digits: the file then holds those, and "
        "says so in its attribute 'precision').",
    )
    run.add_argument("definition", metavar="GRID.toml", help="TOML file of the grid")
    run.add_argument("-o", "--output", metavar="OUT.h5", required=True, help="HDF5 file of results")
    engine = run.add_mutually_exclusive_group()
    engine.add_argument(
        "--workers",
        type=_positive,
        metavar="N",
        help="local worker processes (default: one a core)",
    )
    engine.add_argument(
        "--dask", metavar="ADDRESS", help="the scheduler of a Dask cluster, e.g. tcp://host:8786"
    )
    run.add_argument(
        "--threads",
        action="store_true",
        help="the local workers are threads of this process, not processes",
    )
    run.add_argument(
        "--engine",
        choices=ENGINES,
        help="how a point is computed: in-process by the compiled library "
        "(default when installed) or by the kelvarn program",
    )
    run.add_argument(
        "--retry-failed",
        action="store_true",
        help="compute again the points recorded as refused or failed",
    )
    run.set_defaults(handler=_grid_command, parser=run)

    summary = commands.add_parser(
        "grid-summary",
        help="counts, failures and ranges of a grid file",
        description="Prints what the grid file OUT.h5 (written by 'grid') holds: how many "
        "points are done, refused or failed, or not computed yet; the refusals "
        "and failures grouped by their message; and the minimum, median and "
        "maximum of each varied parameter and of each derived quantity (z_star, "
        "r_star, theta_star, ..., with their units) over the points done.  Exits "
        "with status 1 when points of the file fail their checksums.",
        epilog="example: python3 -m kelvarn grid-summary product.h5",
    )
    summary.add_argument("file", metavar="OUT.h5", help="HDF5 file of a grid")
    summary.set_defaults(handler=_summary_command)

    plot = commands.add_parser(
        "grid-plot",
        help="x_e(z) of all points and a derived quantity against a varied parameter",
        description="Draws the grid file OUT.h5 (written by 'grid'): on the left x_e(z) of "
        "every point done, coloured by one varied parameter; on the right a "
        "derived quantity (z_star by default) against a varied parameter, "
        "coloured the same way.  When the grid varies two parameters or more, "
        "the colour shows the first and the horizontal axis the second, so that "
        "the right panel shows both.",
        epilog="example: python3 -m kelvarn grid-plot product.h5 --derived r_star",
    )
    plot.add_argument("file", metavar="OUT.h5", help="HDF5 file of a grid")
    plot.add_argument(
        "-o",
        "--output",
        default="grid.png",
        metavar="FILE",
        help="picture to write; PNG, PDF or SVG after its extension (default: grid.png)",
    )
    plot.add_argument(
        "--color",
        metavar="NAME",
        help="parameter that colours the curves and the points (default: the first varied)",
    )
    plot.add_argument(
        "--derived",
        metavar="NAME",
        default="z_star",
        help="derived quantity of the right panel: %s (default: z_star)" % ", ".join(DERIVED),
    )
    plot.add_argument(
        "--against",
        metavar="NAME",
        help="parameter of its horizontal axis (default: the first varied "
        "parameter that does not colour, else the colouring one)",
    )
    plot.set_defaults(handler=_plot_command)


def _positive(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError("%r is not a whole number >= 1" % text)
    return value


def _grid_command(args):
    executor = client = None
    if args.threads and args.dask:
        args.parser.error("--threads are local workers: not with --dask")
    try:
        if args.threads:
            executor = "threads"
        elif args.dask:
            from distributed import Client

            executor = client = Client(args.dask)
        elif args.workers is None and _under_mpi_futures():
            from mpi4py.futures import MPIPoolExecutor

            executor = MPIPoolExecutor()
        previous = signal.signal(signal.SIGTERM, _interrupt)
        try:
            result = grid(
                args.definition,
                args.output,
                executor,
                workers=args.workers,
                retry_failed=args.retry_failed,
                engine=args.engine,
            )
        finally:
            signal.signal(signal.SIGTERM, previous)
    except KeyboardInterrupt:
        print(
            "kelvarn grid: interrupted; the points recorded in %s are kept: run the same "
            "command again to compute the rest" % args.output,
            file=sys.stderr,
        )
        return EXIT_INTERRUPTED
    except GridIncomplete as incomplete:
        print("kelvarn grid: %s" % incomplete, file=sys.stderr)
        print(_counts(incomplete.result))
        return 1
    except (GridError, OSError, ImportError) as failure:
        print("kelvarn grid: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if executor is not None and client is None and not isinstance(executor, str):
            executor.shutdown()
        if client is not None:
            client.close()
    print(_counts(result))
    return 0


def _interrupt(*_):
    """SIGTERM (a batch system ending the job) stops the grid as Ctrl-C does."""
    raise KeyboardInterrupt


def _under_mpi_futures():
    """Whether this is rank 0 of `python3 -m mpi4py.futures` with worker ranks."""
    if "mpi4py.futures" not in sys.modules:
        return False
    from mpi4py import MPI

    return MPI.COMM_WORLD.Get_size() > 1


def _counts(result):
    done = int(np.count_nonzero(result.status == DONE))
    failed = int(np.count_nonzero(result.status == FAILED))
    text = "%s: %d points, %d done, %d refused or failed" % (result.path, result.size, done, failed)
    missing = result.size - done - failed
    return text + (", %d not computed" % missing if missing else "")


def _summary_command(args):
    from ._file import GridResult

    try:
        result = GridResult(args.file, verify=False)
        text = summary_text(result)
        damaged = result.damaged()
    except GridError as failure:
        print("kelvarn: %s" % failure, file=sys.stderr)
        return 1
    print(text)
    status = _report_damage(result, damaged)
    try:
        result.check_shared()
    except GridError as failure:
        print("kelvarn: %s" % failure, file=sys.stderr)
        return 1
    return status


def _report_damage(result, damaged):
    """Tells of the points of `result` that fail their checksums and of a
    journal left beside it; the exit status: 1 when there are such points."""
    from ._file import damage_text

    if result.unfinished:
        print(
            "kelvarn: %s was left by a grid that did not stop (or is still running): "
            "running the same grid again mends it from its journal" % result.path,
            file=sys.stderr,
        )
    if damaged.size:
        print("kelvarn: %s" % damage_text(result.path, damaged.tolist()), file=sys.stderr)
        return 1
    return 0


def summary_text(result):
    """Counts, failures by message, and the ranges of the varied parameters
    and of the derived quantities over the points that are done."""
    lines = [_counts(result), "made %s by kelvarn %s" % (result.date, result.kelvarn_version)]
    failures = result.failures()
    if failures:
        lines += ["", "refused or failed:"]
        lines += [
            "  %6d  %s" % (count, message.replace("\n", " / ") or "(no message)")
            for message, count in failures.most_common()
        ]
    done = result.done
    noted = np.flatnonzero(done & (result.message != ""))
    if noted.size:
        lines += [
            "",
            "%d point%s done with a message of the program, as point %d: %s"
            % (
                noted.size,
                "s" if noted.size > 1 else "",
                noted[0],
                result.message[noted[0]].replace("\n", " / "),
            ),
        ]
    rows = [(name, result.params[name], "") for name in result.varied]
    rows += [
        (name, values[done], DERIVED[name].unit if name in DERIVED else "")
        for name, values in result.derived.items()
    ]
    if rows:
        lines += ["", "%-14s %14s %14s %14s  %s" % ("", "min", "median", "max", "unit")]
        for name, values, unit in rows:
            finite = values[np.isfinite(values)]
            if finite.size:
                lines.append(
                    "%-14s %14.8g %14.8g %14.8g  %s"
                    % (name, finite.min(), np.median(finite), finite.max(), unit)
                )
            else:
                lines.append("%-14s %14s" % (name, "none"))
            if finite.size < values.size:
                lines[-1] += "   (%d not finite)" % (values.size - finite.size)
            lines[-1] = lines[-1].rstrip()
    return "\n".join(lines)


def _plot_command(args):
    from ._file import GridResult

    try:
        result = GridResult.load(args.file)
        if _report_damage(result, result.damaged()):
            return 1
        result.check_shared()
        result.plot(args.output, color=args.color, derived=args.derived, against=args.against)
    except (GridError, ValueError, KeyError, OSError) as failure:
        print("kelvarn: %s" % failure, file=sys.stderr)
        return 1
    print("wrote %s" % args.output)
    return 0
