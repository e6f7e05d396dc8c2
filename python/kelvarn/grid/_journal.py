"""The journal and the lock that keep a grid file whole through any crash.

HDF5 updates its own structure (chunk indices, free space, the heap of
strings) in place, and a process killed in the middle of a flush can leave
a file whose rows point at the wrong data or at nothing.  So a point's
result is first appended to a journal beside the file, "OUT.h5.journal":
one self-checking record a point, written before the point is written to
the HDF5 file.  A coordinating process that stops cleanly deletes the
journal once the file is closed and forced to disk; a journal found when a
grid starts says that the last one did not, and the file is then rebuilt
from the points of the old file that pass their checksums and the points
of the journal (see _file).

Record: b"KVJ1", the length of the payload and its CRC-32 (both unsigned
32-bit little-endian), then the payload: the length of a JSON header
(unsigned 32-bit little-endian), the header, then the arrays it lists as
little-endian float64.  (Not compressed: doubles of a history gain a
fifth at the cost of a millisecond a point, and the journal lives only until
the grid stops.)  The first record names the grid the
journal belongs to.  A record cut by a crash fails its length or CRC: it
and anything after it are dropped, as they were never counted.

The lock: "OUT.h5.lock", held with flock by the coordinating process for
as long as it has the grid open, so that two coordinators exclude each
other whatever HDF5's own file locking (HDF5_USE_FILE_LOCKING) does.  The
lock file stays (removing it would let a third process lock a file that
no longer has the name).
"""

import errno
import fcntl
import json
import os
import stat
import struct
import zlib

import numpy as np

from ._definition import GridError

MAGIC = b"KVJ1"
FRAME = struct.Struct("<4sII")  # magic, payload length, CRC-32 of the payload
HEAD = struct.Struct("<I")  # length of the JSON header within the payload
MAX_RECORD = 1 << 31  # a larger length is damage, not a record
JOURNAL_SUFFIX = ".journal"
LOCK_SUFFIX = ".lock"


class GridBusyError(GridError):
    """Another process is writing this grid file."""


class JournalMismatch(GridError):
    """A journal that belongs to another grid."""


class NotARegularFile(GridError):
    """A journal or lock file that is something else than a regular file (a
    FIFO, a directory, a device): it is never opened for its data, so that
    nothing under its name can hold a grid up."""


def journal_path(path):
    return path + JOURNAL_SUFFIX


def _kind(mode):
    return (
        "a directory"
        if stat.S_ISDIR(mode)
        else "a FIFO"
        if stat.S_ISFIFO(mode)
        else "a socket"
        if stat.S_ISSOCK(mode)
        else "a device"
        if stat.S_ISCHR(mode) or stat.S_ISBLK(mode)
        else "not a regular file"
    )


def open_regular(path, flags, mode=0o666, what="file"):
    """os.open(path, flags) that never blocks on a FIFO or a device (the
    file is opened without waiting, then must be a regular file): raises
    NotARegularFile, naming it and what to do, for anything else under the
    name, OSError when it cannot be opened."""
    try:
        descriptor = os.open(path, flags | os.O_NONBLOCK | os.O_CLOEXEC, mode)
    except OSError as failure:
        if failure.errno in (errno.EISDIR, errno.ENXIO):
            kind = "a directory" if failure.errno == errno.EISDIR else "a FIFO"
            raise NotARegularFile(
                "%s, the %s of the grid, is %s: move it away and run the "
                "grid again" % (path, what, kind)
            ) from None
        raise
    mode = os.fstat(descriptor).st_mode
    if not stat.S_ISREG(mode):
        os.close(descriptor)
        raise NotARegularFile(
            "%s, the %s of the grid, is %s: move it away and run the grid "
            "again" % (path, what, _kind(mode))
        )
    os.set_blocking(descriptor, True)
    return descriptor


def lock_grid(path):
    """Takes the coordinator's lock on the grid file `path`; returns the open
    descriptor that holds it.  Raises GridBusyError when another process
    holds it, OSError when the lock file cannot be made.  On a file system
    without flock the grid goes on without the lock."""
    descriptor = open_regular(path + LOCK_SUFFIX, os.O_RDWR | os.O_CREAT, what="lock file")
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as failure:
        if failure.errno in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EACCES):
            os.close(descriptor)
            raise GridBusyError(
                "%s is being written by another process (a grid still "
                "running holds %s)" % (path, path + LOCK_SUFFIX)
            ) from None
        if failure.errno not in (errno.ENOLCK, errno.EOPNOTSUPP, errno.ENOSYS, errno.EINVAL):
            os.close(descriptor)
            raise
    return descriptor


def encode(kind, meta, arrays=()):
    """One record: `kind` and `meta` (JSON-able) and `arrays`, a sequence
    of (name, 1-D array of floats)."""
    arrays = [(name, np.ascontiguousarray(values, dtype="<f8")) for name, values in arrays]
    head = json.dumps(
        dict(meta, kind=kind, arrays=[[name, int(values.size)] for name, values in arrays])
    ).encode()
    payload = HEAD.pack(len(head)) + head + b"".join(values.tobytes() for _, values in arrays)
    return FRAME.pack(MAGIC, len(payload), zlib.crc32(payload)) + payload


def _decode(data):
    (length,) = HEAD.unpack_from(data)
    meta = json.loads(data[HEAD.size : HEAD.size + length].decode())
    position, arrays = HEAD.size + length, {}
    for name, size in meta.pop("arrays"):
        arrays[name] = np.frombuffer(data, "<f8", size, position).astype(np.float64)
        position += 8 * size
    if position != len(data):
        raise ValueError("record of %d bytes, %d used" % (len(data), position))
    return meta, arrays


def read_journal(path, identity):
    """(records, length): the whole records of the journal `path` as
    (meta, arrays) in their order, without the first that names the grid,
    and the length of the file they fill.  Raises JournalMismatch when the
    journal names another grid than `identity`."""
    records, position = [], 0
    with os.fdopen(open_regular(path, os.O_RDONLY, what="journal"), "rb") as f:
        while True:
            frame = f.read(FRAME.size)
            if len(frame) < FRAME.size:
                break
            magic, length, crc = FRAME.unpack(frame)
            if magic != MAGIC or length > MAX_RECORD:
                break
            payload = f.read(length)
            if len(payload) < length or zlib.crc32(payload) != crc:
                break
            try:
                meta, arrays = _decode(payload)
            except (ValueError, struct.error, UnicodeDecodeError, KeyError, TypeError):
                break
            if position == 0:
                if meta.get("kind") != "grid" or meta.get("identity") != identity:
                    raise JournalMismatch("%s holds points of another grid" % path)
            else:
                records.append((meta, arrays))
            position += FRAME.size + length
    return records, position


class Journal:
    """The journal of a grid being written, opened when the first point is
    recorded."""

    def __init__(self, path, identity):
        self.path, self._identity = path, identity
        self._descriptor, self._length = None, 0

    def append(self, *records):
        """Appends the records (see encode), whole or not at all: on a
        failure (a full disk) what was written of them is cut off again
        and OSError raised."""
        if self._descriptor is None:
            self._descriptor = open_regular(
                self.path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, what="journal"
            )
            self._length = 0
            records = (encode("grid", {"identity": self._identity}),) + records
        data = b"".join(records)
        try:
            written = 0
            while written < len(data):
                written += os.write(self._descriptor, data[written:])
        except OSError:
            try:
                os.ftruncate(self._descriptor, self._length)
            except OSError:
                pass  # the cut record fails its check when the journal is read
            raise
        self._length += len(data)

    @property
    def length(self):
        """The bytes of the journal written so far."""
        return self._length

    def discard(self):
        """Deletes the journal (its points are safely in the grid file)."""
        self.close()
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass

    def close(self):
        if self._descriptor is not None:
            os.close(self._descriptor)
            self._descriptor = None


def fsync_path(path, directory=False):
    """Forces the file (or directory) `path` to the disk."""
    descriptor = (
        os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        if directory
        else open_regular(path, os.O_RDONLY)
    )
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
