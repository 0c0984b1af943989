"""The package's one writer of user paths: the only module that renames or removes them.

A file is written whole to a temporary in a private folder, flushed to the disk,
and only then put in place, by the library export's target table (include/imgop.h):

    target                            written by
    missing                           a new file, renamed into place
    regular file, rename keeps it     a new file, renamed over it
    regular file, rename damages it   rewriting it in place from the complete file
    FIFO, character device            writing the complete file through to it
    folder, socket, block device      nothing: refused
    file the caller cannot write      nothing: refused

A symbolic link is followed to its final target, which the table applies to; the
link stays a link. A rename keeps a regular file whole when it has one link, its
folder is writable, and its owner, group, permission bits, ACL and extended
attributes can all be given to the new file. Every failure raises WriteError.
"""

from __future__ import annotations

import ctypes
import errno
import os
import shutil
import stat
import tempfile
import time
from typing import Optional

from ._errors import ImgopError
from ._rules import TEMPORARY_PREFIX as PREFIX
from ._rules import reason

_MAX_LINKS = 40  # the kernel's own limit
_CHUNK = 1 << 16


class WriteError(ImgopError):
    """A file could not be written; .reason says why, without the call."""

    def __init__(self, reason: str):
        super().__init__(reason)
        self.reason = reason


def _why(error: OSError) -> str:
    return error.strerror or str(error)


def resolve(path: str) -> str:
    """path with its symbolic links followed as a write would (a dangling link's final name)."""
    current = os.fsdecode(path)
    for _ in range(_MAX_LINKS + 1):
        try:
            status = os.lstat(current)
        except FileNotFoundError:
            return current
        except OSError as error:
            raise WriteError(reason("target_unexamined", cause=_why(error))) from None
        if not stat.S_ISLNK(status.st_mode):
            return current
        try:
            link = os.readlink(current)
        except OSError as error:
            raise WriteError(reason("link_unreadable", cause=_why(error))) from None
        current = link if link.startswith("/") else os.path.join(os.path.dirname(current), link)
    raise WriteError(reason("link_loop"))


def _folder(path: str) -> str:
    return os.path.dirname(path) or "."


def target_problem(path) -> Optional[str]:
    """Why path cannot be written by the table above (checked again when it is), or None."""
    try:
        final = resolve(path)
    except WriteError as error:
        return error.reason
    try:
        status = os.lstat(final)
    except FileNotFoundError:
        folder = _folder(final)
        if not os.path.isdir(folder):
            return reason("no_folder", folder=repr(folder))
        if not os.access(folder, os.W_OK | os.X_OK, effective_ids=True):
            return reason("folder_locked", folder=repr(folder))
        return None
    except OSError as error:
        return reason("target_unexamined", cause=_why(error))
    mode = status.st_mode
    if stat.S_ISDIR(mode):
        return reason("target_folder")
    if not (stat.S_ISREG(mode) or stat.S_ISFIFO(mode) or stat.S_ISCHR(mode)):
        return reason("target_special")
    if stat.S_ISREG(mode) and not os.access(final, os.W_OK, effective_ids=True):
        return reason("target_locked")
    return None


def private_folder(where: str, prefix: str = PREFIX, suffix: str = "") -> str:
    """A new folder (mode 0700) in where, for temporaries; WriteError when it cannot be made."""
    try:
        return tempfile.mkdtemp(prefix=prefix, suffix=suffix, dir=where)
    except OSError as error:
        raise WriteError(reason("no_temporary", folder=repr(where), cause=_why(error))) from None


def remove_folder(folder: str) -> None:
    """Removes a folder this package made, also while a worker still writes into it."""
    for _ in range(100):
        shutil.rmtree(folder, ignore_errors=True)
        if not os.path.lexists(folder):
            return
        time.sleep(0.01)


_PATH_MAX = 4096


def _short_enough(where: str, suffix: str) -> str:
    """where, or its nearest writable ancestor on the same file system when the
    temporary's path would pass PATH_MAX there (the rename works across folders)."""
    spare = len(PREFIX) + 8 + len("/image") + len(os.fsencode(suffix)) + 2
    folder = os.path.abspath(where)
    while len(os.fsencode(folder)) + spare >= _PATH_MAX:
        parent = os.path.dirname(folder)
        if not _same_device(parent, where):
            break
        folder = parent
    if folder != os.path.abspath(where) and not os.access(folder, os.W_OK | os.X_OK):
        raise WriteError(reason("path_too_long"))
    return folder


def _write_all(descriptor: int, data) -> None:
    view = memoryview(data).cast("B")
    while view:
        done = os.write(descriptor, view)
        if done <= 0:
            raise OSError(errno.EIO, "short write")
        view = view[done:]


def _same_device(a: str, b: str) -> bool:
    try:
        return os.stat(a).st_dev == os.stat(b).st_dev
    except OSError:
        return False


class Replacement:
    """A file written whole to a private temporary (.path), put in place by commit().

    target: the path to write; suffix: the temporary's extension (an encoder may
    pick its format from it); within: a folder of private temporaries to use when
    it is on the target's file system (the batch command's run folder). Holds only
    paths, so it can travel to another process and be committed there.
    """

    def __init__(self, target, suffix: str = "", within: Optional[str] = None):
        self.target = os.fsdecode(os.fspath(target))
        self.described = repr(self.target)  # how a caller's messages name this write
        problem = target_problem(self.target)
        if problem:
            raise WriteError(problem)
        self.final = resolve(self.target)
        folder = _folder(self.final)
        try:
            special = not stat.S_ISREG(os.lstat(self.final).st_mode)
        except FileNotFoundError:
            special = False
        except OSError as error:
            raise WriteError(reason("target_unexamined", cause=_why(error))) from None
        if special:
            where = tempfile.gettempdir()
        elif within is not None and _same_device(within, folder):
            where = within
        elif os.access(folder, os.W_OK | os.X_OK, effective_ids=True):
            where = folder
        else:
            where = tempfile.gettempdir()
        self.folder = private_folder(_short_enough(where, suffix))
        self.path = os.path.join(self.folder, "image" + suffix)

    def __enter__(self) -> "Replacement":
        return self

    def __exit__(self, *exc) -> None:
        self.discard()

    def write(self, data) -> None:
        """Writes data (bytes-like) as the whole temporary, every byte checked."""
        try:
            flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
            descriptor = os.open(self.path, flags, 0o666)  # the umask and default ACL apply
            try:
                _write_all(descriptor, data)
            finally:
                os.close(descriptor)
        except OSError as error:
            raise WriteError(reason("not_written", cause=_why(error))) from None

    def discard(self) -> None:
        """Removes the temporary and its folder (nothing else); safe to repeat."""
        if self.folder is not None:
            remove_folder(self.folder)
            self.folder = None

    def commit(self) -> None:
        """Flushes the temporary and puts it in place; WriteError on any failure (the target
        then unchanged, except when the in-place rewrite itself fails)."""
        try:
            self._place()
        except OSError as error:
            raise WriteError(reason("not_placed", cause=_why(error))) from None
        finally:
            self.discard()

    def _place(self) -> None:
        descriptor = os.open(self.path, os.O_RDONLY | os.O_CLOEXEC)
        try:
            os.fsync(descriptor)
            try:
                old = os.lstat(self.final)
            except FileNotFoundError:
                old = None
            if old is None or stat.S_ISREG(old.st_mode):
                if old is not None and not os.access(self.final, os.W_OK, effective_ids=True):
                    raise WriteError(reason("target_locked"))
                if old is None or self._renamable(old):
                    os.replace(self.path, self.final)
                    _sync_folder(_folder(self.final))
                    return
                self._copy(descriptor, regular=True)
            elif stat.S_ISFIFO(old.st_mode) or stat.S_ISCHR(old.st_mode):
                self._copy(descriptor, regular=False)
            else:
                raise WriteError(target_problem(self.final) or reason("target_changed"))
        finally:
            os.close(descriptor)

    def _renamable(self, old: os.stat_result) -> bool:
        """Whether a rename keeps everything the target has: then given to the temporary."""
        # A link count of 0: a concurrent rename replaced the file just seen.
        if old.st_nlink > 1 or not _same_device(self.folder, _folder(self.final)):
            return False
        if not os.access(_folder(self.final), os.W_OK | os.X_OK, effective_ids=True):
            return False
        try:
            made = os.lstat(self.path)
            if (made.st_uid, made.st_gid) != (old.st_uid, old.st_gid):
                os.chown(self.path, old.st_uid, old.st_gid)
            os.chmod(self.path, stat.S_IMODE(old.st_mode) & 0o777)
            wanted = set(_attributes(self.final))
            for name in set(_attributes(self.path)) - wanted:
                os.removexattr(self.path, name)
            for name in wanted:
                value = os.getxattr(self.final, name, follow_symlinks=False)
                os.setxattr(self.path, name, value)
            # Setting an ACL rewrites the group bits (its mask): they must still be the target's.
            return stat.S_IMODE(os.lstat(self.path).st_mode) == stat.S_IMODE(old.st_mode) & 0o777
        except OSError:
            return False

    def _copy(self, source: int, regular: bool) -> None:
        """The complete temporary written into the target (in place, or through a FIFO)."""
        flags = os.O_WRONLY | os.O_NOCTTY | os.O_CLOEXEC | (os.O_NOFOLLOW if regular else 0)
        target = os.open(self.final, flags)
        try:
            if regular and not stat.S_ISREG(os.fstat(target).st_mode):
                raise WriteError(reason("target_changed"))
            offset = 0
            while True:
                chunk = os.pread(source, _CHUNK, offset)
                if not chunk:
                    break
                _write_all(target, chunk)
                offset += len(chunk)
            if regular:
                os.ftruncate(target, offset)
                os.fsync(target)
        finally:
            os.close(target)


def _attributes(path: str):
    try:
        return os.listxattr(path, follow_symlinks=False)
    except OSError as error:
        if error.errno == errno.ENOTSUP:
            return []
        raise


def _sync_folder(folder: str) -> None:
    """The folder's entry of a rename made durable; best effort."""
    try:
        descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        return
    try:
        os.fsync(descriptor)
    except OSError:
        pass
    finally:
        os.close(descriptor)


_RENAME_NOREPLACE = 1
_AT_FDCWD = -100


def place_folder(built: str, out: str) -> None:
    """Renames the finished folder built to out, which must not exist: never replaces or
    removes anything at out (WriteError when something is there)."""
    libc = ctypes.CDLL(None, use_errno=True)
    renameat2 = getattr(libc, "renameat2", None)
    if renameat2 is not None:
        result = renameat2(
            _AT_FDCWD, os.fsencode(built), _AT_FDCWD, os.fsencode(out), _RENAME_NOREPLACE
        )
        if result == 0:
            _sync_folder(_folder(out))
            return
        number = ctypes.get_errno()
        if number == errno.EEXIST:
            raise WriteError(reason("result_appeared", out=out))
        if number not in (errno.EINVAL, errno.ENOSYS):
            raise WriteError(reason("result_not_renamed", out=out, cause=os.strerror(number)))
    if os.path.lexists(out):
        raise WriteError(reason("result_appeared", out=out))
    try:
        os.rename(built, out)
    except OSError as error:
        raise WriteError(reason("result_not_renamed", out=out, cause=_why(error))) from None
    _sync_folder(_folder(out))
