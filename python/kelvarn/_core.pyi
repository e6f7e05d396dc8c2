"""The kelvarn library in-process: run(parameters) computes a recombination
history with the GIL released (the compiled module, made from
python/src/_core.cpp)."""

from typing import Callable, Dict, List, Optional, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

# A message of the library: (code, file, parameter, text); the code is
# kelvarn::Code (0 ok, 1 parameter refused, 2 no step, 3 not converged,
# 4 not finite, 5 cancelled, 6 out of memory), the file a parameter file
# ("cosm_p.in", ...) or "", the parameter its entry or "".
Message = Tuple[int, str, str, str]

# The entries of the five parameter files (units of the files: CGS, H0 in
# km s^-1 Mpc^-1, T0 in K) and the physics options, by name.
Parameters = Dict[str, Union[float, int, str]]

class Result(TypedDict):
    status: int  # kelvarn::Code of the run
    z: npt.NDArray[np.float64]  # redshift, falling
    HydI: npt.NDArray[np.float64]  # neutral hydrogen per nucleus
    HydII: npt.NDArray[np.float64]  # ionized hydrogen per nucleus
    HeI: npt.NDArray[np.float64]  # neutral helium per nucleus
    HeII: npt.NDArray[np.float64]  # singly ionized helium per nucleus
    HeIII: npt.NDArray[np.float64]  # doubly ionized helium per nucleus
    el: npt.NDArray[np.float64]  # free electrons per hydrogen nucleus, x_e
    T_matter: npt.NDArray[np.float64]  # matter temperature, K
    overheating: bytes  # the lines of Hyd_Rad_Overheat.dat
    messages: List[Message]

def run(
    parameters: Parameters,
    progress: Optional[Callable[[int, int, float], object]] = None,
    cancel: Optional[Callable[[], bool]] = None,
) -> Result:
    """The history of `parameters` (a missing entry is 0, a missing option
    its default, the accurate setting's).  progress(pass, passes, z) and cancel() are called now and
    then with the GIL held; an exception they raise ends the run and is
    raised here."""

def check(parameters: Parameters) -> List[Message]:
    """The refusals of the parameters, empty when every value is accepted."""

def planck2018() -> Parameters:
    """The Planck 2018 cosmology in the accurate setting down to z_end =
    1e-3, the library's default, options included."""

def version() -> str:
    """The library's version."""

def running_integral(
    x: npt.NDArray[np.float64], f: npt.NDArray[np.float64]
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """(slopes, integral at every node from x[0]) of f tabulated at rising
    x, as kelvarn._integrals.RunningIntegral computes them."""

def integral_level(
    x: npt.NDArray[np.float64],
    f: npt.NDArray[np.float64],
    d: npt.NDArray[np.float64],
    at_nodes: npt.NDArray[np.float64],
    level: float,
) -> float:
    """Where the running integral first reaches `level` (nan when it does
    not), as RunningIntegral.solve finds it."""
