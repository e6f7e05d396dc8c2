"""What the grid runner costs on top of the program, and what it holds in memory.

    . python/.venv/bin/activate
    python3 bench/grid_overhead.py overhead [--points 200] [--workers 2] [--repeat 3]
    python3 bench/grid_overhead.py memory [--points 1000 10000]

overhead: the bare program run once for each of the points, one after the
other, each in a directory prepared beforehand (no Python on the way), then
kelvarn.grid of the same points on `workers` local processes, from start to
the file closed (pool start-up included).  Prints the medians of `repeat`
alternating measurements, the ratio grid / (bare / workers) and the points
per second.

memory: a grid of each size with a coarse step (D_ln_1_plus_z = 1e-2, z_end
= 200), each in a fresh process on 2 workers; prints the peak resident size
of the coordinating process and the peak of its Python allocations
(tracemalloc): flat in the number of points, since results stream into the
file and nothing holds all points.

Run it on an otherwise idle machine: it measures wall time.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import tracemalloc

import numpy as np

import kelvarn
from kelvarn.parameters import parameter_values, write_parameter_files


def points_of(count, **fixed):
    """`count` points: omega_b evenly from 0.045 to 0.055."""
    return [dict(fixed, omega_b=float(value)) for value in np.linspace(0.045, 0.055, count)]


def cpu_seconds():
    """CPU time (user + system) of this process and of its children that
    have ended: the program runs, the worker processes of a pool and the
    programs they ran."""
    own, children = (resource.getrusage(who) for who in (resource.RUSAGE_SELF,
                                                        resource.RUSAGE_CHILDREN))
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def timed(work):
    """(wall time, CPU time) of work()."""
    wall, cpu = time.perf_counter(), cpu_seconds()
    work()
    return time.perf_counter() - wall, cpu_seconds() - cpu


def bare(points, binary):
    """Runs the program on each point in turn, in directories made first."""
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        directories = []
        for i, point in enumerate(points):
            directory = os.path.join(top, str(i))
            os.mkdir(directory)
            write_parameter_files(directory, parameter_values(point))
            directories.append(directory)
        def run_each():
            for directory in directories:
                subprocess.run([binary], cwd=directory, check=True, stdout=subprocess.DEVNULL)
        return timed(run_each)


def grid(points, workers):
    """kelvarn.grid on the points, into a new file."""
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        return timed(lambda: kelvarn.grid(points, os.path.join(top, "grid.h5"),
                                          workers=workers, progress=False))


def overhead(args):
    points = points_of(args.points)
    binary = kelvarn.find_binary()
    bare_runs, grid_runs = [], []
    for _ in range(args.repeat):
        bare_runs.append(bare(points, binary))
        grid_runs.append(grid(points, args.workers))
    (bare_wall, bare_cpu), (grid_wall, grid_cpu) = (
        [statistics.median(column) for column in zip(*runs)] for runs in (bare_runs, grid_runs))
    share = bare_wall / args.workers
    print("%d points of examples/planck2018 (step 1e-3, z_end = 200), %d workers, "
          "medians of %d" % (args.points, args.workers, args.repeat))
    print("                                     wall time    CPU time")
    print("  bare program, one after the other  %7.2f s   %7.2f s   (%.1f ms a run)"
          % (bare_wall, bare_cpu, 1e3 * bare_wall / args.points))
    print("  the same / %d workers               %7.2f s" % (args.workers, share))
    print("  kelvarn.grid                       %7.2f s   %7.2f s   (%.1f points/s)"
          % (grid_wall, grid_cpu, args.points / grid_wall))
    print("  ratio grid / (bare / workers)      %7.3f" % (grid_wall / share))
    print("  ratio of CPU time, grid / bare     %7.3f" % (grid_cpu / bare_cpu))


def memory(args):
    print("%8s  %12s  %16s  %10s" % ("points", "peak RSS", "peak tracemalloc", "points/s"))
    for count in args.points:
        measured = subprocess.run([sys.executable, __file__, "memory-child", str(count)],
                                  check=True, stdout=subprocess.PIPE, universal_newlines=True)
        rss_kib, traced, rate = measured.stdout.split()
        print("%8d  %9.1f MiB  %12.1f MiB  %10.1f"
              % (count, int(rss_kib) / 1024, int(traced) / 2 ** 20, float(rate)))


def memory_child(count):
    points = points_of(count, z_end=200, D_ln_1_plus_z=1e-2)
    tracemalloc.start()
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        start = time.perf_counter()
        kelvarn.grid(points, os.path.join(top, "grid.h5"), workers=2, progress=False)
        rate = count / (time.perf_counter() - start)
    _, peak = tracemalloc.get_traced_memory()
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, peak, rate)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    cost = commands.add_parser("overhead")
    cost.add_argument("--points", type=int, default=200)
    cost.add_argument("--workers", type=int, default=2)
    cost.add_argument("--repeat", type=int, default=3)
    held = commands.add_parser("memory")
    held.add_argument("--points", type=int, nargs="+", default=[1000, 10000])
    child = commands.add_parser("memory-child")
    child.add_argument("count", type=int)
    args = parser.parse_args()
    if args.command == "overhead":
        overhead(args)
    elif args.command == "memory":
        memory(args)
    else:
        memory_child(args.count)


if __name__ == "__main__":
    main()
