"""The work of one grid point, as a worker process does it.

Kept apart from the coordinating side (no h5py, no scheduling) so that a
worker of a cluster needs nothing but NumPy and this package.
"""

import ctypes
import os
import signal

from .options import option_values, split_options
from .parameters import parameter_values
from .runner import KelvarnError, find_binary, run_values
from .tables import HELIUM, SPECIES

DONE, FAILED = 0, 1   # the status of a recorded point
PR_SET_PDEATHSIG = 1  # prctl option: the signal a process gets when its parent dies


class WorkerSetupError(RuntimeError):
    """The worker cannot run any point (no program); not a fault of the point."""


def compute_point(params, species):
    """Runs kelvarn on one point in a private temporary directory.

    Input: `params` {name: value}, the keywords of kelvarn.run (physics
    options included); `species`,
    whether to return the five species.  Output: a dict with
      status    DONE, or FAILED when the program refused the point or failed
      message   the program's message, its lines joined ("" when it printed
                none), e.g. "convergence norm not reached at z = ..." on a
                point that is done
    and for a DONE point
      z, x_e    the redshift column and the free-electron fraction (arrays)
      T_m       the matter temperature (K), when the program wrote it
      HydI ... HeIII   the species, when `species` is true
      derived   {name: float} of History.derived()
    Every value is the one kelvarn.run gives.  Without `species`, the
    helium tables, which nothing of the result depends on, are checked as
    records of the run but their numbers are not read.
    Raises WorkerSetupError when the program cannot be found on this worker.
    """
    try:
        find_binary()
    except KelvarnError as missing:
        raise WorkerSetupError(str(missing)) from missing
    try:
        # what the program prints on a run that succeeds goes into the
        # result, not onto the worker's terminal or log
        params, options = split_options(params)
        history = run_values(parameter_values(params), unread=() if species else HELIUM,
                             options=option_values(options))
    except KelvarnError as refused:     # ParameterError, or RunError of this point
        return {"status": FAILED, "message": str(refused)}
    result = {"status": DONE, "message": "\n".join(history.messages),
              "z": history.z, "x_e": history.x_e,
              "derived": {name: float(value) for name, value in history.derived().items()}}
    if history.T_m is not None:
        result["T_m"] = history.T_m
    if species:
        result.update((name, getattr(history, name)) for name in SPECIES)
    return result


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
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    try:
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):      # not Linux: the worker stays until ended
        return
    if os.getppid() != coordinator:
        os._exit(1)
