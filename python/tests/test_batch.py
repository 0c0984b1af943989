"""The batch command's guarantees: the plan, complete files only, interruption, one-line errors."""

import os
import re
import resource
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import imgop
from imgop import cli
from test_arguments import SAMPLES
from test_cli import PACKAGE_ROOT, digest, run_command


def _environment(**changes):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(PACKAGE_ROOT), env.get("PYTHONPATH", "")])
    env.update(changes)
    return env


def _gray(path, h=20, w=24, seed=0):
    image = np.random.default_rng(seed).integers(0, 256, (h, w)).astype(np.float32)
    imgop.write_image(path, image)
    return path


def _tree(folder):
    """Every entry below folder (hidden ones included) -> digest of its content."""
    return {
        str(p.relative_to(folder)): (digest(p) if p.is_file() else "dir")
        for p in sorted(folder.rglob("*"))
    }


# --------------------------------------------------------------------------- the plan


def _band_file_named_like_an_input(tmp):
    folder = tmp / "F"
    folder.mkdir()
    _gray(folder / "x.png")
    _gray(folder / "x-0.tif", seed=1)
    args = ["gaussian-gradient", "--scale", "1", "--format", "tif", "--workers", "1"]
    return tmp, args + [folder / "x.png", folder / "x-0.tif", "--out", folder]


def _hard_link_in_the_output_folder(tmp):
    (tmp / "in").mkdir()
    (tmp / "out").mkdir()
    _gray(tmp / "in" / "x.tif")
    os.link(tmp / "in" / "x.tif", tmp / "out" / "x.tif")
    return tmp, ["disc-dilation", "--radius", "1", tmp / "in" / "x.tif", "--out", tmp / "out"]


def _output_folder_is_a_link_to_the_inputs(tmp):
    (tmp / "in").mkdir()
    _gray(tmp / "in" / "x.png")
    (tmp / "link").symlink_to(tmp / "in")
    return tmp, ["disc-dilation", "--radius", "1", tmp / "in" / "x.png", "--out", tmp / "link"]


def _two_inputs_with_one_result_name(tmp):
    for sub in ("a", "b"):
        (tmp / sub).mkdir()
        _gray(tmp / sub / "x.png", seed=len(sub))
    files = [tmp / "a" / "x.png", tmp / "b" / "x.png"]
    return tmp, ["disc-dilation", "--radius", "1", *files, "--out", tmp / "out"]


PLAN_CASES = [  # (setup, refused input, its reason, results written)
    (
        _band_file_named_like_an_input,
        "F/x.png",
        r"its result .*F/x-0.tif would overwrite an input file",
        ["F/x-0-0.tif", "F/x-0-1.tif"],
    ),
    (_hard_link_in_the_output_folder, "in/x.tif", "would overwrite an input file", []),
    (_output_folder_is_a_link_to_the_inputs, "in/x.png", "would overwrite an input file", []),
    (
        _two_inputs_with_one_result_name,
        "b/x.png",
        r"is also the result of .*a/x.png",
        ["out/x.png"],
    ),
]


@pytest.mark.parametrize("setup, refused, reason, written", PLAN_CASES)
def test_no_result_replaces_an_input_or_another_result(tmp_path, setup, refused, reason, written):
    root, args = setup(tmp_path)
    before = _tree(root)
    done = run_command(*args)
    assert done.returncode == 1, done.stderr
    lines = [line for line in done.stderr.splitlines() if refused in line]
    assert len(lines) == 1 and re.search(reason, lines[0]), done.stderr
    after = _tree(root)
    assert {k: v for k, v in after.items() if k in before} == before  # inputs untouched
    assert sorted(set(after) - set(before) - {"out"}) == sorted(written)


def test_the_band_count_of_every_operation_is_known():
    for command, function in cli.operations().items():
        result = function(**SAMPLES[function.__name__])
        bands = len(cli._band_results(result))
        assert cli.result_bands(function.__name__) == bands, command


# --------------------------------------------------------------------------- complete files


def _limited_file_size(limit):
    def limit_and_ignore():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # write() then fails with EFBIG
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return limit_and_ignore


@pytest.mark.parametrize("extension", ["tif", "png", "pgm"])
def test_a_full_disk_leaves_no_partial_file_and_the_others_go_on(tmp_path, extension):
    """Writes beyond RLIMIT_FSIZE fail as on a full disk: those files fail, the small ones
    are written whole, nothing partial stays, and only complete files are counted."""
    folder = tmp_path / "in"
    folder.mkdir()
    small = [_gray(folder / f"small{k}.png", 16, 16, k) for k in range(3)]
    large = [_gray(folder / f"large{k}.png", 300, 300, 10 + k) for k in range(2)]
    limit = 30000  # above the small results, below the large ones in every format
    out = tmp_path / "out"
    done = subprocess.run(
        [sys.executable, "-m", "imgop", "disc-dilation", "--radius", "1", "--workers", "2"]
        + [str(p) for p in small + large]
        + ["--out", str(out), "--format", extension],
        capture_output=True,
        text=True,
        env=_environment(),
        preexec_fn=_limited_file_size(limit),
        timeout=300,
    )
    assert done.returncode == 1, done.stderr
    assert sorted(p.name for p in out.iterdir()) == sorted(f"{p.stem}.{extension}" for p in small)
    for path in small:
        expected = imgop.disc_dilation(imgop.read_image(path), 1)
        written = imgop.read_image(out / f"{path.stem}.{extension}")
        if extension == "tif":
            np.testing.assert_array_equal(written, expected)
        assert written.shape == expected.shape
    for path in large:
        lines = [line for line in done.stderr.splitlines() if path.name in line]
        assert len(lines) == 1, lines  # names the input and the result it failed to write
        assert f"out/{path.stem}.{extension}" in lines[0] and ".imgop-" not in lines[0]
        assert f"file size limit (ulimit -f) is {limit}" in lines[0]
    assert "3 of 5 files written" in done.stderr and "2 failed" in done.stderr


# --------------------------------------------------------------------------- interruption


@pytest.fixture(scope="module")
def many_inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("many")
    return [_gray(folder / f"p{k:03d}.png", 64, 64, k) for k in range(300)]


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_stops_the_run_cleanly(tmp_path, many_inputs, scheduler, number):
    out = tmp_path / "out"
    command = [sys.executable, "-m", "imgop", "nonlinear-diffusion", "--edge-threshold", "5"]
    command += ["--scale", "40", "--format", "tif", "--workers", "2", "--scheduler", scheduler]
    process = subprocess.Popen(
        command + [str(p) for p in many_inputs] + ["--out", str(out)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        stdin=subprocess.DEVNULL,
        text=True,
        env=_environment(),
        start_new_session=True,  # its own process group, as a terminal's job
    )
    try:
        deadline = time.monotonic() + 120
        while not (out.exists() and any(p.suffix == ".tif" for p in out.iterdir())):
            assert process.poll() is None and time.monotonic() < deadline, "no output appeared"
            time.sleep(0.01)
        if number == signal.SIGINT:
            os.killpg(process.pid, number)  # Ctrl-C reaches every process of the job
        else:
            os.kill(process.pid, number)
        _, stderr = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    assert process.returncode == 128 + number, stderr
    assert "Traceback" not in stderr
    (summary,) = [line for line in stderr.splitlines() if "interrupted" in line]
    written = sorted(out.iterdir())
    name = signal.Signals(number).name
    assert f"interrupted by {name}: {len(written)} of 300 files written" in summary
    assert 1 <= len(written) < 300
    for path in written:  # only complete results, and no temporaries left
        source = many_inputs[int(path.stem[1:])]
        expected = imgop.nonlinear_diffusion(imgop.read_image(source), 5.0, 40.0)
        np.testing.assert_array_equal(imgop.read_image(path), expected)
    _wait_until_gone(process.pid)


def _wait_until_gone(group):
    """No process of the run's group outlives it (process workers included)."""
    for _ in range(1000):
        try:
            os.killpg(group, 0)
        except ProcessLookupError:
            return
        time.sleep(0.01)
    pytest.fail("worker processes outlived the run")


# --------------------------------------------------------------------------- one-line errors


def _existing_file_as_out(tmp):
    (tmp / "out.png").write_bytes(b"x")
    return ["--out", tmp / "out.png"], 2, r"--out .*out.png is an existing file, not a folder"


def _link_loop_as_out(tmp):
    (tmp / "loop").symlink_to(tmp / "loop")
    return ["--out", tmp / "loop"], 2, r"--out .*loop: a loop of symbolic links"


def _link_loop_as_input(tmp):
    (tmp / "loop.png").symlink_to(tmp / "loop.png")
    return [tmp / "loop.png", "--out", tmp / "o"], 1, r"loop.png.*a loop of symbolic links"


def _dangling_link_as_input(tmp):
    (tmp / "gone.png").symlink_to(tmp / "nothing.png")
    return [tmp / "gone.png", "--out", tmp / "o"], 1, "a symbolic link to a missing file"


@pytest.mark.parametrize(
    "setup",
    [_existing_file_as_out, _link_loop_as_out, _link_loop_as_input, _dangling_link_as_input],
)
def test_errors_are_one_clear_line(tmp_path, setup):
    _gray(tmp_path / "a.png")
    args, status, message = setup(tmp_path)
    if "--out" == args[0]:
        args = [tmp_path / "a.png", *args]
    done = run_command("disc-dilation", "--radius", "1", *args)
    assert done.returncode == status
    problems = [line for line in done.stderr.splitlines() if re.search(message, line)]
    assert len(problems) == 1, done.stderr
    assert "no such file" not in done.stderr.lower() and "Traceback" not in done.stderr


def test_without_a_library_one_line_says_so(tmp_path):
    files = [_gray(tmp_path / f"a{k}.png") for k in range(3)]
    missing = tmp_path / "lib" / "libimgop.so"
    done = subprocess.run(
        [sys.executable, "-m", "imgop", "disc-dilation", "--radius", "1", *map(str, files)]
        + ["--out", str(tmp_path / "o")],
        capture_output=True,
        text=True,
        env=_environment(IMGOP_LIBRARY=str(missing)),
    )
    assert done.returncode == 1
    assert done.stderr.count("\n") == 1 and str(missing) in done.stderr, done.stderr
    assert not (tmp_path / "o").exists()


def test_version_names_the_package_and_the_library():
    done = run_command("--version")
    info = imgop.library_info()
    assert done.returncode == 0
    assert (
        done.stdout.strip() == f"imgop {imgop.__version__}, libimgop {info.version} ({info.file})"
    )


def _words(text):
    return " ".join(text.split())


@pytest.mark.parametrize("command", sorted(cli.operations()))
def test_sub_command_help_is_written_from_the_parameter_list(command, capsys):
    function = cli.operations()[command]
    texts = cli.parameter_texts(function)
    assert set(texts) >= {p.name for p in cli.parameters(function)} | {"image"}
    with pytest.raises(SystemExit):
        cli.build_parser().parse_args([command, "--help"])
    shown = _words(capsys.readouterr().out)
    assert "Example:" not in shown and "imgop." not in shown and "Raises" not in shown
    assert "out=" not in shown and "written into out" not in shown
    for p in cli.parameters(function):
        assert f"--{cli.command_name(p.name)}" in shown
        assert _words(texts[p.name]) in shown, p.name
