"""A folder served through FUSE whose names are found whatever their letter
case, as on FAT, exFAT or an SMB share: casefold_fs.py STORE MOUNTPOINT.
Names are kept as they were made; a lookup takes the first entry that is the
same name in another case."""
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class CaseFolding(Operations):
    def __init__(self, store):
        self.store = store

    def _real(self, path):
        at = self.store
        for part in [p for p in path.split("/") if p]:
            try:
                names = os.listdir(at)
            except OSError:
                names = []
            same = [n for n in names if n == part] or [n for n in names if n.lower() == part.lower()]
            at = os.path.join(at, same[0] if same else part)
        return at

    def _call(self, f, *args):
        try:
            return f(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._real(path))
        keys = ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size", "st_uid", "st_ino")
        return {k: getattr(st, k) for k in keys}

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise FuseOSError(13)

    def readdir(self, path, fh):
        return [".", ".."] + self._call(os.listdir, self._real(path))

    def mkdir(self, path, mode):
        self._call(os.mkdir, self._real(path), mode)

    def rmdir(self, path):
        self._call(os.rmdir, self._real(path))

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def open(self, path, flags):
        return self._call(os.open, self._real(path), flags)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        return self._call(os.pwrite, fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def unlink(self, path):
        self._call(os.unlink, self._real(path))

    def rename(self, old, new):
        self._call(os.rename, self._real(old), self._real(new))

    def link(self, target, source):
        self._call(os.link, self._real(source), self._real(target))

    def truncate(self, path, length, fh=None):
        self._call(os.truncate, self._real(path), length)

    def chmod(self, path, mode):
        self._call(os.chmod, self._real(path), mode)

    def chown(self, path, uid, gid):
        self._call(os.chown, self._real(path), uid, gid)

    def utimens(self, path, times=None):
        self._call(os.utime, self._real(path), times)


if __name__ == "__main__":
    FUSE(CaseFolding(sys.argv[1]), sys.argv[2], foreground=True, use_ino=True)
