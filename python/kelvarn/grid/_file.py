"""The HDF5 file of a grid: its layout, its recording, and reading it back.

Layout (N points, M redshifts):
  /params/NAME    (N,)    the value of each parameter the definition sets
  /status         (N,)    int8: 0 done, 1 refused or failed, -1 not computed yet
  /message        (N,)    the program's message for the point (why it refused
                          it; a warning such as "convergence norm not reached
                          at z = ..." on a point done), or ""
  /checksum       (N,)    int64: CRC-32 (zlib.crc32) of what the file holds of
                          the point (see point_checksum); -1 before it is recorded
  /z              (M,)    the redshift column every point shares
  /x_e, /T_m      (N, M)  free electrons per hydrogen nucleus; matter
                          temperature in K (when the program writes it)
  /HydI ... /HeIII (N, M) the five species per nucleus, when requested
  /derived/NAME   (N,)    History.derived() of each point
  attributes: format, definition (the text of the grid's definition), kelvarn_version, date
  (UTC, when the file was made), parameters and varied (names), species,
  points, params_checksum (CRC-32 of /params, column after column),
  options (the physics options fixed for every point, as JSON; a varied
  numeric option such as p_ann is a column of /params; files made before
  options existed have no attribute, which reads as "{}"), precision
  ("double": the library's doubles as computed; "8 digits": each number
  rounded to the 8 significant digits of the program's tables, as the
  program gives them and as every file made before the attribute holds
  them, which reads as "8 digits").
The arrays over z are chunked a point a row, not compressed (earlier
versions gzip-compressed them, which readers do not see); a point
not computed holds NaN and takes no room.  /z, the arrays over z and
/derived appear with the first point that is done.  Only the coordinating
process writes the file, under its lock, and each point goes to the
journal (see _journal) before it is written here; a point counts as
recorded only once both are written.  The file is flushed every
FLUSH_POINTS points or FLUSH_SECONDS, and when closed: until a grid stops
cleanly the journal holds every point it recorded, and mends the file
after a crash whatever HDF5 had written of it.  Files of the first format
(no checksums) are read, not resumed.
"""

from __future__ import annotations

import atexit
import contextlib
import datetime
import functools
import hashlib
import json
import os
import re
import resource
import sys
import time
import uuid
import zlib
from collections import Counter
from typing import Any, Sequence

import numpy as np

from ..background import Background
from ._definition import GridError
from ._journal import (
    GridBusyError,
    Journal,
    JournalMismatch,
    NotARegularFile,
    encode,
    fsync_path,
    journal_path,
    lock_grid,
    read_journal,
)
from ._worker import DONE, FAILED
from ..history import DERIVED, History
from ..options import option_values, split_options
from ..parameters import PARAMETER_FILES, parameter_values
from ..tables import SPECIES
from ..version import __version__

FORMAT = "kelvarn grid 2"
# What the numbers of a file's points are: the library's doubles, or the
# program's tables' 8 significant digits.  A file keeps the precision it was
# made with: the points of one grid are all of one kind, so that differences
# taken across the grid are not those of a rounding to 8 digits.
DOUBLE, TABLES = "double", "8 digits"
FIRST_FORMAT = "kelvarn grid 1"  # before checksums: read, not resumed
PENDING = -1  # status of a point not computed yet
NO_CHECKSUM = -1  # checksum of a point not recorded
ROWS = ("x_e", "T_m") + SPECIES
CHUNK = 4096  # points a chunk of the one-value-a-point arrays
BLOCK = 256  # points read at a time when their checksums are checked
# Room kept free beyond a point's own bytes before it is recorded: for what
# HDF5 adds to the file's structure (chunk indices, the heap of messages),
# and for the datasets laid out when the first point done comes.
WRITE_ROOM = 1 << 16
LAYOUT_ROOM = 1 << 18
# How often the file is flushed: HDF5's flush writes its structure and the
# chunks it holds in memory, some 0.4 ms, which every point paid when each
# was flushed on its own.  The journal holds each point before the file
# does, so the flush decides only how far behind the file on the disk may be.
FLUSH_POINTS = 256
FLUSH_SECONDS = 2.0
ROWS_HELD = 32  # rows of a dataset held back at most (some 1 MB)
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


class GridFileDamaged(GridFileError):
    """A grid file whose contents do not pass their checksums, or that HDF5
    cannot read: changed on the disk after it was written."""


def _h5py():
    import h5py

    return h5py


def point_checksum(index, status, message, z_checksum=0, rows=(), derived=()):
    """CRC-32 of a point as the file holds it: its index, status and
    message, and for a point done its rows over z (in the order of ROWS,
    those the file has) and its derived values (in the file's order), all as
    little-endian float64, continued from `z_checksum`, the CRC-32 of /z."""
    crc = zlib.crc32(b"%d %d " % (index, status))
    crc = zlib.crc32(message.encode("utf-8", "surrogateescape") + b"\0", crc)
    if status == DONE:
        crc = zlib.crc32(b"%d" % z_checksum, crc)
        for row in rows:
            crc = zlib.crc32(np.ascontiguousarray(row, dtype="<f8").tobytes(), crc)
        crc = zlib.crc32(np.ascontiguousarray(derived, dtype="<f8").tobytes(), crc)
    return crc


def params_checksum(columns_of, names, size):
    """CRC-32 of the parameter columns, column after column; `columns_of(start,
    stop)` gives {name: array} of the points start ... stop-1 as stored."""
    crcs = dict.fromkeys(names, 0)
    for start in range(0, size, CHUNK):
        columns = columns_of(start, min(start + CHUNK, size))
        for name in names:
            crcs[name] = zlib.crc32(np.ascontiguousarray(columns[name]).tobytes(), crcs[name])
    return zlib.crc32(json.dumps([crcs[name] for name in names]).encode())


def _identity(definition, precision=TABLES):
    """What names a grid in its journal."""
    named = [
        FORMAT,
        __version__,
        list(definition.names),
        list(definition.varied),
        definition.size,
        definition.species,
        options_attribute(definition.options),
        _definition_checksum(definition),
    ]
    if precision != TABLES:  # as the journals of files before the attribute
        named.append(precision)
    return hashlib.sha256(json.dumps(named).encode()).hexdigest()


def _precision_of(path, requested):
    """The precision of the grid file at `path`: its own when it is a grid
    file that can be read, else `requested` (a file to be made)."""
    try:
        with _h5py().File(path, "r") as f:
            if _readable_format(f) is not None:
                return str(f.attrs.get("precision", TABLES))
    except (OSError, RuntimeError, ValueError):
        pass
    return requested


def _definition_checksum(definition):
    dtypes = {name: values.dtype for name, values in definition.columns(0, 1).items()}
    return params_checksum(
        lambda start, stop: {
            name: values.astype(dtypes[name])
            for name, values in definition.columns(start, stop).items()
        },
        definition.names,
        definition.size,
    )


class GridFile:
    """A grid file open for recording (the coordinating process only).

    `repairs` lists what opening it found and mended (points that failed
    their checksums, a file rebuilt from its journal), for the user."""

    def __init__(self, path, h5file, lock=None, journal=None):
        self.path = path
        self._file = h5file
        self._lock = lock
        self._journal = journal
        self._clean = True  # nothing failed: the journal may go when closed
        self._status = _ValueWriter(h5file["status"])
        self._checksum = _ValueWriter(h5file["checksum"])
        self._message = h5file["message"]
        self.size = h5file["status"].shape[0]
        self.precision = str(h5file.attrs.get("precision", TABLES))
        self.repairs = []
        self._retrying = False  # points computed again may drop their old message
        self._z = None  # the grid's redshift column, once a point is done
        self._z_checksum = 0
        self._z_damaged = False
        self._rows, self._derived = {}, {}  # name -> _RowWriter, _ValueWriter
        # points written since the last flush, their bytes, and when it was
        self._unflushed, self._unflushed_bytes = 0, 0
        self._flushed_at = time.monotonic()
        if "z" in h5file:
            self._open_results()

    @classmethod
    def open(cls, path, definition, precision=DOUBLE):
        """Creates the file of `definition` (a GridDefinition) at `path`, or opens the one
        there to resume it, under the coordinator's lock; a file made here
        holds numbers of `precision` (DOUBLE or TABLES), one opened keeps its
        own (see the attribute `precision`).  A journal beside
        it (the last grid did not stop cleanly) rebuilds it first; points
        that fail their checksums are made pending again.  Raises
        GridFileError when the path cannot be written, holds something else
        than a grid file, is being written by another process, holds a grid
        of another definition, or is damaged beyond what its journal mends."""
        path = os.fspath(path)
        if os.path.isdir(path):
            raise GridFileError("%s is a directory; give the name of a file to write" % path)
        h5py = _h5py()
        if os.path.lexists(path) and not (os.path.isfile(path) and h5py.is_hdf5(path)):
            raise GridFileError(
                "%s exists and is not an HDF5 file; it is left as it is: "
                "give another output file" % path
            )
        try:
            lock = lock_grid(path)
        except (GridBusyError, NotARegularFile) as busy:
            raise GridFileError(str(busy)) from None
        except OSError as failure:
            if not os.path.lexists(path + ".lock"):
                raise GridFileError("cannot create %s: %s" % (path, _reason(failure))) from None
            raise GridFileError(
                "cannot open %s, the lock file of the grid (%s): make it "
                "readable and writable, or move it away, and run the grid "
                "again" % (path + ".lock", _reason(failure))
            ) from None
        try:
            return cls._open_locked(path, definition, lock, precision)
        except BaseException:
            os.close(lock)
            raise

    @classmethod
    def _open_locked(cls, path, definition, lock, precision):
        h5py = _h5py()
        precision = _precision_of(path, precision)
        identity = _identity(definition, precision)
        repairs = []
        _remove_stale_parts(path)
        if os.path.lexists(journal_path(path)):
            repairs.append(_rebuild(path, definition, identity, precision))
        elif not os.path.lexists(path):
            _create(path, definition, precision)
        try:
            h5file = h5py.File(path, "r+")
        except BlockingIOError:
            raise GridFileError(
                "%s is being written by another process (a grid still running?)" % path
            ) from None
        except OSError as failure:
            raise GridFileDamaged(
                "%s is damaged: HDF5 cannot open it (%s); it is left as it "
                "is: move it away to compute the grid anew" % (path, failure)
            ) from None
        try:
            _check_same_grid(path, h5file, definition)
            gridfile = cls(path, h5file, lock, Journal(journal_path(path), identity))
            reset = gridfile._check_points()
        except BaseException:
            h5file.close()
            raise
        if gridfile._z_damaged:
            repairs.append(
                "its /z, the redshifts every point shares, fails its checksum (it was "
                "changed on the disk): the points are intact, and the first point "
                "done is computed again to restore /z"
            )
        if reset:
            repairs.append(
                "%d point%s failed %s checksum%s (the file was changed on the "
                "disk): computed again"
                % (
                    len(reset),
                    "s" if len(reset) > 1 else "",
                    "their" if len(reset) > 1 else "its",
                    "s" if len(reset) > 1 else "",
                )
            )
        gridfile.repairs = [text for text in repairs if text]
        return gridfile

    def pending(self, retry_failed=False):
        """Iterator over the indices of the points still to compute, in
        order: those never recorded, and with `retry_failed` those refused
        or failed too."""
        self._retrying = retry_failed
        return self._pending(retry_failed)

    def _pending(self, retry_failed):
        status = self._file["status"]
        if self._z_damaged:
            # the first point done, computed again, gives /z back
            done = next(
                (
                    start + int(np.flatnonzero(chunk == DONE)[0])
                    for start in range(0, self.size, CHUNK)
                    for chunk in [status[start : start + CHUNK]]
                    if (chunk == DONE).any()
                ),
                None,
            )
            if done is not None:
                yield done
        for start in range(0, self.size, CHUNK):
            self._status.flush()  # the points recorded meanwhile
            chunk = status[start : start + CHUNK]
            todo = (chunk == PENDING) | ((chunk == FAILED) if retry_failed else False)
            yield from (start + np.flatnonzero(todo)).tolist()

    def counts(self):
        """(done, refused or failed, not computed) points."""
        counted = np.zeros(3, dtype=np.int64)
        for start in range(0, self.size, CHUNK):
            status = self._file["status"][start : start + CHUNK]
            counted += [
                np.count_nonzero(status == DONE),
                np.count_nonzero(status == FAILED),
                np.count_nonzero(status == PENDING),
            ]
        return tuple(counted.tolist())

    def record(self, index, result):
        """Records the result of point `index` (see _worker.compute_point):
        first in the journal, then in the file (flushed every FLUSH_POINTS
        points or FLUSH_SECONDS); the status goes last.  Raises
        GridFileError when either cannot be written (a full disk): the point
        is then not recorded, and every point recorded before is kept."""
        status, message = result["status"], result["message"]
        if status != DONE and self._z_damaged and self._status_of(index) == DONE:
            # the point computed again to restore /z did not finish this time
            # (a timeout, a worker lost): the point done stays as it is
            return
        layout = None
        if status == DONE and self._z is None:
            layout = _layout_of(result)
        z_restored = None
        if status == DONE and self._z_damaged:
            z_restored = self._restored_z(result["z"], index)
        if status == DONE:
            z = self._z if layout is None else layout["z"]
            if not np.array_equal(result["z"], z):
                status, message = (
                    FAILED,
                    (
                        "its redshift column differs from the grid's /z "
                        "(%d redshifts from %.8g, against %d from %.8g)"
                        % (len(result["z"]), result["z"][0], z.size, z[0])
                    ),
                )
        rows, derived = [], ()
        if status == DONE:
            names = layout["rows"] if layout else list(self._rows)
            rows = [(name, np.asarray(result[name], dtype=np.float64)) for name in names]
            derived = np.array(
                [
                    result["derived"].get(name, np.nan)
                    for name in (sorted(layout["derived"]) if layout else self._derived)
                ],
                dtype=float,
            )
        records = []
        if layout is not None:
            records.append(
                encode(
                    "layout",
                    {"rows": layout["rows"], "derived": layout["derived"]},
                    [("z", layout["z"])],
                )
            )
        elif z_restored is not None:
            records.append(
                encode(
                    "layout",
                    {"rows": list(self._rows), "derived": list(self._derived)},
                    [("z", z_restored)],
                )
            )
        point = {"index": int(index), "status": int(status), "message": message}
        records.append(encode("point", point, rows + ([("derived", derived)] if rows else [])))
        data_bytes = sum(values.nbytes for _, values in rows) + 8 * len(derived)
        self._make_room(
            index,
            sum(map(len, records)),
            self._unflushed_bytes + data_bytes + (LAYOUT_ROOM if layout is not None else 0),
        )
        try:
            self._journal.append(*records)
        except OSError as failure:
            raise GridFileError(
                "cannot write the journal %s (%s): point %d is not recorded; "
                "every point recorded before is kept: free space and run the "
                "same grid again" % (self._journal.path, _reason(failure), index)
            ) from None
        try:
            if layout is not None:
                self._lay_out_results(layout)
            if z_restored is not None:
                self._file["z"][...] = z_restored
                self._file["z"].attrs["checksum"] = self._z_checksum
                self._z_damaged = False
                self.repairs.append("its /z was restored from point %d computed again" % index)
            self._write_point(index, status, message, dict(rows), derived)
            self._unflushed += 1
            self._unflushed_bytes += data_bytes
            if (
                self._unflushed >= FLUSH_POINTS
                or time.monotonic() - self._flushed_at >= FLUSH_SECONDS
            ):
                self.flush()
        except (OSError, RuntimeError, ValueError) as failure:
            self._clean = False
            raise GridFileError(
                "cannot write %s (%s): point %d and every point recorded "
                "before are kept in the journal %s, from which running the "
                "same grid again mends the file"
                % (self.path, _reason(failure), index, self._journal.path)
            ) from None

    def _status_of(self, index):
        held = self._status.held(index)
        return int(self._file["status"][index] if held is None else held)

    def _restored_z(self, z, index):
        """The redshift column `z` of a point computed again, when the
        file's /z fails its checksum: returned when it has the checksum /z
        had (it is then written in its place, and self._z becomes it); when
        it is the /z of the file as it stands, the stored checksum was the
        damaged part and is made its CRC-32 again.  Raises GridFileError when
        it is neither: the grid's redshifts cannot be told."""
        z = np.asarray(z, dtype=np.float64)
        if _z_checksum(z) == self._z_checksum:
            self._z = z
            return z
        if np.array_equal(z, self._z):
            self._z_checksum = _z_checksum(z)
            self._file["z"].attrs["checksum"] = self._z_checksum
            self._z_damaged = False
            return None
        raise GridFileDamaged(
            "%s is damaged: its /z, the redshifts every point shares, fails its checksum, "
            "and the redshifts computed again for point %d match neither /z nor its checksum: "
            "move it away to compute the grid anew" % (self.path, index)
        )

    def flush(self):
        """Writes the values held back (see _ValueWriter), then what HDF5
        holds in memory of the file, to it."""
        self._write_held()
        self._file.flush()
        self._unflushed, self._unflushed_bytes = 0, 0
        self._flushed_at = time.monotonic()

    def _make_room(self, index, journal_bytes, data_bytes):
        """Raises GridFileError, before anything of point `index` is written,
        when the disk (or the limit on a file's size) leaves too little room
        for its record in the journal and its data in the file (with those
        of the points not flushed yet, `data_bytes` counts them): so that a
        full disk stops the grid with both whole, rather than with a write
        that fails half-way (which HDF5 does not survive)."""
        needed = journal_bytes + data_bytes + WRITE_ROOM
        try:
            disk = os.statvfs(os.path.dirname(os.path.abspath(self.path)))
            free = disk.f_bavail * disk.f_frsize
            limit = resource.getrlimit(resource.RLIMIT_FSIZE)[0]
            sizes = (
                self._journal.length + journal_bytes,
                os.stat(self.path).st_size + data_bytes + WRITE_ROOM,
            )
        except OSError:
            return  # nothing to tell: the writes themselves will
        if free < needed:
            reason = "%d bytes free on its disk, about %d needed" % (free, needed)
        elif limit != resource.RLIM_INFINITY and max(sizes) > limit:
            reason = "the limit on a file's size, %d bytes, is reached" % limit
        else:
            return
        raise GridFileError(
            "no room to record point %d in %s (%s): every point recorded "
            "before is kept: free space and run the same grid again" % (index, self.path, reason)
        )

    def _write_point(self, index, status, message, rows, derived):
        """Writes point `index` as given (rows {name: array}, derived in the
        file's order), its checksum, and its status last."""
        if status == DONE:
            for name, writer in self._rows.items():
                writer.write(index, rows[name])
            for (name, writer), value in zip(self._derived.items(), derived):
                writer.write(index, value)
        if message or self._retrying:
            self._message[index] = message
        self._checksum.write(
            index,
            point_checksum(
                index,
                status,
                message,
                self._z_checksum,
                [rows[name] for name in self._rows] if status == DONE else (),
                derived,
            ),
        )
        self._status.write(index, status)

    def _reset_point(self, index):
        """Makes point `index` not computed, as a new file has it."""
        for writer in self._rows.values():
            writer.write(index, np.full(self._z.size, np.nan))
        for writer in self._derived.values():
            writer.write(index, np.nan)
        self._message[index] = ""
        self._checksum.write(index, NO_CHECKSUM)
        self._status.write(index, PENDING)

    def _check_points(self):
        """Makes the recorded points that fail their checksums, or that HDF5
        cannot read, not computed again; returns their indices."""
        reset = [
            index
            for index, stored in _stored_points(self._file, self.size)
            if stored is None or stored["checksum"] != stored["computed"]
        ]
        for index in reset:
            self._reset_point(index)
        if reset:
            self.flush()
        return reset

    def _write_held(self):
        """Writes the entries held back since the last flush: the rows, the
        derived values, the checksums, and the status last."""
        for writer in (*self._rows.values(), *self._derived.values(), self._checksum, self._status):
            writer.flush()

    def close(self):
        """Closes the file, forces it to the disk and, when every point went
        into it, deletes the journal; then lets go of the lock."""
        try:
            try:
                if not self._clean:
                    _abandon(self)
                    return
                try:
                    # the points not flushed yet: should HDF5 fail to write
                    # them, the file cannot be closed (see _abandon)
                    self.flush()
                except (OSError, RuntimeError):
                    _abandon(self)
                    raise
                self._file.close()
                if self._clean and self._journal is not None:
                    fsync_path(self.path)
                    self._journal.discard()
            except (OSError, RuntimeError) as failure:
                self._clean = False
                raise GridFileError(
                    "cannot write %s (%s): the points recorded are kept in "
                    "the journal %s, from which running the same grid again "
                    "mends the file" % (self.path, _reason(failure), self._journal.path)
                ) from None
            finally:
                if self._journal is not None:
                    self._journal.close()
        finally:
            if self._lock is not None:
                os.close(self._lock)
                self._lock = None

    def _open_results(self):
        f = self._file
        self._z = f["z"][()]
        self._z_checksum = _grid_z_checksum(f, self._z)
        # a /z changed on the disk: the points keep the checksum it had, and
        # the first point computed again restores it (see pending, record)
        self._z_damaged = _z_checksum(self._z) != self._z_checksum
        self._rows = {name: _RowWriter(f[name]) for name in ROWS if name in f}
        self._derived = {name: _ValueWriter(f["derived"][name]) for name in sorted(f["derived"])}

    def _lay_out_results(self, layout):
        """Makes /z, the arrays over z and /derived (see _layout_of)."""
        f = self._file
        z = layout["z"]
        f.create_dataset("z", data=z)
        f["z"].attrs["description"] = "redshift, falling"
        # /z is shared by every point: its own checksum tells its damage from
        # the points' (whose checksums include it)
        f["z"].attrs["checksum"] = _z_checksum(z)
        # Not compressed: a history's 8-digit doubles gain less than a third
        # from shuffle and gzip, which cost 0.3 ms a row, 8 % of a march of
        # the default step for the two rows of a point.
        for name in layout["rows"]:
            rows = f.create_dataset(
                name, (self.size, z.size), dtype="f8", chunks=(1, z.size), fillvalue=np.nan
            )
            rows.attrs["description"] = DESCRIPTIONS[name]
        derived = f.create_group("derived")
        for name in layout["derived"]:
            values = derived.create_dataset(
                name, (self.size,), dtype="f8", chunks=(min(self.size, CHUNK),), fillvalue=np.nan
            )
            if name in DERIVED:
                values.attrs["description"] = DERIVED[name].definition
                values.attrs["unit"] = DERIVED[name].unit
        self._open_results()


# Files whose writes failed, kept from being closed (see _abandon).
_ABANDONED = []


def _abandon(gridfile):
    """Leaves the HDF5 file of `gridfile`, a write of which failed, open
    to the end of the process.  HDF5 crashes the process (a segmentation
    fault) when such a file is closed or its objects are freed, also when
    Python exits: the process then ends at once with status 1, skipping
    HDF5's own clean-up.  The journal holds every point recorded, and the
    next grid on the file mends it from there."""
    if not _ABANDONED:
        atexit.register(_end_without_hdf5_cleanup)
    _ABANDONED.append(gridfile.__dict__.copy())


def _end_without_hdf5_cleanup():
    for stream in (sys.stdout, sys.stderr):
        with contextlib.suppress(Exception):
            stream.flush()
    os._exit(1)


def _layout_of(result):
    """The layout of the results that the first point done gives: its z,
    the arrays over z it has (in the order of ROWS) and its derived names."""
    return {
        "z": np.asarray(result["z"], dtype=np.float64),
        "rows": [name for name in ROWS if name in result],
        "derived": list(result["derived"]),
    }


def _z_checksum(z):
    return zlib.crc32(np.ascontiguousarray(z, dtype="<f8").tobytes())


def _grid_z_checksum(f, z=None):
    """The CRC-32 of the grid's /z as it was written: its stored checksum
    (files made before it was stored: that of /z as it is)."""
    stored = f["z"].attrs.get("checksum")
    if stored is not None:
        return int(stored)
    return _z_checksum(f["z"][()] if z is None else z)


def _z_intact(f):
    """Whether the file's /z (if any) is as it was written."""
    if "z" not in f:
        return True
    return _z_checksum(f["z"][()]) == _grid_z_checksum(f)


def _reason(failure):
    """What went wrong, in a few words: the system's text for an errno, or
    the first line of HDF5's message with the system's error it names."""
    if getattr(failure, "errno", None):
        return os.strerror(failure.errno)
    text = str(failure)
    named = re.search(r"error message = '([^']*)'", text)
    first = text.split("\n")[0].split(" (")[0]
    return "%s: %s" % (first, named.group(1)) if named else first


class _RowWriter:
    """Writes the rows of the points in a (N, M) dataset of the grid (x_e,
    T_m, a species), held back until `flush` (or until ROWS_HELD of them
    are) and then written a run of consecutive points at a time: HDF5's
    work and h5py's around each write call is most of a row's recording
    when rows go one at a time.  The rows held are the results' own arrays
    (no copy); the journal holds every point before the file does."""

    def __init__(self, dataset):
        self._id = dataset.id
        self._dtype = dataset.dtype
        self._width = dataset.shape[1]
        self._held = {}

    def write(self, index, value):
        """Holds `value` (an array of a row's length) for `index`."""
        self._held[index] = value
        if len(self._held) >= ROWS_HELD:
            self.flush()

    def flush(self):
        """Writes the rows held back."""
        if not self._held:
            return
        indices = sorted(self._held)
        file_space = self._id.get_space()
        begin = 0
        for end in range(1, len(indices) + 1):
            if end < len(indices) and indices[end] == indices[end - 1] + 1:
                continue
            count = (end - begin, self._width)
            block = np.empty(count, dtype=self._dtype)
            for row, index in enumerate(indices[begin:end]):
                block[row] = self._held[index]
            file_space.select_hyperslab((indices[begin], 0), count)
            self._id.write(_h5py().h5s.create_simple(count), file_space, block)
            begin = end
        self._held.clear()


class _ValueWriter:
    """Writes the entries of a one-value-a-point dataset (status, checksum,
    a derived quantity), held back until `flush` and then written in one
    call: some 0.02 ms each of HDF5's writes, eleven a point, cost as much
    as the rest of a point's recording.  The journal holds every point
    before the file does, and the file is only whole on the disk once
    flushed anyway, so holding them back loses nothing."""

    def __init__(self, dataset):
        self._id = dataset.id
        self._dtype = dataset.dtype
        self._held = {}

    def write(self, index, value):
        self._held[index] = value

    def held(self, index):
        """The value held back for `index`, None when none is."""
        return self._held.get(index)

    def flush(self):
        """Writes the values held back."""
        if not self._held:
            return
        indices = np.fromiter(self._held, dtype=np.int64, count=len(self._held))
        values = np.fromiter(self._held.values(), dtype=self._dtype, count=len(self._held))
        file_space = self._id.get_space()
        file_space.select_elements(indices.reshape(-1, 1))
        self._id.write(_h5py().h5s.create_simple((indices.size,)), file_space, values)
        self._held.clear()


def _stored_points(f, size):
    """Yields (index, stored) for every recorded point of the open file `f`:
    stored is {status, message, checksum (as stored), computed (from the
    data), rows {name: array}, derived (array)}, or None when HDF5 cannot
    read the point.  Read a block of points at a time."""
    names = [name for name in ROWS if name in f]
    derived_names = sorted(f["derived"]) if "derived" in f else []
    try:
        z_checksum = _grid_z_checksum(f) if "z" in f else 0
    except (OSError, RuntimeError, ValueError, TypeError):
        z_checksum = None
    for start in range(0, size, BLOCK):
        stop = min(start + BLOCK, size)
        try:
            block = _read_block(f, start, stop, names, derived_names)
        except (OSError, RuntimeError, ValueError, KeyError):
            block = None
        if block is None:  # read the block a point at a time, to find the bad ones
            for index in range(start, stop):
                try:
                    single = _read_block(f, index, index + 1, names, derived_names)
                except (OSError, RuntimeError, ValueError, KeyError):
                    yield index, None
                    continue
                yield from _checked(single, index, index + 1, names, z_checksum)
        else:
            yield from _checked(block, start, stop, names, z_checksum)


def _stored_points_of(f, index):
    """(index, stored) of the recorded point `index` (see _stored_points)."""
    names = [name for name in ROWS if name in f]
    block = _read_block(f, index, index + 1, names, sorted(f["derived"]) if "derived" in f else [])
    return list(_checked(block, index, index + 1, names, _grid_z_checksum(f)))


def _read_block(f, start, stop, names, derived_names):
    status = f["status"][start:stop]
    recorded = np.flatnonzero(status != PENDING)
    if recorded.size == 0:
        return {"status": status}
    done = np.flatnonzero(status == DONE)
    block = {
        "status": status,
        "message": f["message"].asstr()[start:stop],
        "checksum": f["checksum"][start:stop],
    }
    if done.size:
        block["rows"] = {name: f[name][start:stop] for name in names}
        block["derived"] = np.array(
            [f["derived"][name][start:stop] for name in derived_names], dtype=float
        ).reshape(len(derived_names), stop - start)
    return block


def _checked(block, start, stop, names, z_checksum):
    for offset in np.flatnonzero(block["status"] != PENDING).tolist():
        index, status = start + offset, int(block["status"][offset])
        message = block["message"][offset]
        rows, derived = [], []
        if status == DONE:
            if z_checksum is None:
                yield index, None
                continue
            rows = [block["rows"][name][offset] for name in names]
            derived = block["derived"][:, offset]
        elif status != FAILED:
            yield index, None
            continue
        yield (
            index,
            {
                "status": status,
                "message": message,
                "checksum": int(block["checksum"][offset]),
                "computed": point_checksum(index, status, message, z_checksum, rows, derived),
                "rows": dict(zip(names, rows)),
                "derived": derived,
            },
        )


def _rebuild(path, definition, identity, precision):
    """Writes the grid file anew from the points of the old one that pass
    their checksums and the points of the journal, under a temporary name,
    and puts it in the old one's place; then deletes the journal.  Returns
    what it did, for the user."""
    journal = journal_path(path)
    try:
        records, _ = read_journal(journal, identity)
    except NotARegularFile as odd:
        raise GridFileError(str(odd)) from None
    except JournalMismatch:
        raise GridFileError(
            "%s holds points of another grid than this definition; it and %s "
            "are left as they are: resume them with their own definition, or "
            "move the journal away" % (journal, path)
        ) from None
    except OSError as failure:
        raise GridFileError("cannot read %s: %s" % (journal, _reason(failure))) from None
    h5py = _h5py()
    directory, name = os.path.split(os.path.abspath(path))
    part = os.path.join(directory, ".%s.%s.part" % (name, uuid.uuid4().hex))
    salvaged = 0
    try:
        with h5py.File(part, "w-") as new:
            _lay_out(new, definition, precision)
            rebuilt = GridFile(part, new)
            old = None
            if os.path.lexists(path):
                try:
                    old = h5py.File(path, "r")
                except OSError:
                    old = None  # nothing of it can be read: the journal alone
            failed = []
            if old is not None:
                with old:
                    if _readable_format(old) is None:
                        raise GridFileError(
                            "%s is an HDF5 file but no kelvarn grid; it and "
                            "%s are left as they are: give another output "
                            "file" % (path, journal)
                        )
                    try:
                        readable = _readable_format(old) == FORMAT
                        if readable:
                            _check_same_grid(path, old, definition, damaged_ok=True)
                    except GridFileDamaged:
                        readable = False  # nothing of it can be trusted
                    if readable:
                        salvaged, failed = _salvage(old, rebuilt, definition.size)
            for meta, arrays in records:
                if meta["kind"] == "layout":
                    if rebuilt._z is None:
                        rebuilt._lay_out_results(
                            {"z": arrays["z"], "rows": meta["rows"], "derived": meta["derived"]}
                        )
                elif meta["kind"] == "point":
                    rebuilt._retrying = True
                    rebuilt._write_point(
                        meta["index"],
                        meta["status"],
                        meta["message"],
                        arrays,
                        arrays.get("derived", ()),
                    )
            rebuilt._write_held()
            new.flush()
        fsync_path(part)
        os.replace(part, path)
        fsync_path(directory, directory=True)
        os.unlink(journal)
    except OSError as failure:
        raise GridFileError(
            "cannot mend %s from its journal %s (%s); both are left as they "
            "are: free space and run the same grid again" % (path, journal, _reason(failure))
        ) from None
    finally:
        if os.path.lexists(part):
            os.unlink(part)
    points = {meta["index"] for meta, _ in records if meta["kind"] == "point"}
    lost = len(set(failed) - points)
    text = (
        "the last grid on %s did not stop cleanly: the file was written anew from its "
        "%d checked point%s and the %d of its journal"
        % (path, salvaged, "" if salvaged == 1 else "s", len(points))
    )
    if lost:
        text += "; %d point%s that failed %s checksum%s will be computed again" % (
            lost,
            "" if lost == 1 else "s",
            "its" if lost == 1 else "their",
            "" if lost == 1 else "s",
        )
    return text


def _remove_stale_parts(path):
    """Removes the files a coordinator killed while it made or rebuilt the
    file at `path` left under their temporary names (the caller holds the
    lock: no other process is making them)."""
    directory, name = os.path.split(os.path.abspath(path))
    prefix = ".%s." % name
    for entry in os.listdir(directory):
        if entry.startswith(prefix) and entry.endswith(".part"):
            with contextlib.suppress(OSError):
                os.unlink(os.path.join(directory, entry))


def _salvage(old, rebuilt, size):
    """Copies into `rebuilt` the points of the open file `old` that pass
    their checksums; returns (number copied, indices of those that fail)."""
    copied, failed = 0, []
    if "z" in old and rebuilt._z is None and _z_intact(old):
        try:
            rebuilt._lay_out_results(
                {
                    "z": old["z"][()],
                    "rows": [name for name in ROWS if name in old],
                    "derived": list(old["derived"]),
                }
            )
        except (OSError, RuntimeError, ValueError, KeyError):
            pass
    try:
        points = list(_stored_points(old, size))
    except (OSError, RuntimeError, ValueError, KeyError):
        return 0, []  # its structure is broken: the journal alone
    for index, stored in points:
        if (
            stored is None
            or stored["checksum"] != stored["computed"]
            or (
                stored["status"] == DONE
                and (rebuilt._z is None or list(stored["rows"]) != list(rebuilt._rows))
            )
        ):
            failed.append(index)
            continue
        rebuilt._retrying = True
        rebuilt._write_point(
            index, stored["status"], stored["message"], stored["rows"], stored["derived"]
        )
        copied += 1
    return copied, failed


def _create(path, definition, precision):
    """Writes a new grid file under a temporary name beside `path`, then
    links it to `path`, so that no half-made file ever carries the name."""
    directory, name = os.path.split(os.path.abspath(path))
    part = os.path.join(directory, ".%s.%s.part" % (name, uuid.uuid4().hex))
    try:
        with _h5py().File(part, "w-") as f:  # w-: made new, as any file (umask)
            _lay_out(f, definition, precision)
        os.link(part, path)
    except FileExistsError:
        pass  # another process made it meanwhile: it is checked as any other
    except OSError as failure:
        raise GridFileError("cannot create %s: %s" % (path, _reason(failure))) from None
    finally:
        if os.path.lexists(part):
            os.unlink(part)


def _lay_out(f, definition, precision):
    """The attributes, the parameters, the status, the checksums and the
    messages of `definition`, its numbers of `precision`."""
    h5py = _h5py()
    f.attrs["format"] = FORMAT
    f.attrs["precision"] = precision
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
            params[name][start : start + values.size] = values
    f.attrs["params_checksum"] = _definition_checksum(definition)
    f.create_dataset("status", (definition.size,), dtype="i1", chunks=chunk, fillvalue=PENDING)
    f["status"].attrs["description"] = "0 done, 1 refused or failed, -1 not computed yet"
    f.create_dataset("message", (definition.size,), dtype=h5py.string_dtype(), chunks=chunk)
    f["message"].attrs["description"] = "the program's message, or empty"
    f.create_dataset(
        "checksum", (definition.size,), dtype="i8", chunks=chunk, fillvalue=NO_CHECKSUM
    )
    f["checksum"].attrs["description"] = (
        "CRC-32 (zlib.crc32) of the point's index, status, message and, for a point done, "
        "the CRC-32 of /z, its rows over z and its derived values; -1 before it is recorded"
    )


def _readable_format(f):
    """The format of the open file `f`, or None when it is no kelvarn grid."""
    found = f.attrs.get("format")
    return found if found in (FORMAT, FIRST_FORMAT) else None


def _stored_params_checksum(f, names, size):
    return params_checksum(
        lambda start, stop: {name: f["params"][name][start:stop] for name in names}, names, size
    )


def _check_same_grid(path, f, definition, damaged_ok=False):
    """Raises GridFileError unless `f` holds the grid of `definition`: the same
    parameters with the same values at every point, and the same outputs;
    GridFileDamaged when its parameters fail their checksum (unless
    `damaged_ok`: the parameters then come from the definition)."""
    found = _readable_format(f)
    if found is None:
        raise GridFileError(
            "%s is an HDF5 file but no kelvarn grid; it is left as it is: "
            "give another output file" % path
        )
    if found != FORMAT:
        raise GridFileError(
            "%s was written by an earlier kelvarn, without checksums: it can "
            "be read (kelvarn.GridResult), not resumed; it is left as it is: "
            "write to another file" % path
        )

    def differ(what, there, here):
        raise GridFileError(
            "%s holds another grid (%s: %s there, %s in this definition); it is left as "
            "it is: resume it with its own definition, or write to another file"
            % (path, what, there, here)
        )

    try:
        names = list(f.attrs["parameters"])
        size = int(f.attrs["points"])
        stored_checksum = int(f.attrs["params_checksum"])
        damaged = (
            names == list(definition.names)
            and size == definition.size
            and _stored_params_checksum(f, names, size) != stored_checksum
        )
    except (OSError, RuntimeError, KeyError, ValueError) as failure:
        raise GridFileDamaged(
            "%s is damaged: HDF5 cannot read its parameters (%s); it is "
            "left as it is: move it away to compute the grid anew" % (path, failure)
        ) from None
    if damaged and not damaged_ok:
        raise GridFileDamaged(
            "%s is damaged: its /params fail their checksum (the file was "
            "changed on the disk); it is left as it is: move it away to "
            "compute the grid anew" % path
        )
    if names != list(definition.names):
        differ("the parameters", ", ".join(names), ", ".join(definition.names))
    if list(f.attrs["varied"]) != list(definition.varied):
        differ("the varied parameters", ", ".join(f.attrs["varied"]), ", ".join(definition.varied))
    if size != definition.size:
        differ("the number of points", size, definition.size)
    if bool(f.attrs["species"]) != definition.species:
        differ(
            "the species",
            *(
                ("stored" if stored else "not stored")
                for stored in (bool(f.attrs["species"]), definition.species)
            ),
        )
    if f.attrs["kelvarn_version"] != __version__:
        differ("the kelvarn version", f.attrs["kelvarn_version"], __version__)
    try:
        json.loads(f.attrs.get("options", "{}"))
    except (ValueError, TypeError) as failure:
        raise GridFileDamaged(
            '%s is damaged: its attribute "options" is not the JSON a grid '
            "writes (%s); it is left as it is: move it away to compute the "
            "grid anew" % (path, failure)
        ) from None
    if f.attrs.get("options", options_attribute({})) != options_attribute(definition.options):
        differ(
            "the physics options",
            f.attrs.get("options", "{}"),
            options_attribute(definition.options),
        )
    if damaged:
        return
    for start in range(0, definition.size, CHUNK):
        for name, values in definition.columns(start, start + CHUNK).items():
            stored = f["params"][name][start : start + values.size]
            unequal = np.flatnonzero(
                ~(
                    (stored == values)
                    | (np.isnan(stored.astype(float)) & np.isnan(values.astype(float)))
                )
            )
            if unequal.size:
                i = unequal[0]
                differ("%s of point %d" % (name, start + i), stored[i].item(), values[i].item())


def damage_text(path, damaged):
    """What to tell of the points `damaged` (indices) of the grid file `path`
    that fail their checksums."""
    damaged = list(damaged)
    many = len(damaged) > 1
    return (
        "%s is damaged: %d point%s (%s%s) fail%s %s checksum%s, changed on the disk since "
        "%s written; running the same grid again computes %s again"
        % (
            path,
            len(damaged),
            "s" if many else "",
            ", ".join(map(str, damaged[:5])),
            ", ..." if len(damaged) > 5 else "",
            "" if many else "s",
            "their" if many else "its",
            "s" if many else "",
            "they were" if many else "it was",
            "them" if many else "it",
        )
    )


def options_attribute(options):
    """The text of the attribute "options": the physics options fixed for
    every point, as JSON ("{}" for none)."""
    return json.dumps(options, sort_keys=True)


class GridResult:
    """The results of a grid, read back from its HDF5 file.

    Every array has one entry a point unless said otherwise, and is read
    from the file when first used.  A part of the file that HDF5 cannot
    read raises `GridFileDamaged`.

    Parameters
    ----------
    path : path
        The grid's HDF5 file (:meth:`load` does the same).
    verify : bool, default True
        Check what is handed out against the file's checksums (see Notes);
        False skips the checks (``grid-summary`` uses it to report damage).

    Attributes
    ----------
    path : str
        The file.
    size : int
        Number of points.
    definition : str
        The grid's definition, as TOML text.
    kelvarn_version, date : str
        The version that made the file and when.
    varied : tuple of str
        The names that vary from point to point.
    options : dict
        The physics options fixed for every point.
    precision : str
        ``"double"``: the library's doubles, as :func:`kelvarn.run` gives
        them (a grid computed in-process, the default); ``"8 digits"``: the
        numbers of the program's tables (``engine="program"``, and files
        made before the attribute existed).
    params : dict of str to numpy.ndarray
        Every parameter the definition sets, in the units of
        :func:`kelvarn.run`.
    status : numpy.ndarray
        0 done, 1 refused or failed, -1 not computed.
    message : numpy.ndarray of str
        The run's message (empty for a clean run).
    z : numpy.ndarray or None
        The common redshift column (M,); None before a point is done.
    derived : dict of str to numpy.ndarray
        The derived quantities (units in :data:`kelvarn.DERIVED`), NaN where
        a point is not done.
    x_e, T_m, HydI, HydII, HeI, HeII, HeIII : numpy.ndarray
        (N, M) arrays over `z` (T_m and the species only when the file has
        them; T_m in K); for large grids :meth:`rows` reads only some points.

    Notes
    -----
    What is handed out is checked against the file's checksums when it is
    first read, and GridFileDamaged raised rather than numbers changed on
    the disk: `z` against its own checksum; `params` (and `point(i)`)
    against the checksum of /params; `status`, `message`, `derived` and
    the whole arrays over z (`x_e`, `rows(name)`) against the checksums of
    every point recorded (read once, the first time one of them is used);
    `rows(name, indices)` and `history(i)` against those of the points
    asked for only.  `damaged()` lists the damaged points;
    `rows(name, indices)` of the others still reads them.  GridResult(path,
    verify=False) skips the checks (grid-summary uses it to report the
    damage); files of the first format have no checksums.
    """

    def __init__(self, path: str | os.PathLike[str], verify: bool = True) -> None:
        self.path = os.fspath(path)
        self._verify = verify
        with self._open() as f:
            self.format = _readable_format(f)
            if self.format is None:
                raise GridFileError("%s is not a kelvarn grid file" % self.path)
            self.size = int(f.attrs["points"])
            self.definition = str(f.attrs["definition"])
            self.kelvarn_version = str(f.attrs["kelvarn_version"])
            self.date = str(f.attrs["date"])
            self.varied = tuple(f.attrs["varied"])
            self._parameters = tuple(f.attrs["parameters"])
            # the physics options fixed for every point (files of grids
            # without them have no attribute)
            try:
                self.options = json.loads(f.attrs.get("options", "{}"))
            except ValueError as failure:
                raise GridFileDamaged(
                    '%s is damaged: its attribute "options" is not the JSON '
                    "a grid writes (%s); it is left as it is: move it away "
                    "to compute the grid anew" % (self.path, failure)
                ) from None
            self.arrays = tuple(name for name in ROWS if name in f)
            self.precision = str(f.attrs.get("precision", TABLES))

    @property
    def _checked(self):
        return self._verify and self.format == FORMAT

    @functools.cached_property
    def z(self):
        """The redshift column every point shares (None before a point is done)."""
        with self._open() as f:
            if "z" not in f:
                return None
            if self._checked and not _z_intact(f):
                raise GridFileDamaged(
                    "%s is damaged: its /z, the redshifts every point shares, "
                    "fails its checksum (changed on the disk); running the "
                    "same grid again restores it" % self.path
                )
            return f["z"][()]

    @functools.cached_property
    def params(self):
        with self._open() as f:
            params = {name: f["params"][name][()] for name in self._parameters}
            if self._checked and _stored_params_checksum(f, self._parameters, self.size) != int(
                f.attrs["params_checksum"]
            ):
                raise GridFileDamaged(
                    "%s is damaged: its /params fail their checksum (the "
                    "file was changed on the disk)" % self.path
                )
            return params

    @functools.cached_property
    def status(self):
        self._check_every_point()
        with self._open() as f:
            return f["status"][()]

    @functools.cached_property
    def message(self):
        self._check_every_point()
        with self._open() as f:
            return f["message"].asstr()[()].astype(object)

    def _check_every_point(self):
        """Raises GridFileDamaged when a recorded point fails its checksum
        (once; see the class)."""
        if not self._checked or self.__dict__.get("_every_point_checked"):
            return
        self._raise_for(self.damaged())
        self._every_point_checked = True

    def _raise_for(self, damaged):
        if len(damaged):
            raise GridFileDamaged(
                damage_text(self.path, damaged) + "; result.damaged() lists "
                "them, and result.rows(name, indices) reads the others"
            )

    @functools.cached_property
    def derived(self):
        self._check_every_point()
        order = list(DERIVED)
        with self._open() as f:
            names = sorted(
                f["derived"] if "derived" in f else (),
                key=lambda name: (order.index(name) if name in order else len(order), name),
            )
            return {name: f["derived"][name][()] for name in names}

    @classmethod
    def load(cls, path: str | os.PathLike[str]) -> GridResult:
        """Reads a grid file.

        Parameters
        ----------
        path : path
            The HDF5 file a grid wrote (see :mod:`kelvarn.grid` for
            its layout).

        Returns
        -------
        GridResult

        Raises
        ------
        GridFileError
            The file is not a kelvarn grid file.
        GridFileDamaged
            HDF5 cannot read it.
        """
        return cls(path)

    @contextlib.contextmanager
    def _open(self):
        """The file open for reading; what HDF5 then fails to read raises
        GridFileDamaged."""
        try:
            f = _h5py().File(self.path, "r")
        except BlockingIOError:
            raise GridFileError(
                "%s is being written by a running grid; read it when the "
                "grid has stopped (the points it recorded are kept)" % self.path
            ) from None
        except OSError as failure:
            raise GridFileError("cannot read %s: %s" % (self.path, failure)) from None
        with f:
            try:
                yield f
            except (OSError, RuntimeError) as failure:
                raise GridFileDamaged(
                    "%s is damaged: HDF5 cannot read it (%s); running the same grid again "
                    "computes the points it cannot read" % (self.path, failure)
                ) from None

    @property
    def unfinished(self) -> bool:
        """Whether a journal lies beside the file: the grid writing it is
        still running, or did not stop cleanly (running the same grid again
        mends the file from the journal)."""
        return os.path.lexists(journal_path(self.path))

    def check_shared(self):
        """Raises GridFileDamaged when what every point shares, /z or
        /params, fails its checksum (whether or not the result verifies)."""
        if self.format != FORMAT:
            return
        verify, self._verify = self._verify, True
        try:
            for name in ("z", "params"):
                self.__dict__.pop(name, None)
                getattr(self, name)
        finally:
            self._verify = verify

    def damaged(self) -> np.ndarray:
        """The recorded points changed on the disk since they were written.

        Returns
        -------
        numpy.ndarray of int
            The indices of the points whose data fail their checksums or
            that HDF5 cannot read (none for a file of the first format,
            which has no checksums).

        Raises
        ------
        GridFileDamaged
            The parameters fail their checksum.
        """
        if self.format != FORMAT:
            return np.array([], dtype=np.int64)
        with self._open() as f:
            if _stored_params_checksum(f, self._parameters, self.size) != int(
                f.attrs["params_checksum"]
            ):
                raise GridFileDamaged(
                    "%s is damaged: its /params fail their checksum (the "
                    "file was changed on the disk)" % self.path
                )
            return np.array(
                [
                    index
                    for index, stored in _stored_points(f, self.size)
                    if stored is None or stored["checksum"] != stored["computed"]
                ],
                dtype=np.int64,
            )

    def __getattr__(self, name):
        if name in ROWS:
            if name not in self.__dict__.get("arrays", ()):
                raise AttributeError("%s holds no %s" % (self.path, name))
            value = self.rows(name)
            setattr(self, name, value)
            return value
        raise AttributeError(name)

    def rows(self, name: str, indices: Sequence[int] | slice | None = None) -> np.ndarray:
        """One array over z of some points, read from the file.

        Parameters
        ----------
        name : str
            ``"x_e"``, ``"T_m"`` or a species.
        indices : sequence of int or slice, optional
            The points; all of them when None.

        Returns
        -------
        numpy.ndarray
            (points, z), in the order of `indices`.

        Raises
        ------
        KeyError
            The file holds no `name`.
        GridFileDamaged
            A point asked for fails its checksum (see the class's Notes).
        """
        if self._checked:
            if indices is None:
                self._check_every_point()
            else:
                wanted = (
                    range(self.size)[indices]
                    if isinstance(indices, slice)
                    else np.asarray(indices, dtype=np.int64).ravel().tolist()
                )
                with self._open() as f:
                    self._raise_for(
                        [
                            index
                            for index in sorted(set(wanted))
                            for _, stored in _stored_points_of(f, index)
                            if stored is None or stored["checksum"] != stored["computed"]
                        ]
                    )
                    if not _z_intact(f):
                        _ = self.z  # raises GridFileDamaged
        with self._open() as f:
            if name not in f:
                raise KeyError("%s holds no %s" % (self.path, name))
            if indices is None or isinstance(indices, slice):
                return f[name][indices if indices is not None else ()]
            unique, inverse = np.unique(np.asarray(indices, dtype=np.int64), return_inverse=True)
            if unique.size == 0:
                return np.empty((0, f[name].shape[1]))
            return f[name][unique][inverse]

    @property
    def done(self) -> np.ndarray:
        """True for the points that are done."""
        return self.status == DONE

    def point(self, index: int) -> dict[str, Any]:
        """The parameters the definition sets for one point.

        Parameters
        ----------
        index : int
            The point.

        Returns
        -------
        dict
            name -> value, in the units of :func:`kelvarn.run`.
        """
        return {name: values[index].item() for name, values in self.params.items()}

    def history(self, index: int) -> History:
        """The history of one point.

        Parameters
        ----------
        index : int
            A point that is done.

        Returns
        -------
        History
            Its species are NaN unless the grid stored them
            (``species = true``).

        Raises
        ------
        ValueError
            The point is not done.
        GridFileDamaged
            The point's data fail their checksum.
        """
        with self._open() as f:
            status = int(f["status"][index])
            message = f["message"].asstr()[index]
        if status != DONE:
            raise ValueError(
                "point %d of %s is not done (%s)" % (index, self.path, message or "not computed")
            )
        params, varied_options = split_options(self.point(index))
        values = parameter_values(params)
        background = Background.from_constants(
            *(
                {name: values[name] for name, _ in PARAMETER_FILES[filename]}
                for filename in ("fund.in", "cosm_p.in")
            )
        )
        with self._open() as f:
            rows = {name: f[name][index] for name in ROWS if name in f}
            if self.format == FORMAT:
                ((_, stored),) = _stored_points_of(f, index)
                if stored["checksum"] != stored["computed"]:
                    raise GridFileDamaged(
                        "%s is damaged: point %d fails its checksum (changed "
                        "on the disk since it was written); running the "
                        "same grid again computes it again" % (self.path, index)
                    )
        species = {name: rows.get(name, np.full(self.z.size, np.nan)) for name in SPECIES}
        return History(
            self.z,
            rows["x_e"],
            species,
            background,
            T_m=rows.get("T_m"),
            parameters=values,
            messages=message.splitlines(),
            options=option_values({**self.options, **varied_options}),
        )

    def plot(
        self,
        path: str | os.PathLike[str],
        color: str | None = None,
        derived: str = "z_star",
        against: str | None = None,
    ) -> None:
        """Draws x_e(z) of the points done, and a derived quantity against
        a parameter.

        Parameters
        ----------
        path : path
            The picture; its extension (``.png``, ``.pdf``, ``.svg``, ...)
            chooses the format.
        color : str, optional
            The parameter that colours the curves.
        derived : str, default "z_star"
            The derived quantity of the second panel (a key of
            :data:`kelvarn.DERIVED`).
        against : str, optional
            The parameter on that panel's x-axis.
        """
        from ._plot import plot_grid

        plot_grid(self, path, color=color, derived=derived, against=against)

    def failures(self) -> Counter[str]:
        """The refused or failed points, by message.

        Returns
        -------
        collections.Counter
            message -> number of points.
        """
        return Counter(self.message[self.status == FAILED])
