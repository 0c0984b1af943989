"""One table of hostile targets for every writer: the library's export, Python's
write_image, Node's writeImage and LuaJIT's write_image.

Each row builds a target, writes one image to it with each writer (in a child
process: as another, unused uid for the rows about permissions when the suite
runs as root, as the caller otherwise) and states what is left behind, the same
for every writer.
"""

import contextlib
import glob
import os
import pwd
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
from pathlib import Path
from typing import Optional

import numpy as np
import pytest

import imgop

ROOT = os.geteuid() == 0
PACKAGE = Path(__file__).resolve().parents[1]

CHILD = r"""
import os, sys
import numpy as np
import imgop

writer, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
if size:
    image = np.random.default_rng(7).integers(0, 256, (size, size), dtype=np.uint8)
else:
    image = (np.arange(48 * 64).reshape(48, 64) % 251).astype(np.uint8)
try:
    if writer == "library":
        data = np.ascontiguousarray(image, np.float32)
        h, w = data.shape
        call = imgop._lib.call("imgop_exportgrayimage_c", data.ctypes.data, w, h, os.fsencode(path))
        print("ok" if call == 0 else f"status {call}")
    else:
        imgop.write_image(path, image)
        print("ok")
except imgop.ImgopError as error:
    print(f"error {error}")
"""

# The same image from Node and LuaJIT: the ramp above, or size x size noise (xorshift).
NODE_CHILD = r"""
const imgop = await import(process.env.IMGOP_NODE_MODULE);
const [path, size] = [process.argv[2], Number(process.argv[3])];
const [w, h] = size ? [size, size] : [64, 48];
const image = new Uint8Array(w * h);
let x = 7;
for (let i = 0; i < image.length; i++) {
  x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
  image[i] = size ? x >>> 24 : i % 251;
}
try {
  imgop.writeImage(path, image, w, h);
  console.log('ok');
} catch (error) {
  if (!(error instanceof imgop.ImgopError)) throw error;
  console.log(`error ${error.message}`);
}
"""

LUA_CHILD = r"""
package.path = os.getenv("IMGOP_LUA_MODULES") .. "/?.lua;" .. package.path
local imgop, ffi, bit = require("imgop"), require("ffi"), require("bit")
local path, size = arg[1], tonumber(arg[2])
local w, h = 64, 48
if size > 0 then w, h = size, size end
local image, x = ffi.new("uint8_t[?]", w * h), 7
for i = 0, w * h - 1 do
  x = bit.bxor(x, bit.lshift(x, 13))
  x = bit.bxor(x, bit.rshift(x, 17))
  x = bit.bxor(x, bit.lshift(x, 5))
  image[i] = size > 0 and bit.rshift(x, 24) or i % 251
end
local ok, e = pcall(imgop.write_image, path, image, w, h)
if ok then
  print("ok")
elseif imgop.is_error(e, "ImgopError") then
  print("error " .. e.message)
else
  error(e, 0)
end
"""

WRITERS = ["library", "package", "node", "lua"]
HOSTS = Path(__file__).resolve().parents[2]


def _unused_id() -> int:
    number = 54321
    while True:
        try:
            pwd.getpwuid(number)
        except KeyError:
            return number
        number += 1


OTHER = _unused_id() if ROOT else os.getuid()


def _host_missing(writer) -> Optional[str]:
    """Why writer's host cannot run here, or None."""
    if writer not in ("node", "lua"):
        return None
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        return "Node and LuaJIT under AddressSanitizer; the release run covers them"
    if writer == "lua":
        return None if shutil.which("luajit") else "luajit not installed"
    if shutil.which("node") and (HOSTS / "node" / "node_modules" / "koffi").is_dir():
        return None
    return "node or koffi not installed (bash scripts/test-node.sh installs them)"


def write(writer, path, *, as_other=False, size=0) -> str:
    """Runs one write in a child; its one line: 'ok', 'status N' or 'error ...'."""
    program, code = {
        "node": (["node", "--input-type=module", "-"], NODE_CHILD),
        "lua": (["luajit", "-"], LUA_CHILD),
    }.get(writer, ([sys.executable, "-"], CHILD))
    command = program + ([writer] if code is CHILD else []) + [str(path), str(size)]
    if as_other and ROOT:
        command = ["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups"] + command
    env = dict(
        os.environ,
        PYTHONPATH=str(PACKAGE),
        IMGOP_NODE_MODULE=str(HOSTS / "node" / "imgop.js"),
        IMGOP_LUA_MODULES=str(HOSTS / "lua"),
    )
    done = subprocess.run(
        command, input=code, capture_output=True, text=True, env=env, timeout=120, cwd="/"
    )
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


@pytest.fixture(params=WRITERS)
def writer(request):
    missing = _host_missing(request.param)
    if missing:
        pytest.skip(missing)
    return request.param


@pytest.fixture
def folder():
    """A folder every uid can reach (pytest's own is private to the caller)."""
    made = Path(tempfile.mkdtemp(prefix="imgop-targets-"))
    made.chmod(0o755)
    yield made
    subprocess.run(["umount", "-q", str(made / "small")], stderr=subprocess.DEVNULL)
    shutil.rmtree(made, ignore_errors=True)


RAMP = (np.arange(48 * 64).reshape(48, 64) % 251).astype(np.uint8)


@pytest.fixture
def expected(folder, writer):
    """The bytes writer gives a fresh file (the ramp's pixels from every host; the
    library's export maps their range to 0..255)."""
    fresh = folder / f"fresh-{writer}.png"
    assert write(writer, fresh) == "ok"
    data = fresh.read_bytes()
    if writer != "library":
        assert np.array_equal(imgop.read_image(fresh), RAMP)
    fresh.unlink()
    return data


def entries(path):
    return sorted(os.listdir(path))


def acl(path) -> str:
    return subprocess.run(["getfacl", "-cp", str(path)], capture_output=True, text=True).stdout


# --------------------------------------------------------------------------- the rows
# Each row: (name, needs root, runs as the other uid); its function builds the target
# in `folder`, returns it and a check(outcome, expected bytes) of what is left behind.


def new_file(folder):
    def check(outcome, data):
        assert outcome == "ok"
        assert (folder / "n.png").read_bytes() == data and entries(folder) == ["n.png"]

    return folder / "n.png", check


def plain_file(folder):
    target = folder / "f.png"
    target.write_bytes(b"old")
    target.chmod(0o640)

    def check(outcome, data):
        assert outcome == "ok"
        assert target.read_bytes() == data and stat.S_IMODE(target.stat().st_mode) == 0o640
        assert entries(folder) == ["f.png"]

    return target, check


def unwritable_file(folder):
    target = folder / "f.png"
    target.write_bytes(b"old")
    target.chmod(0o444)
    folder.chmod(0o777)  # only the file is locked

    def check(outcome, data):
        assert outcome == "status 1" or outcome.endswith("failed: the target file is not writable")
        assert target.read_bytes() == b"old" and stat.S_IMODE(target.stat().st_mode) == 0o444
        assert entries(folder) == ["f.png"]

    return target, check


def symlink(folder):
    real = folder / "real.png"
    real.write_bytes(b"old")
    (folder / "x.png").symlink_to("real.png")

    def check(outcome, data):
        assert outcome == "ok"
        assert (folder / "x.png").is_symlink() and real.read_bytes() == data

    return folder / "x.png", check


def dangling_symlink(folder):
    (folder / "x.png").symlink_to("made.png")

    def check(outcome, data):
        assert outcome == "ok"
        assert (folder / "x.png").is_symlink() and (folder / "made.png").read_bytes() == data

    return folder / "x.png", check


def two_links(folder):
    first = folder / "a.png"
    first.write_bytes(b"old")
    os.link(first, folder / "b.png")
    inode = first.stat().st_ino

    def check(outcome, data):
        assert outcome == "ok"
        assert first.read_bytes() == data == (folder / "b.png").read_bytes()
        assert first.stat().st_ino == inode and first.stat().st_nlink == 2
        assert entries(folder) == ["a.png", "b.png"]

    return folder / "b.png", check


def extended_acl(folder):
    target = folder / "f.png"
    target.write_bytes(b"old")
    target.chmod(0o640)
    if shutil.which("setfacl") is None:
        pytest.skip("no setfacl")
    made = subprocess.run(["setfacl", "-m", "u:12345:rw-,g::r--", str(target)])
    if made.returncode != 0:
        pytest.skip("the file system has no ACLs")
    before = acl(target)
    assert "group::r--" in before and "user:12345:rw-" in before

    def check(outcome, data):
        assert outcome == "ok"
        assert target.read_bytes() == data and acl(target) == before
        assert entries(folder) == ["f.png"]

    return target, check


def extended_attribute(folder):
    target = folder / "f.png"
    target.write_bytes(b"old")
    try:
        os.setxattr(target, "user.note", b"kept")
    except OSError:
        pytest.skip("the file system has no user attributes")

    def check(outcome, data):
        assert outcome == "ok"
        assert target.read_bytes() == data and os.getxattr(target, "user.note") == b"kept"

    return target, check


def setgid_folder(folder):
    shared = folder / "shared"
    shared.mkdir()
    os.chown(shared, -1, 4321)
    shared.chmod(0o2775)
    target = shared / "f.png"
    target.write_bytes(b"old")
    os.chown(target, -1, os.getegid())  # not the folder's group

    def check(outcome, data):
        assert outcome == "ok"
        assert target.read_bytes() == data and target.stat().st_gid == os.getegid()

    return target, check


def read_only_folder(folder):
    locked = folder / "locked"
    locked.mkdir()
    target = locked / "f.png"
    target.write_bytes(b"old")
    os.chown(locked, OTHER, OTHER)
    os.chown(target, OTHER, OTHER)
    locked.chmod(0o555)
    inode = target.stat().st_ino

    def check(outcome, data):
        assert outcome == "ok"
        assert target.read_bytes() == data and target.stat().st_ino == inode
        assert entries(locked) == ["f.png"]

    return target, check


def another_users_file(folder):
    target = folder / "f.png"
    target.write_bytes(b"old")
    target.chmod(0o666)
    folder.chmod(0o777)
    owner = target.stat().st_uid

    def check(outcome, data):
        assert outcome == "ok"
        assert target.read_bytes() == data and target.stat().st_uid == owner
        assert stat.S_IMODE(target.stat().st_mode) == 0o666
        assert entries(folder) == ["f.png"]

    return target, check


def fifo(folder):
    target = folder / "f.png"
    os.mkfifo(target)
    received = []
    reader = threading.Thread(target=lambda: received.append(target.read_bytes()), daemon=True)
    reader.start()

    def check(outcome, data):
        assert outcome == "ok"
        reader.join(10)
        assert received == [data] and stat.S_ISFIFO(target.lstat().st_mode)

    return target, check


def device(folder):
    (folder / "x.png").symlink_to("/dev/null")

    def check(outcome, data):
        assert outcome == "ok" and (folder / "x.png").is_symlink()

    return folder / "x.png", check


def a_folder(folder):
    target = folder / "d.png"
    target.mkdir()
    (target / "inside").write_bytes(b"kept")

    def check(outcome, data):
        assert outcome == "status 1" or outcome.endswith("failed: the target is a folder")
        assert entries(target) == ["inside"]
        assert entries(folder) == ["d.png"]

    return target, check


def a_socket(folder):
    target = folder / "s.png"
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(str(target))

    def check(outcome, data):
        listener.close()
        assert outcome == "status 1" or outcome.endswith(
            "failed: the target is a socket or block device"
        )
        assert stat.S_ISSOCK(target.lstat().st_mode)
        assert entries(folder) == ["s.png"]

    return target, check


def long_path(folder):
    deep, length = folder, len(str(folder))
    while length < 4090 - 210:
        deep = deep / ("d" * 200)
        length += 201
    deep = deep / ("e" * (4090 - length - 7))
    os.makedirs(deep)
    target = deep / "x.png"
    assert len(os.fsencode(target)) == 4090

    def check(outcome, data):
        assert outcome == "ok" and target.read_bytes() == data and entries(deep) == ["x.png"]

    return target, check


ROWS = [
    # name, needs root, runs as the other uid
    (new_file, False, False),
    (plain_file, False, False),
    (unwritable_file, False, True),
    (symlink, False, False),
    (dangling_symlink, False, False),
    (two_links, False, False),
    (extended_acl, False, False),
    (extended_attribute, False, False),
    (setgid_folder, True, False),
    (read_only_folder, False, True),
    (another_users_file, True, True),
    (fifo, False, False),
    (device, False, False),
    (a_folder, False, False),
    (a_socket, False, False),
    (long_path, False, False),
]


@pytest.mark.parametrize("row, needs_root, as_other", ROWS, ids=[r[0].__name__ for r in ROWS])
def test_hostile_targets(row, needs_root, as_other, writer, folder, expected):
    if needs_root and not ROOT:
        pytest.skip("needs root to build the target")
    target, check = row(folder)
    check(write(writer, target, as_other=as_other), expected)


# --------------------------------------------------------------------------- a full disk


@contextlib.contextmanager
def small_disk(folder, options="size=1m"):
    """A 1 MiB tmpfs at folder/small."""
    disk = folder / "small"
    disk.mkdir()
    mounted = subprocess.run(
        ["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(disk)], capture_output=True
    )
    if mounted.returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        yield disk
    finally:
        subprocess.run(["umount", "-q", str(disk)])


def fill(disk, free_pages):
    """Fills the disk until exactly free_pages pages are free."""
    page = os.statvfs(disk).f_frsize
    descriptor = os.open(disk / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.statvfs(disk).f_bavail > free_pages:
            os.write(descriptor, b"\0" * page)
    finally:
        os.close(descriptor)
    assert os.statvfs(disk).f_bavail == free_pages


SIZE = 200  # 40 000 samples: every format's file spans several pages


@pytest.mark.parametrize("extension", ["png", "bmp", "jpg", "tif", "pgm"])
@pytest.mark.parametrize("where", ["first", "middle", "last"])
def test_a_full_disk_at_any_byte_fails_and_leaves_the_old_file(writer, extension, where, folder):
    if not ROOT:
        pytest.skip("mounting a tmpfs needs root")
    reference = folder / f"reference.{extension}"
    assert write(writer, reference, size=SIZE) == "ok"
    pages = -(-reference.stat().st_size // os.statvfs(folder).f_frsize)
    free = {"first": 0, "middle": pages // 2, "last": pages - 1}[where]
    with small_disk(folder) as disk:
        target = disk / f"old.{extension}"
        target.write_bytes(b"the old file")
        fill(disk, free)
        outcome = write(writer, target, size=SIZE)
        assert outcome != "ok", f"{pages} pages written into {free}"
        assert target.read_bytes() == b"the old file"
        assert entries(disk) == ["filler", f"old.{extension}"]
        assert not glob.glob(str(disk / ".imgop-*"))


def test_no_inode_left_for_the_temporary_folder_is_a_named_failure(writer, folder):
    if not ROOT:
        pytest.skip("mounting a tmpfs needs root")
    with small_disk(folder, "size=1m,nr_inodes=2") as disk:
        target = disk / "old.png"
        target.write_bytes(b"the old file")  # the last inode
        outcome = write(writer, target)
        if writer == "library":
            assert outcome == "status 1"
        else:
            assert outcome.startswith("error") and "no temporary folder can be made" in outcome
        assert target.read_bytes() == b"the old file" and entries(disk) == ["old.png"]


def test_sixteen_threads_writing_one_target_all_succeed(tmp_path):
    image = (np.arange(64).reshape(8, 8) * 3).astype(np.uint8)
    target = tmp_path / "shared.png"
    imgop.write_image(target, image)
    expected, failures = target.read_bytes(), []

    def writes():
        for _ in range(30):
            try:
                imgop.write_image(target, image)
            except imgop.ImgopError as error:
                failures.append(str(error))

    threads = [threading.Thread(target=writes) for _ in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == [] and target.read_bytes() == expected
    assert entries(tmp_path) == ["shared.png"]
