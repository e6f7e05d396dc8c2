"""Grids of kelvarn runs on any engine of concurrent.futures, into one HDF5 file.

    import kelvarn
    result = kelvarn.grid("grid.toml", "grid.h5")                 # local processes
    result = kelvarn.grid(definition, "grid.h5", executor=dask_client)  # a Dask cluster
    result = kelvarn.grid([{"H0": 65}, {"H0": 70}], "two.h5", executor="threads")

The points are computed by workers (local processes, threads of this
process, Dask workers or MPI ranks), each calling the compiled library in
its own process: no directory, no file, no text (or, with engine="program",
running the program in a private temporary directory).  A point holds
the library's doubles, or with the program the 8 digits of its tables, as
the file's `precision` says (a file keeps the one it was made with), and
a file is the same whatever executor computed it.  Each task computes a
batch of points.  The coordinating process alone writes the
file, a point at a time as points finish.  Running the same grid again on
the same file computes only the points that are missing.
"""

from __future__ import annotations

import concurrent.futures
import contextlib
import copy
import itertools
import math
import os
import signal
import sys
import threading
import time
from collections import Counter, deque
from collections.abc import Mapping
from typing import Any, Iterable

import numpy as np

from ._file import DOUBLE, PENDING, TABLES, GridFile, GridFileError, GridResult
from ._definition import GridError, GridDefinition
from ._worker import FAILED, WorkerSetupError, compute_point, compute_points, prepare_local_worker
from .._runner import choose_engine

# A point whose worker process died with it alone in flight, this many
# times, is given up (left not computed), so that a point that kills its
# worker cannot stall the grid.
ATTEMPTS_ALONE = 2
WINDOW_PER_WORKER = 2  # tasks in flight per worker: one running, one ready
WINDOW_UNKNOWN = 64  # tasks in flight on an engine of unknown size
# Points a task computes at most: what a task costs on top of its points
# (sending it and its results, its future, a Dask or MPI round trip) is
# shared by them.  Fewer when the grid has few points left, so that every
# worker gets some (BATCHES_PER_WORKER tasks each at least).
BATCH = 8
BATCHES_PER_WORKER = 4
# The executors of one machine a grid makes itself, by name.
LOCAL_EXECUTORS = ("processes", "threads")


class GridIncomplete(GridError):
    """The grid stopped with points not computed; running it again computes
    them.

    Attributes
    ----------
    result : GridResult
        What was recorded.
    """

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result


def grid(
    points: GridDefinition
    | str
    | os.PathLike[str]
    | Mapping[str, Any]
    | Iterable[Mapping[str, float]],
    output: str | os.PathLike[str],
    executor: Any = None,
    *,
    workers: int | None = None,
    species: bool | None = None,
    retry_failed: bool = False,
    progress: bool = True,
    timeout: float | None = None,
    engine: str | None = None,
    accurate: bool = True,
) -> GridResult:
    """Computes every point of a grid that `output` does not hold yet.

    Parameters
    ----------
    points : GridDefinition, path, dict or list of dict
        A `GridDefinition`; the path of a TOML definition; a dict of the
        same form; or a list of points, each {name: number} with the same
        names (the keywords of :func:`kelvarn.run`, in their units).
    output : path
        The HDF5 file of results: made when missing, resumed when it holds
        this grid, refused when it holds another.
    executor : None, "processes", "threads", Executor or dask Client
        None or ``"processes"``: a pool of local processes (`workers` of
        them, default one a core).  ``"threads"``: `workers` threads of
        this process (the library computes with the interpreter free, so
        threads run points side by side; a point that crashed would end
        the grid, where a process pool replaces the worker).  A
        :class:`concurrent.futures.Executor` (e.g.
        ``mpi4py.futures.MPIPoolExecutor``), or a ``dask.distributed``
        Client, whose ``get_executor()`` is used.
    workers : int, optional
        Processes or threads of a local executor.
    species : bool, optional
        Store the five species too (default: as the definition says, else
        False).
    retry_failed : bool, default False
        Compute again the points recorded as refused or failed.
    progress : bool, default True
        A progress bar on a terminal, else a line per 10 %, on standard
        error; False for none.
    timeout : float, optional
        Seconds a point's run may take; a point that takes longer is
        stopped and recorded as failed.
    engine : {None, "library", "program"}
        How the workers compute a point (see :func:`kelvarn.run`): the
        library's doubles, or the program's 8-digit tables (a file keeps
        the precision it was made with: one of the program's is resumed
        by the library with its numbers rounded so, one of doubles is
        refused to the program).
    accurate : bool, default True
        For a list of points: the accurate setting (True, the default) or
        the standard model (False), as in :func:`kelvarn.run`; a definition
        says it with its own key ``accurate``.

    Returns
    -------
    GridResult
        The results in the file.

    Raises
    ------
    GridDefinitionError
        A bad definition (an `accurate` that is no bool included).
    GridFileError
        The file cannot be written, holds another grid, or holds the
        library's doubles and `engine` is "program".
    GridIncomplete
        Workers died and points remain: running the grid again computes
        them.
    GridError
        A worker could not run the library or the program.
    ValueError
        An engine or executor of another name.
    KeyboardInterrupt
        Passed on once the points in progress are recorded.

    Examples
    --------
    >>> import kelvarn
    >>> result = kelvarn.grid([{"H0": 66.0}, {"H0": 68.0}], "h0.h5", "threads",
    ...                       workers=2, progress=False)
    >>> result.status.tolist()
    [0, 0]
    """
    definition = _as_definition(points, species, accurate)
    computation = choose_engine(engine)
    if isinstance(executor, str) and executor not in LOCAL_EXECUTORS:
        raise ValueError(
            "executor must be an Executor, a Dask Client, None or one of %s, not %r"
            % (", ".join(map(repr, LOCAL_EXECUTORS)), executor)
        )
    with _Engine(executor, workers, computation) as engine:
        gridfile = GridFile.open(output, definition, DOUBLE if computation == "library" else TABLES)
        try:
            if computation == "program" and gridfile.precision == DOUBLE:
                raise GridFileError(
                    "%s holds the library's doubles, which the program's tables (8 digits) "
                    'cannot continue: resume it with engine="library" (--engine library), '
                    "or write to another file" % gridfile.path
                )
            engine.rounded = gridfile.precision != DOUBLE
            for repair in gridfile.repairs:
                print("kelvarn grid: %s" % repair, file=sys.stderr, flush=True)
            done, failed, _ = gridfile.counts()
            todo = gridfile.pending(retry_failed)
            recorded = done + (0 if retry_failed else failed)
            engine.batch = _batch_size(definition.size - recorded, engine.workers)
            with (
                _Progress(
                    definition.size, recorded, 0 if retry_failed else failed, progress
                ) as shown,
                _Interruptions() as interruptions,
            ):

                def record(index, result):
                    with interruptions.deferred():
                        gridfile.record(index, result)
                    shown.update(result["status"])

                given_up = _compute(
                    definition, engine, todo, record, shown.note, interruptions.deferred, timeout
                )
        except BaseException:
            with contextlib.suppress(GridFileError):
                gridfile.close()  # what went wrong first is what the user hears of
            raise
        gridfile.close()
    result = GridResult.load(output)
    if given_up:
        missing = int(np.count_nonzero(result.status == PENDING))
        raise GridIncomplete(
            "%d point%s not computed: %s; run the same grid again to compute %s"
            % (missing, "s" if missing > 1 else "", given_up, "them" if missing > 1 else "it"),
            result,
        )
    return result


def _as_definition(points, species, accurate=True):
    if isinstance(points, GridDefinition):
        definition = points
    elif isinstance(points, (str, os.PathLike)):
        definition = GridDefinition.read(points)
    elif isinstance(points, Mapping):
        definition = GridDefinition.from_dict(points)
    else:
        return GridDefinition.from_points(points, species=bool(species), accurate=accurate)
    if species is not None and bool(species) != definition.species:
        definition = copy.copy(definition)
        definition.species = bool(species)
    return definition


def _batch_size(points, workers):
    """Points a task computes: BATCH, or fewer when `points` left would not
    give every one of `workers` BATCHES_PER_WORKER tasks."""
    return max(1, min(BATCH, points // (BATCHES_PER_WORKER * max(workers, 1))))


def _compute(definition, engine, todo, record, note, deferred, timeout=None):
    """Submits the points of `todo` (an iterator of indices) to `engine`, a
    window of tasks of engine.batch points at a time, and passes each
    result to `record(index, result)` as it comes.  Returns None when every
    point was recorded, else why some were given up.  On an interruption,
    records the points in progress first (`note` tells the user).  Inside
    `deferred()` an interruption waits, so that a point submitted is always
    tracked."""
    pending = {}  # future -> (indices, generation of the engine, ran alone)
    suspects = deque()  # points in flight when a worker of our pool died
    deaths_alone = Counter()  # index -> times its worker died with it alone in flight
    given_up = None  # why points were given up
    stopped = False  # the engine broke and cannot be replaced

    def submit(indices, alone=False):
        with deferred():
            batch = [(index, definition.point(index)) for index in indices]
            try:
                future = engine.submit(
                    compute_points,
                    compute_point,
                    batch,
                    definition.species,
                    timeout,
                    engine.computation,
                    engine.rounded,
                )
            except concurrent.futures.BrokenExecutor as broken:
                # the pool broke since the last results: a future that failed the
                # same way takes the points through the same path
                future = concurrent.futures.Future()
                future.set_exception(broken)
            pending[future] = (indices, engine.generation, alone)

    def fill():
        # After a worker of our pool died, the points that were in flight
        # run one at a time: a death then points at its cause.
        if stopped:
            return
        if suspects:
            if not pending:
                submit([suspects.popleft()], alone=True)
            return
        while len(pending) < engine.window:
            indices = list(itertools.islice(todo, engine.batch))
            if not indices:
                break
            submit(indices)

    try:
        fill()
        while pending:
            finished, _ = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED
            )
            for future in finished:
                indices, generation, alone = pending[future]
                failure = _failure(future)
                if failure is None:
                    for index, result in future.result():
                        record(index, result)
                elif isinstance(failure, concurrent.futures.BrokenExecutor) and engine.renewable:
                    if generation == engine.generation:
                        engine.renew()
                    for index in indices:
                        deaths_alone[index] += alone
                        if deaths_alone[index] < ATTEMPTS_ALONE:
                            suspects.append(index)
                        else:
                            given_up = given_up or (
                                "its worker process died each of the %d "
                                "times it ran alone" % ATTEMPTS_ALONE
                            )
                elif isinstance(failure, concurrent.futures.BrokenExecutor):
                    stopped = True
                    given_up = given_up or "the executor broke (%s)" % _describe(failure)
                elif _worker_lost(failure):
                    given_up = given_up or "a worker was lost (%s)" % _describe(failure)
                elif isinstance(failure, WorkerSetupError):
                    raise GridError("a worker cannot compute: %s" % failure)
                else:
                    raise GridError(
                        "point %d: the worker failed with %s"
                        % (getattr(failure, "grid_point", indices[0]), _describe(failure))
                    ) from failure
                del pending[future]
            fill()
    except GridFileError:
        for future in pending:  # nothing more can be recorded
            future.cancel()
        raise
    except (KeyboardInterrupt, GridError):
        _finish_in_flight(pending, record, note)
        raise
    return given_up


def _failure(future):
    """The exception of a finished future, None if it has a result."""
    try:
        return future.exception()
    except concurrent.futures.CancelledError as cancelled:
        return cancelled


def _finish_in_flight(pending, record, note):
    """On an interruption: cancels the points not started, waits for those
    in progress and records them, so that no finished point is lost.  A
    second interruption stops the wait."""
    for future in pending:
        future.cancel()
    running = [future for future in pending if not future.cancelled()]
    if not running:
        return
    note(
        "stopping: waiting for the %d point%s in progress (interrupt again to drop them)"
        % (len(running), "s" if len(running) > 1 else "")
    )
    try:
        for future in concurrent.futures.as_completed(running):
            if _failure(future) is None:
                for index, result in future.result():
                    record(index, result)
    except KeyboardInterrupt:
        pass


def _worker_lost(failure):
    """Whether `failure` says that the worker of a point was lost rather
    than that the point failed: a cancelled task, or a Dask worker that
    died while running it (after Dask's own retries)."""
    return (
        isinstance(failure, concurrent.futures.CancelledError)
        or type(failure).__name__ == "KilledWorker"
    )


def _describe(failure):
    return "%s: %s" % (type(failure).__name__, failure) if str(failure) else type(failure).__name__


class _Interruptions:
    """Keeps Ctrl-C (and a SIGTERM that the caller turned into an exception)
    from cutting the recording of a point in two: inside `deferred()` such a
    signal is held and acted on when the point is written.  Signals whose
    handling is not Python's (SIGTERM by default ends the process at once)
    and grids run outside the main thread are left as they are."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM)

    def __enter__(self):
        self._handlers, self._held, self._recording = {}, None, False
        if threading.current_thread() is threading.main_thread():
            for number in self.SIGNALS:
                handler = signal.getsignal(number)
                if callable(handler):
                    self._handlers[number] = handler
                    signal.signal(number, self._arrived)
        return self

    def __exit__(self, *_):
        for number, handler in self._handlers.items():
            signal.signal(number, handler)

    def _arrived(self, number, frame):
        if self._recording:
            self._held = (number, frame)
        else:
            self._handlers[number](number, frame)

    @contextlib.contextmanager
    def deferred(self):
        self._recording = True
        try:
            yield
        finally:
            self._recording = False
            held, self._held = self._held, None
            if held:
                self._handlers[held[0]](*held)


class _Engine:
    """The executor a grid runs on, and how its workers compute a point
    (`computation`: "library" or "program").

    `window` is the number of points kept in flight; `renewable` says
    whether a broken executor can be replaced (only a process pool of our
    own), and `generation` counts the replacements; `owned`, whether the
    executor is ours to shut down."""

    def __init__(self, executor, workers, computation):
        self.generation = 0
        self.computation = computation
        self.rounded = computation == "program"  # the numbers to the tables' 8 digits
        self.batch = 1  # points a task
        self._workers = workers or len(os.sched_getaffinity(0))
        self.workers = self._workers
        named = executor if isinstance(executor, str) else None
        self.renewable = executor is None or named == "processes"
        self.owned = executor is None or named is not None
        if self.renewable:
            self.executor = self._local_pool()
            self.window = WINDOW_PER_WORKER * self._workers
        elif named == "threads":
            self.executor = concurrent.futures.ThreadPoolExecutor(
                self._workers, thread_name_prefix="kelvarn-grid"
            )
            self.window = WINDOW_PER_WORKER * self._workers
        elif hasattr(executor, "get_executor"):  # a dask.distributed Client
            self.executor = executor.get_executor()
            threads = sum(executor.nthreads().values())
            self.workers = max(threads, 1)
            self.window = max(WINDOW_UNKNOWN, WINDOW_PER_WORKER * threads)
        else:
            self.executor = executor
            size = getattr(executor, "_max_workers", None) or getattr(executor, "num_workers", None)
            self.workers = size or WINDOW_UNKNOWN // WINDOW_PER_WORKER
            self.window = WINDOW_PER_WORKER * size if size else WINDOW_UNKNOWN

    def _local_pool(self):
        """A pool of forked processes, started at once.  Forked, they start
        in a few milliseconds, with the environment of now (KELVARN_BIN),
        and need no `if __name__ == "__main__"` guard in the caller's script
        as spawned ones do.  Started at once, before the grid file is opened
        and the progress bar starts its thread, the first pool holds
        neither; a pool that replaces a broken one inherits them and leaves
        them alone."""
        import multiprocessing

        pool = concurrent.futures.ProcessPoolExecutor(
            self._workers,
            mp_context=multiprocessing.get_context("fork"),
            initializer=prepare_local_worker,
            initargs=(os.getpid(),),
        )
        pool.submit(int).result()
        return pool

    def submit(self, function, *args):
        return self.executor.submit(function, *args)

    def renew(self):
        """Replaces a broken pool of our own by a new one."""
        self.executor.shutdown(wait=False, cancel_futures=True)
        self.executor = self._local_pool()
        self.generation += 1

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.owned:
            self.executor.shutdown(wait=True, cancel_futures=True)


class _Progress:
    """Points recorded so far: a tqdm bar on a terminal, otherwise a line at
    every 10 % of the grid; both on standard error."""

    def __init__(self, total, recorded, failed, enabled):
        self.total, self.recorded, self.failed = total, recorded, failed
        self._start, self._start_recorded = time.monotonic(), recorded
        self._bar = None
        self._enabled = enabled and recorded < total
        self._next_tenth = math.floor(10 * recorded / total) + 1
        if self._enabled and sys.stderr.isatty():
            from tqdm import tqdm

            self._bar = tqdm(
                total=total,
                initial=recorded,
                unit="point",
                file=sys.stderr,
                desc="kelvarn grid",
                dynamic_ncols=True,
            )
            self._bar.set_postfix_str("%d failed" % failed)

    def update(self, status):
        self.recorded += 1
        self.failed += status == FAILED
        if self._bar is not None:
            self._bar.set_postfix_str("%d failed" % self.failed, refresh=False)
            self._bar.update()
        elif self._enabled and 10 * self.recorded >= self._next_tenth * self.total:
            self._next_tenth = math.floor(10 * self.recorded / self.total) + 1
            elapsed = time.monotonic() - self._start
            rate = (self.recorded - self._start_recorded) / elapsed if elapsed > 0 else 0
            left = (self.total - self.recorded) / rate if rate > 0 else float("nan")
            print(
                "kelvarn grid: %3d %% (%d of %d points), %d refused or failed, "
                "%.1f points/s, %s left"
                % (
                    100 * self.recorded // self.total,
                    self.recorded,
                    self.total,
                    self.failed,
                    rate,
                    _duration(left),
                ),
                file=sys.stderr,
                flush=True,
            )

    def note(self, text):
        if not self._enabled:
            return
        if self._bar is not None:
            self._bar.write("kelvarn grid: " + text, file=sys.stderr)
        else:
            print("kelvarn grid: " + text, file=sys.stderr, flush=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self._bar is not None:
            self._bar.close()


def _duration(seconds):
    if not math.isfinite(seconds):
        return "unknown time"
    if seconds < 100:
        return "%.0f s" % seconds
    if seconds < 6000:
        return "%.0f min" % (seconds / 60)
    return "%.1f h" % (seconds / 3600)
