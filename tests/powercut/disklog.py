# The log logfs writes (see logfs.c): the disk's writes, zeroings, flushes
# and marks in the order the disk took them, and the disk images made from it.
import ctypes
import errno
import mmap
import os
import struct
from dataclasses import dataclass

MAGIC = b"PCLOG1\0\0"
HEAD = struct.Struct("<BBHIQ")

_libc = ctypes.CDLL(None, use_errno=True)
_libc.fallocate.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_long, ctypes.c_long]
FALLOC_FL_KEEP_SIZE, FALLOC_FL_PUNCH_HOLE = 0x01, 0x02
ZEROS = bytes(1 << 20)


@dataclass
class Record:
    kind: str        # W write, Z zeroing, F flush, M mark
    flag: int
    offset: int
    length: int
    at: int          # where the bytes of a write or mark start in the log file


class DiskLog:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self._map = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        m = self._map
        if len(m) < 16 or m[:8] != MAGIC:
            raise ValueError(f"{path} is not a disk log")
        self.size = struct.unpack_from("<Q", m, 8)[0]
        self.records = []
        pos = 16
        while pos + HEAD.size <= len(m):
            kind, flag, _, length, offset = HEAD.unpack_from(m, pos)
            pos += HEAD.size
            kind = chr(kind)
            if kind not in "WZFM":
                raise ValueError(f"{path}: unknown record {kind!r} at byte {pos - HEAD.size}")
            at = pos
            if kind in "WM":
                pos += length
                if pos > len(m):
                    raise ValueError(f"{path}: the last record is cut short")
            self.records.append(Record(kind, flag, offset, length, at))
        if pos != len(m):
            raise ValueError(f"{path}: {len(m) - pos} bytes after the last whole record")

    def data(self, record):
        return memoryview(self._map)[record.at:record.at + record.length]

    def marks(self):
        """[(index, text)] of every mark."""
        return [(i, bytes(self.data(r)).decode("utf-8", "replace").strip())
                for i, r in enumerate(self.records) if r.kind == "M"]

    def mark(self, text):
        found = [i for i, t in self.marks() if t == text]
        if len(found) != 1:
            raise ValueError(f"{self.path}: mark {text!r} found {len(found)} times")
        return found[0]

    def apply(self, fd, indices):
        """Writes the writes and zeroings among records[indices] into the
        image open as fd, in the order given."""
        for i in indices:
            r = self.records[i]
            if r.kind == "W":
                view, done = self.data(r), 0
                while done < r.length:
                    done += os.pwrite(fd, view[done:], r.offset + done)
            elif r.kind == "Z":
                zero_range(fd, r.offset, r.length)


def zero_range(fd, offset, length):
    if _libc.fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0:
        return
    if ctypes.get_errno() not in (errno.EOPNOTSUPP, errno.ENOSYS):
        raise OSError(ctypes.get_errno(), "fallocate")
    done = 0
    while done < length:
        done += os.pwrite(fd, ZEROS[:min(len(ZEROS), length - done)], offset + done)


def sparse_copy(source, target):
    """Copies the file source to target, holes as holes."""
    with open(source, "rb") as s, open(target, "wb") as t:
        size = os.fstat(s.fileno()).st_size
        os.ftruncate(t.fileno(), size)
        pos = 0
        while pos < size:
            try:
                data = os.lseek(s.fileno(), pos, os.SEEK_DATA)
            except OSError as e:
                if e.errno == errno.ENXIO:
                    break
                raise
            hole = os.lseek(s.fileno(), data, os.SEEK_HOLE)
            at = data
            while at < hole:
                try:
                    n = os.copy_file_range(s.fileno(), t.fileno(), hole - at, at, at)
                except OSError as e:
                    # Between two file systems some kernels refuse it.
                    if e.errno not in (errno.EXDEV, errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP):
                        raise
                    piece = os.pread(s.fileno(), min(hole - at, 1 << 22), at)
                    n = os.pwrite(t.fileno(), piece, at) if piece else 0
                if n <= 0:
                    raise OSError(errno.EIO, f"copying {source} stopped at byte {at}")
                at += n
            pos = hole


def new_image(path, size):
    with open(path, "wb") as f:
        os.ftruncate(f.fileno(), size)
