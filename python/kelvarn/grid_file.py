"""The HDF5 file of a grid: its layout, its recording, and reading it back.

Layout (N points, M redshifts):
  /params/NAME    (N,)    the value of each parameter the definition sets
  /status         (N,)    int8: 0 done, 1 refused or failed, -1 not computed yet
  /message        (N,)    the program's message for the point (why it refused
                          it; a warning such as "convergence norm not reached
                          at z = ..." on a point done), or ""
  /z              (M,)    the redshift column every point shares
  /x_e, /T_m      (N, M)  free electrons per hydrogen nucleus; matter
                          temperature in K (when the program writes it)
  /HydI ... /HeIII (N, M) the five species per nucleus, when requested
  /derived/NAME   (N,)    History.derived() of each point
  attributes: format, definition (the text of the grid's definition), kelvarn_version, date
  (UTC, when the file was made), parameters and varied (names), species,
  points, options (the physics options fixed for every point, as JSON; a
  varied numeric option such as p_ann is a column of /params; files made
  before options existed have no attribute, which reads as "{}").
The arrays over z are chunked a point a row and gzip-compressed; a point
not computed holds NaN.  /z, the arrays over z and /derived appear with the
first point that is done.  Only the coordinating process writes the file,
and each point is flushed before the next is recorded.
"""

import datetime
import functools
import json
import os
import uuid
from collections import Counter

import numpy as np

from .background import Background
from .grid_definition import GridError
from .grid_worker import DONE, FAILED
from .history import DERIVED, History
from .options import option_values, split_options
from .parameters import PARAMETER_FILES, parameter_values
from .tables import SPECIES
from .version import __version__

FORMAT = "kelvarn grid 1"
PENDING = -1                 # status of a point not computed yet
ROWS = ("x_e", "T_m") + SPECIES
CHUNK = 4096                 # points a chunk of the one-value-a-point arrays
DESCRIPTIONS = {
    "x_e": "free electrons per hydrogen nucleus",
    "T_m": "matter temperature, K",
    "HydI": "neutral hydrogen per nucleus (hydrogen and helium nuclei)",
    "HydII": "ionized hydrogen per nucleus",
    "HeI": "neutral helium per nucleus",
    "HeII": "singly ionized helium per nucleus",
    "HeIII": "doubly ionized helium per nucleus",
}


class GridFileError(GridError):
    """A grid file that cannot be made, written, read or resumed; the text
    says which file and why."""


def _h5py():
    import h5py
    return h5py


class GridFile:
    """A grid file open for recording (the coordinating process only)."""

    def __init__(self, path, h5file):
        self.path = path
        self._file = h5file
        self._status = _PointWriter(h5file["status"])
        self._message = h5file["message"]
        self.size = h5file["status"].shape[0]
        self._retrying = False     # points computed again may drop their old message
        self._z = None             # the grid's redshift column, once a point is done
        self._rows, self._derived = {}, {}     # name -> _PointWriter
        if "z" in h5file:
            self._open_results()

    @classmethod
    def open(cls, path, definition):
        """Creates the file of `definition` (a GridDefinition) at `path`, or opens the one
        there to resume it.  Raises GridFileError when the path cannot be
        written, holds something else than a grid file, is being written by
        another process, or holds a grid of another definition."""
        path = os.fspath(path)
        if not os.path.lexists(path):
            _create(path, definition)
        elif os.path.isdir(path):
            raise GridFileError("%s is a directory; give the name of a file to write" % path)
        h5py = _h5py()
        if not (os.path.isfile(path) and h5py.is_hdf5(path)):
            raise GridFileError("%s exists and is not an HDF5 file; it is left as it is: "
                                "give another output file" % path)
        try:
            h5file = h5py.File(path, "r+")
        except BlockingIOError:
            raise GridFileError("%s is being written by another process (a grid still "
                                "running?)" % path) from None
        except OSError as failure:
            raise GridFileError("cannot open %s for writing: %s" % (path, failure)) from None
        try:
            _check_same_grid(path, h5file, definition)
        except BaseException:
            h5file.close()
            raise
        return cls(path, h5file)

    def pending(self, retry_failed=False):
        """Iterator over the indices of the points still to compute, in
        order: those never recorded, and with `retry_failed` those refused
        or failed too."""
        self._retrying = retry_failed
        return self._pending(retry_failed)

    def _pending(self, retry_failed):
        status = self._file["status"]
        for start in range(0, self.size, CHUNK):
            chunk = status[start:start + CHUNK]
            todo = (chunk == PENDING) | ((chunk == FAILED) if retry_failed else False)
            yield from (start + np.flatnonzero(todo)).tolist()

    def counts(self):
        """(done, refused or failed, not computed) points."""
        counted = np.zeros(3, dtype=np.int64)
        for start in range(0, self.size, CHUNK):
            status = self._file["status"][start:start + CHUNK]
            counted += [np.count_nonzero(status == DONE), np.count_nonzero(status == FAILED),
                        np.count_nonzero(status == PENDING)]
        return tuple(counted.tolist())

    def record(self, index, result):
        """Writes the result of point `index` (see grid_worker.compute_point)
        and flushes the file; the status goes last, so a point counts as
        recorded only once all of it is written."""
        status, message = result["status"], result["message"]
        if status == DONE:
            if self._z is None:
                self._lay_out_results(result)
                self._open_results()
            if not np.array_equal(result["z"], self._z):
                status, message = FAILED, ("its redshift column differs from the grid's /z "
                                           "(%d redshifts from %.8g, against %d from %.8g)"
                                           % (len(result["z"]), result["z"][0],
                                              self._z.size, self._z[0]))
        if status == DONE:
            for name, rows in self._rows.items():
                if name in result:
                    rows.write(index, result[name])
            for name, values in self._derived.items():
                values.write(index, result["derived"].get(name, np.nan))
        if message or self._retrying:
            self._message[index] = message
        self._status.write(index, status)
        self._file.flush()

    def close(self):
        self._file.close()

    def _open_results(self):
        f = self._file
        self._z = f["z"][()]
        self._rows = {name: _PointWriter(f[name]) for name in ROWS if name in f}
        self._derived = {name: _PointWriter(values) for name, values in f["derived"].items()}

    def _lay_out_results(self, result):
        """Makes /z, the arrays over z and /derived from the first done point."""
        f = self._file
        f.create_dataset("z", data=result["z"])
        f["z"].attrs["description"] = "redshift, falling"
        for name in ROWS:
            if name in result:
                rows = f.create_dataset(name, (self.size, result["z"].size), dtype="f8",
                                        chunks=(1, result["z"].size), fillvalue=np.nan,
                                        compression="gzip", compression_opts=1, shuffle=True)
                rows.attrs["description"] = DESCRIPTIONS[name]
        derived = f.create_group("derived")
        for name in result["derived"]:
            values = derived.create_dataset(name, (self.size,), dtype="f8",
                                            chunks=(min(self.size, CHUNK),), fillvalue=np.nan)
            if name in DERIVED:
                values.attrs["description"] = DERIVED[name].definition
                values.attrs["unit"] = DERIVED[name].unit


class _PointWriter:
    """Writes the entry of one point in a dataset of the grid: a value of a
    (N,) array or a row of a (N, M) one.  It goes through h5py's low-level
    interface with the selections made once, several times faster than
    `dataset[index] = value`, which counts when every point is flushed on
    its own."""

    def __init__(self, dataset):
        self._id = dataset.id
        self._dtype = dataset.dtype
        self._count = (1,) + dataset.shape[1:]
        self._start = (0,) * len(self._count)
        self._file_space = dataset.id.get_space()
        self._memory_space = _h5py().h5s.create_simple(self._count)

    def write(self, index, value):
        """Writes `value` (a number, or an array of a row's length) at `index`."""
        data = np.ascontiguousarray(value, dtype=self._dtype).reshape(self._count)
        self._file_space.select_hyperslab((index,) + self._start[1:], self._count)
        self._id.write(self._memory_space, self._file_space, data)


def _create(path, definition):
    """Writes a new grid file under a temporary name beside `path`, then
    links it to `path`, so that no half-made file ever carries the name."""
    directory, name = os.path.split(os.path.abspath(path))
    part = os.path.join(directory, ".%s.%s.part" % (name, uuid.uuid4().hex))
    try:
        with _h5py().File(part, "w-") as f:      # w-: made new, as any file (umask)
            _lay_out(f, definition)
        os.link(part, path)
    except FileExistsError:
        pass            # another process made it meanwhile: it is checked as any other
    except OSError as failure:
        reason = os.strerror(failure.errno) if failure.errno else str(failure)
        raise GridFileError("cannot create %s: %s" % (path, reason)) from None
    finally:
        if os.path.lexists(part):
            os.unlink(part)


def _lay_out(f, definition):
    """The attributes, the parameters, the status and the messages of `definition`."""
    h5py = _h5py()
    f.attrs["format"] = FORMAT
    f.attrs["definition"] = definition.text
    f.attrs["kelvarn_version"] = __version__
    f.attrs["date"] = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
    f.attrs["parameters"] = list(definition.names)
    f.attrs["varied"] = list(definition.varied)
    f.attrs["species"] = definition.species
    f.attrs["points"] = definition.size
    f.attrs["options"] = options_attribute(definition.options)
    chunk = (min(definition.size, CHUNK),)
    first = definition.columns(0, 1)
    params = f.create_group("params")
    for name in definition.names:
        params.create_dataset(name, (definition.size,), dtype=first[name].dtype, chunks=chunk)
    for start in range(0, definition.size, CHUNK):
        for name, values in definition.columns(start, start + CHUNK).items():
            params[name][start:start + values.size] = values
    f.create_dataset("status", (definition.size,), dtype="i1", chunks=chunk, fillvalue=PENDING)
    f["status"].attrs["description"] = "0 done, 1 refused or failed, -1 not computed yet"
    f.create_dataset("message", (definition.size,), dtype=h5py.string_dtype(), chunks=chunk)
    f["message"].attrs["description"] = "the program's message, or empty"


def _check_same_grid(path, f, definition):
    """Raises GridFileError unless `f` holds the grid of `definition`: the same
    parameters with the same values at every point, and the same outputs."""
    if f.attrs.get("format") != FORMAT:
        raise GridFileError("%s is an HDF5 file but no kelvarn grid; it is left as it is: "
                            "give another output file" % path)

    def differ(what, there, here):
        raise GridFileError(
            "%s holds another grid (%s: %s there, %s in this definition); it is left as "
            "it is: resume it with its own definition, or write to another file"
            % (path, what, there, here))
    names = list(f.attrs["parameters"])
    if names != list(definition.names):
        differ("the parameters", ", ".join(names), ", ".join(definition.names))
    if list(f.attrs["varied"]) != list(definition.varied):
        differ("the varied parameters", ", ".join(f.attrs["varied"]), ", ".join(definition.varied))
    if int(f.attrs["points"]) != definition.size:
        differ("the number of points", int(f.attrs["points"]), definition.size)
    if bool(f.attrs["species"]) != definition.species:
        differ("the species", *(("stored" if stored else "not stored")
                                for stored in (bool(f.attrs["species"]), definition.species)))
    if f.attrs["kelvarn_version"] != __version__:
        differ("the kelvarn version", f.attrs["kelvarn_version"], __version__)
    if f.attrs.get("options", options_attribute({})) != options_attribute(definition.options):
        differ("the physics options", f.attrs.get("options", "{}"),
               options_attribute(definition.options))
    for start in range(0, definition.size, CHUNK):
        for name, values in definition.columns(start, start + CHUNK).items():
            stored = f["params"][name][start:start + values.size]
            unequal = np.flatnonzero(~((stored == values) | (np.isnan(stored.astype(float))
                                                             & np.isnan(values.astype(float)))))
            if unequal.size:
                i = unequal[0]
                differ("%s of point %d" % (name, start + i), stored[i].item(),
                       values[i].item())


def options_attribute(options):
    """The text of the attribute "options": the physics options fixed for
    every point, as JSON ("{}" for none)."""
    return json.dumps(options, sort_keys=True)


class GridResult:
    """The results of a grid, read back from its HDF5 file.

    Attributes (NumPy arrays, one entry a point unless said otherwise;
    each read from the file when first used):
      path, size (number of points), definition (text), kelvarn_version,
      date, varied (names)
      params     {name: array} of every parameter the definition sets
      status     0 done, 1 refused or failed, -1 not computed
      message    the program's message (str)
      z          the common redshift column (M,), None before a point is done
      derived    {name: array}, NaN where a point is not done (in the order
                 of kelvarn.DERIVED)
      x_e, T_m, HydI ... HeIII
                 (N, M) arrays over z (T_m and the species only when the file
                 has them); for large grids `rows(name, indices)` reads only
                 some points
    and `history(i)`, the History of point i; `plot(path)`, a picture.
    """

    def __init__(self, path):
        self.path = os.fspath(path)
        with self._open() as f:
            if f.attrs.get("format") != FORMAT:
                raise GridFileError("%s is not a kelvarn grid file" % self.path)
            self.size = int(f.attrs["points"])
            self.definition = str(f.attrs["definition"])
            self.kelvarn_version = str(f.attrs["kelvarn_version"])
            self.date = str(f.attrs["date"])
            self.varied = tuple(f.attrs["varied"])
            self._parameters = tuple(f.attrs["parameters"])
            # the physics options fixed for every point (files of grids
            # without them have no attribute)
            self.options = json.loads(f.attrs.get("options", "{}"))
            self.z = f["z"][()] if "z" in f else None
            self.arrays = tuple(name for name in ROWS if name in f)

    @functools.cached_property
    def params(self):
        with self._open() as f:
            return {name: f["params"][name][()] for name in self._parameters}

    @functools.cached_property
    def status(self):
        with self._open() as f:
            return f["status"][()]

    @functools.cached_property
    def message(self):
        with self._open() as f:
            return f["message"].asstr()[()].astype(object)

    @functools.cached_property
    def derived(self):
        order = list(DERIVED)
        with self._open() as f:
            names = sorted(f["derived"] if "derived" in f else (), key=lambda name: (
                order.index(name) if name in order else len(order), name))
            return {name: f["derived"][name][()] for name in names}

    @classmethod
    def load(cls, path):
        """Reads the grid file at `path` (see the module for its layout)."""
        return cls(path)

    def _open(self):
        try:
            return _h5py().File(self.path, "r")
        except BlockingIOError:
            raise GridFileError("%s is being written by a running grid; read it when the "
                                "grid has stopped (the points it recorded are kept)"
                                % self.path) from None
        except OSError as failure:
            raise GridFileError("cannot read %s: %s" % (self.path, failure)) from None

    def __getattr__(self, name):
        if name in ROWS:
            if name not in self.__dict__.get("arrays", ()):
                raise AttributeError("%s holds no %s" % (self.path, name))
            value = self.rows(name)
            setattr(self, name, value)
            return value
        raise AttributeError(name)

    def rows(self, name, indices=None):
        """The (points, z) array `name` (x_e, T_m or a species), of all
        points or of the points `indices` (a sequence or a slice)."""
        with self._open() as f:
            if name not in f:
                raise KeyError("%s holds no %s" % (self.path, name))
            if indices is None or isinstance(indices, slice):
                return f[name][indices if indices is not None else ()]
            unique, inverse = np.unique(np.asarray(indices, dtype=np.int64),
                                        return_inverse=True)
            if unique.size == 0:
                return np.empty((0, f[name].shape[1]))
            return f[name][unique][inverse]

    @property
    def done(self):
        """True for the points that are done."""
        return self.status == DONE

    def point(self, index):
        """{name: value} of the parameters the definition sets for point `index`."""
        return {name: values[index].item() for name, values in self.params.items()}

    def history(self, index):
        """The History of point `index` (a point that is done).  Its species
        are NaN unless the grid stored them (species = true)."""
        if self.status[index] != DONE:
            raise ValueError("point %d of %s is not done (%s)"
                             % (index, self.path, self.message[index] or "not computed"))
        params, varied_options = split_options(self.point(index))
        values = parameter_values(params)
        background = Background.from_constants(
            *({name: values[name] for name, _ in PARAMETER_FILES[filename]}
              for filename in ("fund.in", "cosm_p.in")))
        with self._open() as f:
            rows = {name: f[name][index] for name in ROWS if name in f}
        species = {name: rows.get(name, np.full(self.z.size, np.nan)) for name in SPECIES}
        return History(self.z, rows["x_e"], species, background, T_m=rows.get("T_m"),
                       parameters=values, messages=self.message[index].splitlines(),
                       options=option_values({**self.options, **varied_options}))

    def plot(self, path, color=None, derived="z_star", against=None):
        """Writes x_e(z) of the points done, coloured by the parameter
        `color`, beside `derived` against the parameter `against`, to
        `path` (PNG, PDF, SVG ... after its extension); see grid_plot."""
        from .grid_plot import plot_grid
        plot_grid(self, path, color=color, derived=derived, against=against)

    def failures(self):
        """Counter {message: number of points} of the refused or failed points."""
        return Counter(self.message[self.status == FAILED])
