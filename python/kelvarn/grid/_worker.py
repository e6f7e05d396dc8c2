"""The work of one grid point, as a worker process does it.

Kept apart from the coordinating side (no h5py, no scheduling) so that a
worker of a cluster needs nothing but NumPy and this package.
"""

import ctypes
import gc
import os
import signal

import numpy as np

from ..background import Background
from ..history import History
from ..options import option_values, split_options
from ..parameters import parameter_values
from .._runner import (
    KelvarnError,
    find_binary,
    library_run,
    load_library,
    message_lines,
    run_values,
)
from ..tables import HELIUM, SPECIES, as_written

DONE, FAILED = 0, 1  # the status of a recorded point
PR_SET_PDEATHSIG = 1  # prctl option: the signal a process gets when its parent dies


class WorkerSetupError(RuntimeError):
    """The worker cannot compute any point (no library, or no program); not a
    fault of the point."""


def compute_point(params, species, timeout=None, engine="program", rounded=True):
    """Computes one point: in this process through the library, or with the
    program in a private temporary directory.

    Input: `params` {name: value}, the keywords of kelvarn.run (physics
    options included); `species`, whether to return the five species;
    `timeout`, the seconds the run may take (then it is stopped and the
    point failed); `engine`, "library" or "program" (see kelvarn.run);
    `rounded`, whether the library's numbers are rounded to the 8 digits
    of the program's tables (a grid file made by the program, or by an
    earlier kelvarn, holds those; the program's are so whatever it says).
    Output: a dict with
      status    DONE, or FAILED when the run refused the point or failed
      message   the run's message, its lines joined ("" when there was
                none), e.g. "convergence norm not reached at z = ..." on a
                point that is done
    and for a DONE point
      z, x_e    the redshift column and the free-electron fraction (arrays)
      T_m       the matter temperature (K), when the run gave it
      HydI ... HeIII   the species, when `species` is true
      derived   {name: float} of History.derived()
    The derived quantities are those of History.derived() of the numbers
    returned: of the library's doubles, or of the tables' 8 digits.
    Without `species`, the helium abundances, which nothing of the result
    depends on, are not read or rounded.
    Raises WorkerSetupError when this worker has no program, or no library
    for engine="library".
    """
    try:
        load_library() if engine == "library" else find_binary()
    except KelvarnError as missing:
        raise WorkerSetupError(str(missing)) from missing
    params, options = split_options(params)
    values, options = parameter_values(params), option_values(options)
    try:
        # what the run reports on a success goes into the result, not onto
        # the worker's terminal or log
        if engine == "library":
            history = _library_history(values, options, species, timeout, rounded)
        else:
            history = run_values(
                values, unread=() if species else HELIUM, options=options, timeout=timeout
            )
    except KelvarnError as refused:  # ParameterError, or RunError of this point
        return {"status": FAILED, "message": str(refused)}
    result = {
        "status": DONE,
        "message": "\n".join(history.messages),
        "z": history.z,
        "x_e": history.x_e,
        "derived": {name: float(value) for name, value in history.derived().items()},
    }
    if history.T_m is not None:
        result["T_m"] = history.T_m
    if species:
        result.update((name, getattr(history, name)) for name in SPECIES)
    return result


def compute_points(compute, batch, *arguments):
    """Computes a batch of points, one after the other, as one task of the
    executor (so that what a task costs, sending it and its results between
    processes and tracking its future, is shared by the batch).

    `compute` is compute_point (or what stands for it), `batch` a list of
    (index, params); `arguments` are passed on to `compute` after the
    params.  Returns [(index, result), ...] in the order of `batch`; an
    exception of a point's computation is raised with the point's index as
    its attribute `grid_point`.  The
    redshift column, the same for every point of a grid, is sent once: the
    results after the first that is done carry the first one's array, so
    that pickling them refers to it instead of copying it."""
    results, z = [], None
    for index, params in batch:
        try:
            result = compute(params, *arguments)
        except WorkerSetupError:
            raise
        except Exception as failure:
            failure.grid_point = index  # which point failed, for the coordinator
            raise
        if "z" in result:
            if z is None:
                z = result["z"]
            elif np.array_equal(result["z"], z):
                result["z"] = z
        results.append((index, result))
    return results


def _library_history(values, options, species, timeout, rounded):
    """The History of the library's run: its doubles, or with `rounded` each
    array rounded as the tables are written (the helium ones, without
    `species`, then left NaN as the program's side leaves them unread)."""
    result = library_run(values, options, timeout)
    messages = message_lines(message[3] for message in result["messages"])
    background = Background.from_constants(values, values)
    if not rounded:
        return History(
            result["z"],
            result["el"],
            result,
            background,
            T_m=result["T_matter"],
            parameters=values,
            messages=messages,
            options=options,
        )
    z = as_written(result["z"])
    columns = {
        name: as_written(result[name]) if species or name not in HELIUM else np.full(z.size, np.nan)
        for name in SPECIES
    }
    return History(
        z,
        as_written(result["el"]),
        columns,
        background,
        T_m=as_written(result["T_matter"]),
        parameters=values,
        messages=messages,
        options=options,
    )


def prepare_local_worker(coordinator):
    """Initializer of the processes of a local pool (`coordinator`: the
    process id of the coordinating process).

    Ctrl-C on the terminal reaches the whole process group, but only the
    coordinating process acts on it (it lets the points in progress finish
    and records them): a worker ignores it, and so does the program, which
    inherits the ignored signal.  SIGTERM ends a worker, whatever handler
    the coordinating process had when it forked it.  A worker whose
    coordinating process is killed would wait for work forever: Linux ends
    it then (prctl PR_SET_PDEATHSIG), or at once if that happened already.
    """
    # The objects inherited from the coordinating process out of the reach
    # of the garbage collector: its passes would touch each of them, and
    # the kernel then copy every page of the inherited heap into the worker.
    gc.freeze()
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    try:
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):  # not Linux: the worker stays until ended
        return
    if os.getppid() != coordinator:
        os._exit(1)
