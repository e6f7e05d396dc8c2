"""What kelvarn.run and the grid runner cost on top of the computation, and
what a grid holds in memory.

    . python/.venv/bin/activate
    python3 bench/grid_overhead.py inprocess [--points 40] [--repeat 5]
    python3 bench/grid_overhead.py overhead [--points 200] [--workers 2] [--repeat 3]
    python3 bench/grid_overhead.py memory [--points 1000 10000]
    python3 bench/grid_overhead.py instructions [--points 10]
    python3 bench/grid_overhead.py grid-instructions [--points 12] [--fewer 4]

inprocess: the three ratios of the compiled library, each measured in one
run on the Planck 2018 set of the example (step 1e-3, z_end = 200):
  (a) kelvarn.run (engine="library") over kelvarn._core.run alone, CPU
      time, the two alternated call by call (target <= 1.15);
  (b) histories per second of kelvarn.run on 2 threads over 1 thread, wall
      time, with the histories of both compared bit for bit (target >= 1.8;
      needs 2 idle cores);
  (c) the CPU time of a grid of `points` points (omega_b from 0.045 to
      0.055, z_end = 200), threads of this process and then a pool of processes, per
      point, over a bare loop of kelvarn._core.run on the same points, each
      from start to the file closed (target <= 1.1); then the command line,
      python3 -m kelvarn grid on 2 local processes, from the interpreter's
      start to its exit (target <= 1.15: its start-up, some 0.25 s of CPU,
      is paid once a grid, so the ratio falls with the points); and, for
      comparison, a loop of kelvarn.run with the derived quantities, what a
      user would write instead of a grid.  The histories are those of the
      grid's points (the accurate setting, z_end = 200), the same on every
      side.
Medians of `repeat` rounds.

overhead, with the program (engine="program"): the bare program run once
for each of the points, one after the other, each in a directory prepared
beforehand (no Python on the way); then kelvarn.run on each point, one
after the other (the loop a user would otherwise write); then kelvarn.grid
of the same points on `workers` local processes, from start to the file
closed (pool start-up included).  Prints
the medians of `repeat` rounds, wall and CPU time (of this process and all
it started), the points per second, and the ratios of the grid to each
loop shared among the workers, and the share of the grid's CPU time taken
by the coordinating process (pool, recording, file).

memory: a grid of each size with a coarse step (D_ln_1_plus_z = 1e-2, z_end
= 200), each in a fresh process on 2 workers; prints the peak resident size
of the coordinating process and the peak of its Python allocations
(tracemalloc): flat in the number of points, since results stream into the
file and nothing holds all points.

instructions: valgrind's callgrind counts (the same on every run, whatever
else the machine does) of one run of the program, and of the Python work
of a point on either side: the worker (what it does around the program:
parameter files, the run's directory, reading the tables back, the derived
quantities) and the coordinating process (recording the point into the file
and flushing it).
Each Python figure is the difference of `points` points and none, divided
by `points`.

grid-instructions: valgrind's callgrind counts of what a point of a grid
costs, in-process (the library's doubles, the accurate setting, z_end =
200): a bare loop of kelvarn._core.run, kelvarn.grid on 2 threads, on 2
processes (their instructions summed), and python3 -m kelvarn grid on 2
processes.  Each figure is the difference between `points` points and
`--fewer` points, divided by the difference, so that what a grid pays once
(the interpreter and its imports, the pool, the file) stays out; that is
given apart, as the count of the smaller grid beyond its points, for the
bare loop and the threads (a forked worker's count starts with what its
parent ran before the fork).  The same on every run, whatever else the machine does: the ratios the CPU
times of inprocess measure on a busy machine only roughly.

overhead and memory measure wall time: run them on an otherwise idle machine.
"""

import argparse
import concurrent.futures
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
from kelvarn.grid import GridDefinition
from kelvarn.options import option_values, split_options
from kelvarn.parameters import parameter_values, write_parameter_files


def points_of(count, **fixed):
    """`count` points: omega_b evenly from 0.045 to 0.055 (z_end = 200 unless
    `fixed` says otherwise)."""
    fixed.setdefault("z_end", 200)
    return [dict(fixed, omega_b=float(value)) for value in np.linspace(0.045, 0.055, count)]


def core_parameters(points):
    """What kelvarn._core.run computes for each point of a grid of `points`:
    the values a worker hands it (the grid's setting, its options included)."""
    definition = GridDefinition.from_points(points)
    values = []
    for index in range(definition.size):
        params, options = split_options(definition.point(index))
        values.append(dict(parameter_values(params), **option_values(options)))
    return values


def cpu_seconds():
    """(CPU time (user + system) of this process and of its children that
    have ended: the program runs, the worker processes of a pool and the
    programs they ran; CPU time of this process alone)."""
    own, children = (
        resource.getrusage(who) for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)
    )
    return (
        own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime,
        own.ru_utime + own.ru_stime,
    )


def timed(work):
    """(wall time, CPU time, CPU time of this process alone) of work()."""
    wall, (cpu, own) = time.perf_counter(), cpu_seconds()
    work()
    after, own_after = cpu_seconds()
    return time.perf_counter() - wall, after - cpu, own_after - own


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


def run_loop(points):
    """kelvarn.run on each point in turn: the loop a user would write."""
    return timed(lambda: [kelvarn.run(engine="program", **point) for point in points])


def grid(points, workers):
    """kelvarn.grid on the points, into a new file."""
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        return timed(
            lambda: kelvarn.grid(
                points,
                os.path.join(top, "grid.h5"),
                workers=workers,
                progress=False,
                engine="program",
            )
        )


def process_cpu():
    """CPU time of this process, all its threads, and of its children that
    have ended (the processes of a pool, once shut down)."""
    return sum(cpu_seconds()[:1])


def inprocess(args):
    core = kelvarn._runner.load_library()
    points = points_of(args.points)
    values = core_parameters(points)
    planck, first = values[len(values) // 2], points[len(points) // 2]
    kelvarn.run(engine="library", **first)  # imports and first-call costs out of the way

    # (a) kelvarn.run over _core.run, alternated so that both see the same machine
    rounds = {"core": [], "run": []}
    for _ in range(args.repeat):
        for _ in range(args.points):
            start = time.process_time()
            core.run(planck)
            middle = time.process_time()
            kelvarn.run(engine="library", **first)
            rounds["core"].append(middle - start)
            rounds["run"].append(time.process_time() - middle)
    core_cpu, run_cpu = (statistics.median(rounds[name]) for name in ("core", "run"))

    # (b) kelvarn.run on 1 and on 2 threads
    def on_threads(count):
        with concurrent.futures.ThreadPoolExecutor(count) as threads:
            start = time.perf_counter()
            histories = list(
                threads.map(lambda point: kelvarn.run(engine="library", **point), points)
            )
            return time.perf_counter() - start, histories

    walls = {1: [], 2: []}
    identical = True
    for _ in range(args.repeat):
        for count in (1, 2):
            wall, histories = on_threads(count)
            walls[count].append(wall)
            if count == 1:
                reference = histories
            else:
                identical &= all(
                    np.array_equal(one.x_e, other.x_e) and np.array_equal(one.T_m, other.T_m)
                    for one, other in zip(reference, histories)
                )
    one, two = (statistics.median(walls[count]) for count in (1, 2))

    # (c) a grid over a bare loop of _core.run on the same histories, CPU
    measured = {"bare": [], "user": [], "threads": [], "processes": [], "cli": []}
    for _ in range(args.repeat):
        start = process_cpu()
        for point in values:
            core.run(point)
        measured["bare"].append(process_cpu() - start)
        start = process_cpu()
        for point in points:
            kelvarn.run(engine="library", **point).derived()
        measured["user"].append(process_cpu() - start)
        for executor in ("threads", "processes"):
            with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
                start = process_cpu()
                kelvarn.grid(
                    points,
                    os.path.join(top, "grid.h5"),
                    executor,
                    workers=2,
                    progress=False,
                    engine="library",
                )
                measured[executor].append(process_cpu() - start)
        with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
            definition = os.path.join(top, "grid.toml")
            with open(definition, "w") as f:
                f.write(
                    "[fixed]\nz_end = 200\n[vary]\nomega_b = { min = 0.045, max = 0.055, "
                    "n = %d }\n" % len(points)
                )
            start = process_cpu()
            subprocess.run(
                [
                    sys.executable,
                    "-m",
                    "kelvarn",
                    "grid",
                    definition,
                    "-o",
                    os.path.join(top, "grid.h5"),
                    "--workers",
                    "2",
                ],
                check=True,
                stdout=subprocess.DEVNULL,
            )
            measured["cli"].append(process_cpu() - start)
    bare, user, threads, processes, cli = (
        statistics.median(measured[name])
        for name in ("bare", "user", "threads", "processes", "cli")
    )

    print(
        "kelvarn %s in-process, examples/planck2018 in the accurate setting (step 1e-3, "
        "z_end = 200), medians of %d" % (kelvarn.__version__, args.repeat)
    )
    print("(a) kelvarn._core.run alone          %8.2f ms CPU" % (1e3 * core_cpu))
    print(
        "    kelvarn.run                       %8.2f ms CPU   ratio %.3f  (target <= 1.15)"
        % (1e3 * run_cpu, run_cpu / core_cpu)
    )
    print(
        "(b) %d histories on 1 thread          %8.2f s  (%.1f /s)"
        % (len(points), one, len(points) / one)
    )
    print(
        "    on 2 threads                      %8.2f s  (%.1f /s)   ratio %.3f  (target >= 1.8)"
        "; identical: %s" % (two, len(points) / two, one / two, identical)
    )
    print("(c) bare loop of kelvarn._core.run    %8.2f ms CPU a point" % (1e3 * bare / len(points)))
    print(
        "    grid on 2 threads                 %8.2f ms CPU a point   ratio %.3f  (target <= 1.1)"
        % (1e3 * threads / len(points), threads / bare)
    )
    print(
        "    grid on 2 processes               %8.2f ms CPU a point   ratio %.3f"
        % (1e3 * processes / len(points), processes / bare)
    )
    print(
        "    python3 -m kelvarn grid, 2 workers %8.2f ms CPU a point   ratio %.3f  (target <= 1.15;"
        " start-up included)" % (1e3 * cli / len(points), cli / bare)
    )
    print(
        "    for comparison, a loop of kelvarn.run(...).derived()   %8.2f ms CPU a point   "
        "ratio %.3f" % (1e3 * user / len(points), user / bare)
    )


def overhead(args):
    points = points_of(args.points)
    binary = kelvarn.find_binary()
    measured = {"bare": [], "run": [], "grid": []}
    for _ in range(args.repeat):
        measured["bare"].append(bare(points, binary))
        measured["run"].append(run_loop(points))
        measured["grid"].append(grid(points, args.workers))
    (bare_wall, bare_cpu, _), (run_wall, run_cpu, _), (grid_wall, grid_cpu, coordinator) = (
        [statistics.median(column) for column in zip(*measured[name])]
        for name in ("bare", "run", "grid")
    )
    print(
        "%d points of examples/planck2018 (step 1e-3, z_end = 200), %d workers, "
        "medians of %d" % (args.points, args.workers, args.repeat)
    )
    print("                                        wall time   CPU time")
    print(
        "  bare program, one after the other     %7.2f s   %7.2f s   (%.1f ms a run)"
        % (bare_wall, bare_cpu, 1e3 * bare_wall / args.points)
    )
    print(
        "  kelvarn.run, one after the other      %7.2f s   %7.2f s   (%.1f ms a run)"
        % (run_wall, run_cpu, 1e3 * run_wall / args.points)
    )
    print(
        "  kelvarn.grid on %d workers             %7.2f s   %7.2f s   (%.1f points/s)"
        % (args.workers, grid_wall, grid_cpu, args.points / grid_wall)
    )
    print("    of which the coordinating process               %7.2f s" % coordinator)
    print(
        "  grid / (bare / workers)               %7.3f      CPU %5.3f"
        % (grid_wall / (bare_wall / args.workers), grid_cpu / bare_cpu)
    )
    print(
        "  grid / (kelvarn.run / workers)        %7.3f      CPU %5.3f"
        % (grid_wall / (run_wall / args.workers), grid_cpu / run_cpu)
    )


def memory(args):
    print("%8s  %12s  %16s" % ("points", "peak RSS", "peak tracemalloc"))
    for count in args.points:
        measured = subprocess.run(
            [sys.executable, __file__, "memory-child", str(count)],
            check=True,
            stdout=subprocess.PIPE,
            universal_newlines=True,
        )
        rss_kib, traced = measured.stdout.split()
        print("%8d  %9.1f MiB  %12.1f MiB" % (count, int(rss_kib) / 1024, int(traced) / 2**20))


def memory_child(count):
    points = points_of(count, z_end=200, D_ln_1_plus_z=1e-2)
    tracemalloc.start()
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        kelvarn.grid(points, os.path.join(top, "grid.h5"), workers=2, progress=False)
    _, peak = tracemalloc.get_traced_memory()
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, peak)


def instructions(args):
    binary = kelvarn.find_binary()
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        write_parameter_files(top, parameter_values({}))
        program = callgrind([binary], top)
        results = os.path.join(top, "results.pickle")
        subprocess.run(
            [sys.executable, __file__, "worker-child", str(args.points), results], check=True
        )
        python = {
            child: [
                callgrind([sys.executable, __file__, child, str(count), results], top)
                for count in (args.points, 0)
            ]
            for child in ("worker-child", "record-child")
        }
    worker, coordinator = (
        (python[child][0] - python[child][1]) / args.points
        for child in ("worker-child", "record-child")
    )
    print("instructions a point (examples/planck2018, step 1e-3, z_end = 200)")
    print("  the program, one run                %8.1f M" % (program / 1e6))
    print(
        "  worker: around the program          %8.1f M  (%.0f %% of the program)"
        % (worker / 1e6, 100 * worker / program)
    )
    print(
        "  coordinator: recording the point    %8.1f M  (%.0f %% of the program)"
        % (coordinator / 1e6, 100 * coordinator / program)
    )


def callgrind(command, directory):
    """Instructions that `command` executes in `directory` (its own process
    only: the program that a worker starts is counted apart)."""
    profile = os.path.join(directory, "callgrind.out")
    subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile] + command,
        cwd=directory,
        check=True,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    with open(profile) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("summary:"))


GRID_SIDES = ("bare", "threads", "processes", "cli")


def grid_instructions(args):
    print(
        "instructions a point of a grid in-process (examples/planck2018 in the accurate "
        "setting, step 1e-3, z_end = 200; %d points against %d)" % (args.points, args.fewer)
    )
    counted = {}
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        for side in GRID_SIDES:
            counted[side] = [
                callgrind_all(
                    [sys.executable, __file__, "grid-child", side, str(count)],
                    top,
                    "%s-%d" % (side, count),
                )
                for count in (args.points, args.fewer)
            ]
    bare = (counted["bare"][0] - counted["bare"][1]) / (args.points - args.fewer)
    for side in GRID_SIDES:
        many, few = counted[side]
        point = (many - few) / (args.points - args.fewer)
        # a forked worker's count starts with what its parent ran before the
        # fork: what a grid of processes pays once is not told by these counts
        once = (
            "once a grid %7.1f M" % ((few - args.fewer * point) / 1e6)
            if side in ("bare", "threads")
            else ""
        )
        print(
            "  %-38s %7.1f M a point   ratio %.3f   %s"
            % (
                {
                    "bare": "bare loop of kelvarn._core.run",
                    "threads": "kelvarn.grid, 2 threads",
                    "processes": "kelvarn.grid, 2 processes",
                    "cli": "python3 -m kelvarn grid, 2 processes",
                }[side],
                point / 1e6,
                point / bare,
                once,
            )
        )


def callgrind_all(command, directory, name):
    """Instructions that `command` and every process it starts execute."""
    profiles = os.path.join(directory, name)
    os.mkdir(profiles)
    subprocess.run(
        [
            "valgrind",
            "--tool=callgrind",
            "--trace-children=yes",
            "--callgrind-out-file=" + os.path.join(profiles, "callgrind.%p"),
        ]
        + command,
        cwd=directory,
        check=True,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    total = 0
    for profile in os.listdir(profiles):
        with open(os.path.join(profiles, profile)) as f:
            total += next((int(line.split()[1]) for line in f if line.startswith("summary:")), 0)
    return total


def grid_child(side, count):
    """One side of grid-instructions: `count` points computed."""
    points = points_of(count)
    if side == "bare":
        core = kelvarn._runner.load_library()
        for values in core_parameters(points):
            core.run(values)
        return
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        if side == "cli":
            definition = os.path.join(top, "grid.toml")
            with open(definition, "w") as f:
                f.write(
                    "[fixed]\nz_end = 200\n[vary]\nomega_b = [%s]\n"
                    % ", ".join(repr(point["omega_b"]) for point in points)
                )
            subprocess.run(
                [
                    sys.executable,
                    "-m",
                    "kelvarn",
                    "grid",
                    definition,
                    "-o",
                    os.path.join(top, "grid.h5"),
                    "--workers",
                    "2",
                ],
                check=True,
                stdout=subprocess.DEVNULL,
            )
        else:
            kelvarn.grid(points, os.path.join(top, "grid.h5"), side, workers=2, progress=False)


def worker_child(count, results):
    """Computes `count` points as a worker does; keeps their results."""
    from kelvarn.grid._worker import compute_point
    import pickle

    done = [compute_point(point, False) for point in points_of(count)]
    if count:
        with open(results, "wb") as f:
            pickle.dump(done, f)


def record_child(count, results):
    """Records `count` of the kept results into a new grid file."""
    import pickle
    from kelvarn.grid._file import GridFile
    from kelvarn.grid import GridDefinition

    with open(results, "rb") as f:
        done = pickle.load(f)
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as top:
        gridfile = GridFile.open(
            os.path.join(top, "grid.h5"), GridDefinition.from_points(points_of(len(done)))
        )
        gridfile.record(0, done[0])  # the first point lays out the results
        for index in range(1, count + 1):
            gridfile.record(index % len(done), done[index % len(done)])
        gridfile.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    library_costs = commands.add_parser("inprocess")
    library_costs.add_argument("--points", type=int, default=40)
    library_costs.add_argument("--repeat", type=int, default=5)
    cost = commands.add_parser("overhead")
    cost.add_argument("--points", type=int, default=200)
    cost.add_argument("--workers", type=int, default=2)
    cost.add_argument("--repeat", type=int, default=3)
    held = commands.add_parser("memory")
    held.add_argument("--points", type=int, nargs="+", default=[1000, 10000])
    counted = commands.add_parser("instructions")
    counted.add_argument("--points", type=int, default=10)
    per_point = commands.add_parser("grid-instructions")
    per_point.add_argument("--points", type=int, default=12)
    per_point.add_argument("--fewer", type=int, default=4)
    side = commands.add_parser("grid-child")
    side.add_argument("side", choices=GRID_SIDES)
    side.add_argument("count", type=int)
    for name in ("memory-child", "worker-child", "record-child"):
        child = commands.add_parser(name)
        child.add_argument("count", type=int)
        child.add_argument("results", nargs="?")
    args = parser.parse_args()
    if args.command == "inprocess":
        inprocess(args)
    elif args.command == "overhead":
        overhead(args)
    elif args.command == "memory":
        memory(args)
    elif args.command == "instructions":
        instructions(args)
    elif args.command == "grid-instructions":
        grid_instructions(args)
    elif args.command == "grid-child":
        grid_child(args.side, args.count)
    elif args.command == "memory-child":
        memory_child(args.count)
    elif args.command == "worker-child":
        worker_child(args.count, args.results)
    else:
        record_child(args.count, args.results)


if __name__ == "__main__":
    main()
