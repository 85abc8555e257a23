"""A folder served through FUSE as it is, without the renames that exchange
or never replace (as on NFS or a FUSE file system): passthrough_fs.py STORE
MOUNTPOINT [--no-links] (--no-links: hard links refused with EPERM too)."""
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class Passthrough(Operations):
    def __init__(self, store, links):
        self.store = store
        self.links = links

    def _real(self, path):
        return os.path.join(self.store, path.lstrip("/"))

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

    def readlink(self, path):
        return self._call(os.readlink, self._real(path))

    def symlink(self, target, source):
        self._call(os.symlink, source, self._real(target))

    def mkdir(self, path, mode):
        self._call(os.mkdir, self._real(path), mode)

    def rmdir(self, path):
        self._call(os.rmdir, self._real(path))

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._real(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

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
        if not self.links:
            raise FuseOSError(1)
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
    FUSE(Passthrough(sys.argv[1], "--no-links" not in sys.argv[3:]), sys.argv[2], foreground=True, use_ino=True)
