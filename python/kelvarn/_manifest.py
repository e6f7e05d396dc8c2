"""The manifest of a run, "kelvarn.manifest": what ties one run's files together.

The program writes it when a run succeeds, before it puts the tables under
their names: the version, every parameter file as the run read it and every
table it published, each with its size and CRC-32 (zlib.crc32), and the
physics options.  Plain ASCII text, one entry a line:

    kelvarn manifest 1
    version 1.0.0
    input redshifts.in 162 0a1b2c3d
    ...
    table HydI.dat 10240 1234abcd
    ...
    option NAME VALUE
    end

A reader checks every file it names against the directory: a table or a
parameter file that is not the one the manifest names (size first, then
checksum) belongs to another run.  A manifest without its "end" line is
incomplete.  Lines of kinds not known here are kept, not refused, so that
later programs can add to it.
"""

import errno
import os
import stat
import zlib

from .parameters import read_regular_file
from .tables import TableError

MANIFEST = "kelvarn.manifest"
FIRST_LINE = "kelvarn manifest 1"
READ_LIMIT = 1 << 20  # bytes of a manifest read at most: it names a few files
CRC_BLOCK = 1 << 20  # bytes read at a time to checksum a file


class ManifestError(TableError):
    """Files of a run directory that do not belong to the run its manifest
    describes, or a manifest that cannot be used (a `TableError`).

    Parameters
    ----------
    message : str
        What is wrong, naming the files.
    files : sequence of str, optional
        The files that do not belong.

    Attributes
    ----------
    files : tuple of str
        The names of the files that do not belong (empty for a bad
        manifest).
    """

    def __init__(self, message, files=()):
        super().__init__(message)
        self.files = tuple(files)


class Manifest:
    """A run's manifest (``kelvarn.manifest``) as read.

    Parameters
    ----------
    path : path
        The manifest file.
    text : bytes
        Its content.

    Attributes
    ----------
    path : str
        The manifest file.
    text : bytes
        Its content.
    version : str or None
        The version of the program that wrote it.
    inputs : list of (str, int, int)
        (name, size in bytes, CRC-32) of the parameter files, in reading
        order.
    tables : list of (str, int, int)
        (name, size in bytes, CRC-32) of the tables published.
    options : dict of str to str
        The physics options, as text.
    other : list of str
        Lines of kinds not known here, as they are.

    Raises
    ------
    ManifestError
        Not a manifest (not ASCII, another first line), or an incomplete
        one (no ``end`` line: the run did not finish).
    """

    def __init__(self, path, text):
        self.path, self.text = path, text
        self.version, self.inputs, self.tables = None, [], []
        self.options, self.other = {}, []
        lines = text.split(b"\n")
        if lines[-1] == b"":
            lines.pop()
        try:
            lines = [line.decode("ascii") for line in lines]
        except UnicodeDecodeError:
            raise ManifestError(
                "%s is not a kelvarn manifest (it is not ASCII text)" % path
            ) from None
        if not lines or lines[0] != FIRST_LINE:
            raise ManifestError(
                "%s is not a kelvarn manifest (its first line is not %r)" % (path, FIRST_LINE)
            )
        if lines[-1] != "end" or len(lines) < 2:
            raise ManifestError(
                "%s is incomplete (it does not end with 'end'): the run that "
                "wrote it did not finish" % path
            )
        for number, line in enumerate(lines[1:-1], start=2):
            fields = line.split(" ")
            kind = fields[0]
            if kind in ("input", "table"):
                entry = _file_entry(path, number, fields)
                (self.inputs if kind == "input" else self.tables).append(entry)
            elif kind == "version" and len(fields) == 2:
                self.version = fields[1]
            elif kind == "option" and len(fields) >= 3:
                self.options[fields[1]] = " ".join(fields[2:])
            elif kind == "end":
                raise ManifestError("%s, line %d: 'end' before the last line" % (path, number))
            else:
                self.other.append(line)

    @classmethod
    def read(cls, directory):
        """The manifest of a run directory.

        Parameters
        ----------
        directory : path
            The run directory.

        Returns
        -------
        Manifest or None
            None when the directory has no manifest.

        Raises
        ------
        ManifestError
            A manifest that cannot be read or used.
        """
        path = os.path.join(directory, MANIFEST)
        if not os.path.lexists(path):
            return None
        try:
            text = read_regular_file(path, READ_LIMIT + 1)
        except OSError as failure:
            raise ManifestError(
                "cannot read %s: %s" % (path, failure.strerror or failure)
            ) from None
        if len(text) > READ_LIMIT:
            raise ManifestError(
                "%s is not a kelvarn manifest (more than %d bytes)" % (path, READ_LIMIT)
            )
        return cls(path, text)

    @property
    def files(self):
        """Every file the manifest names: {name: (size in bytes, CRC-32)}."""
        return {name: (size, crc) for name, size, crc in self.inputs + self.tables}

    def check_files(self, directory, used=()):
        """Checks the files of a directory against the manifest.

        A parameter file that is missing is not reported: nothing of another
        run comes in with it, and the reader says what it lacks
        (`History.load` takes its values as ``parameters=``).

        Parameters
        ----------
        directory : path
            The run directory.
        used : iterable of str, optional
            Names of the files a reader takes from the directory.

        Raises
        ------
        ManifestError
            Naming each file of the manifest missing from `directory`, of
            another size or another CRC-32 (the size is checked first), and
            each of the files `used` that the manifest does not name.
        """
        self._refuse(directory, self._wrong(directory, used))

    def _wrong(self, directory, used):
        wrong = []
        files = self.files
        inputs = {name for name, _, _ in self.inputs}
        for name, (size, crc) in files.items():
            path = os.path.join(directory, name)
            try:
                found = os.stat(path)
            except FileNotFoundError:
                if name not in inputs:
                    wrong.append((name, "missing"))
                continue
            except OSError as failure:
                wrong.append((name, failure.strerror or str(failure)))
                continue
            if not stat.S_ISREG(found.st_mode):
                wrong.append((name, "not a regular file"))
            elif found.st_size != size:
                wrong.append((name, "%d bytes, the run wrote %d" % (found.st_size, size)))
            else:
                try:
                    found_crc = file_crc(path)
                except OSError as failure:
                    wrong.append((name, "unreadable: %s" % (failure.strerror or failure)))
                    continue
                if found_crc != crc:
                    wrong.append((name, "CRC-32 %08x, the run wrote %08x" % (found_crc, crc)))
        for name in used:
            if name not in files:
                wrong.append((name, "not named in it"))
        return wrong

    def _refuse(self, directory, wrong):
        if wrong:
            raise ManifestError(
                "%s: %s %s not of the run that %s describes (%s); the files of different "
                "runs are not read together: run kelvarn again in this directory"
                % (
                    directory,
                    ", ".join(name for name, _ in wrong),
                    "is" if len(wrong) == 1 else "are",
                    MANIFEST,
                    "; ".join("%s: %s" % item for item in wrong),
                ),
                [name for name, _ in wrong],
            )


def _file_entry(path, number, fields):
    if len(fields) != 4:
        raise ManifestError(
            "%s, line %d: %r is not '%s NAME SIZE CRC'"
            % (path, number, " ".join(fields), fields[0])
        )
    _, name, size, crc = fields
    if not name or "/" in name or name in (".", ".."):
        raise ManifestError(
            "%s, line %d: %r is not the name of a file of the run" % (path, number, name)
        )
    if not (size.isdigit() and len(crc) == 8 and all(c in "0123456789abcdef" for c in crc)):
        raise ManifestError(
            "%s, line %d: %r is not '%s NAME SIZE CRC' (a size in bytes, a "
            "CRC-32 in 8 lowercase hex digits)" % (path, number, " ".join(fields), fields[0])
        )
    return name, int(size), int(crc, 16)


def file_crc(path):
    """The CRC-32 of a regular file, as :func:`zlib.crc32` computes it, read
    a block at a time (opened without waiting: `OSError` for a FIFO or device
    put under its name since it was looked at).

    Parameters
    ----------
    path : path
        The file.

    Returns
    -------
    int
        The CRC-32, from 0 to 2^32 - 1.
    """
    crc = 0
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    with os.fdopen(descriptor, "rb") as f:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise OSError(errno.EINVAL, "not a regular file", path)
        while True:
            block = f.read(CRC_BLOCK)
            if not block:
                return crc
            crc = zlib.crc32(block, crc)
