"""Command line: python3 -m kelvarn summary DIR | plot DIR [-o history.png]"""

import argparse
import sys
import warnings

from .grid_cli import add_commands as add_grid_commands
from .history import History


def summary_table(history):
    """The derived quantities as aligned lines: name, value, definition."""
    rows = [("quantity", "value", "definition")]
    for name, value in history.derived().items():
        definition = getattr(History, name).__doc__.splitlines()[0].rstrip(".")
        rows.append((name, "%.6g" % value, definition))
    widths = [max(len(row[i]) for row in rows) for i in range(2)]
    return "\n".join("%-*s  %*s  %s" % (widths[0], row[0], widths[1], row[1], row[2])
                     for row in rows)


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m kelvarn",
        description="Derived quantities and a picture of the tables that "
                    "kelvarn wrote into a directory.")
    commands = parser.add_subparsers(dest="command", required=True)
    summary = commands.add_parser("summary", help="print z_star, z_rec, z_half, x_e_freeze")
    summary.add_argument("directory")
    plot = commands.add_parser("plot", help="write a PNG of the history")
    plot.add_argument("directory")
    plot.add_argument("-o", "--output", default="history.png",
                      help="PNG to write (default: history.png)")
    add_grid_commands(commands)
    args = parser.parse_args(argv)
    if hasattr(args, "handler"):
        return args.handler(args)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("always")
            warnings.showwarning = _show_warning
            history = History.load(args.directory)
    except (OSError, ValueError) as failure:
        print("kelvarn: %s" % failure, file=sys.stderr)
        return 1
    if args.command == "summary":
        print("%s: %d redshifts from %.6g down to %.6g\n"
              % (args.directory, history.z.size, history.z.max(), history.z.min()))
        print(summary_table(history))
    else:
        history.plot(args.output)
        print("wrote %s" % args.output)
    return 0


def _show_warning(message, *_):
    print("kelvarn: warning: %s" % message, file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
