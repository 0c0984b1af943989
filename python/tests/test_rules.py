"""The rules file is the hosts' one source: an edit of it changes what Python, Node and LuaJIT
say, and the three hosts give the same result for the same call (pixels written, wrong types)."""

import json
import os
import re
import shutil
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
import pytest

import imgop

ROOT = Path(__file__).resolve().parents[2]
RULES = ROOT / "include" / "imgop_rules.toml"
HEADER = ROOT / "include" / "imgop.h"
GENERATOR = ROOT / "cmake" / "rules.py"


def _need_hosts():
    if shutil.which("node") is None or not (ROOT / "node" / "node_modules" / "koffi").is_dir():
        pytest.skip("node or koffi not installed (bash scripts/test-node.sh installs them)")
    if shutil.which("luajit") is None:
        pytest.skip("luajit not installed")
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("Node under AddressSanitizer (koffi's own stacks); the release run covers it")


def _run(command, code):
    done = subprocess.run([*command, code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def _node(code, package=ROOT / "node"):
    """Runs code with `imgop` imported from package; returns what it prints."""
    lead = f"const imgop = await import('{package / 'imgop.js'}');\n"
    return _run(["node", "--input-type=module", "-e"], lead + code)


def _lua(code, module=ROOT / "lua"):
    lead = f'package.path = "{module}/?.lua;" .. package.path\nlocal imgop = require("imgop")\n'
    return _run(["luajit", "-e"], lead + code)


def _python(code, package=ROOT / "python"):
    env = dict(os.environ, PYTHONPATH=str(package))
    lead = "import imgop, numpy as np\n"
    done = subprocess.run(
        [sys.executable, "-c", lead + code], capture_output=True, text=True, env=env, cwd=package
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


# ---------------------------------------------------------------- one source


def _hosts_from(tmp_path, rules_text, header_text):
    """Copies of the three packages whose rule tables are written from rules_text."""
    source, header = tmp_path / "imgop_rules.toml", tmp_path / "imgop.h"
    source.write_text(rules_text)
    header.write_text(header_text)
    tables = tmp_path / "tables"
    command = [sys.executable, str(GENERATOR), "--rules", str(source), "--header", str(header)]
    command += ["--out", str(tables)]
    subprocess.run(command, check=True)
    python = tmp_path / "python"
    shutil.copytree(ROOT / "python" / "imgop", python / "imgop")
    shutil.copy(tables / "_rules.py", python / "imgop" / "_rules.py")
    node = tmp_path / "node"
    node.mkdir()
    for file in (ROOT / "node").glob("*.js"):
        shutil.copy(file, node / file.name)
    shutil.copy(ROOT / "node" / "package.json", node)
    shutil.copy(tables / "rules.js", node / "rules.js")
    (node / "node_modules").symlink_to(ROOT / "node" / "node_modules")
    lua = tmp_path / "lua"
    lua.mkdir()
    shutil.copy(tables / "imgop.lua", lua / "imgop.lua")
    return python, node, lua


# (what changes, old text, new text, the refused call in Python, Node and LuaJIT, what every
# host's message then says)
EDITS = [
    (
        "a reason text",
        'size = "the image must be at least {minimum} x {minimum} pixels',
        'size = "at least {minimum} by {minimum} pixels are needed',
        "imgop.watersheds(np.zeros((1, 5), np.float32))",
        "imgop.watersheds(new Float32Array(5), 5, 1)",
        "imgop.watersheds(imgop.floats(5), 5, 1)",
        "at least 2 by 2 pixels are needed, got 5 x 1",
    ),
    (
        "a minimum size",
        "SHARPENING_KERNEL_SIDE = 3",
        "SHARPENING_KERNEL_SIDE = 7",
        "imgop.simple_sharpening(np.zeros((2, 2), np.float32), 1.0)",
        "imgop.simpleSharpening(new Float32Array(4), 2, 2, 1)",
        "imgop.simple_sharpening(imgop.floats(4), 2, 2, 1)",
        "the image must be at least 7 x 7 pixels",
    ),
    (
        "a per-order minimum side",
        "[limits.SPLINE_MINIMUM_SIDE]\n0 = 1\n1 = 2\n2 = 4\n3 = 4\n4 = 6",
        "[limits.SPLINE_MINIMUM_SIDE]\n0 = 1\n1 = 2\n2 = 4\n3 = 4\n4 = 9",
        "imgop.rotate(np.zeros((5, 5), np.float32), 10.0, order=4)",
        "imgop.rotate(new Float32Array(25), 5, 5, 10, { order: 4 })",
        "imgop.rotate(imgop.floats(25), 5, 5, 10, { order = 4 })",
        "spline order 4 needs an image of at least 9 x 9",
    ),
    (
        "a limit named in a reason",
        'TINY_DERIVATIVE_SCALE = "0x1.af9dd4p-6"',
        'TINY_DERIVATIVE_SCALE = "0x1.8p-5"',
        "imgop.gaussian_gradient_magnitude(np.zeros((8, 8), np.float32), 0.02)",
        "imgop.gaussianGradientMagnitude(new Float32Array(64), 8, 8, 0.02)",
        "imgop.gaussian_gradient_magnitude(imgop.floats(64), 8, 8, 0.02)",
        "is below 0x1.8p-5 (about",
    ),
    (
        "a mode word",
        "cubic = 3",
        "bicubic = 3",
        "imgop.resize(np.zeros((4, 4), np.float32), (3, 3), order='cubic')",
        "imgop.resize(new Float32Array(16), 4, 4, 3, 3, { order: 'cubic' })",
        "imgop.resize(imgop.floats(16), 4, 4, 3, 3, { order = 'cubic' })",
        "'quadratic', 'bicubic', 'quartic', got 'cubic'",
    ),
    (
        "the pixel bound, checked before the kernel's fit",
        "MAX_PIXELS = 2147483647",
        "MAX_PIXELS = 63",
        "imgop.gaussian_smoothing(np.zeros((8, 8), np.float32), 5.0)",
        "imgop.gaussianSmoothing(new Float32Array(64), 8, 8, 5)",
        "imgop.gaussian_smoothing(imgop.floats(64), 8, 8, 5)",
        "a 8 x 8 image has more than 2^31 - 1 pixels",
    ),
    (
        "the order of an entry point's checks",
        '["derivative_scale", "scale"],\n  ["always", "gradient_not_finite"],',
        '["always", "gradient_not_finite"],\n  ["derivative_scale", "scale"],',
        "imgop.canny_edge_image(np.zeros((8, 8), np.float32), 0.02, 1.0)",
        "imgop.cannyEdgeImage(new Float32Array(64), 8, 8, 0.02, 1)",
        "imgop.canny_edge_image(imgop.floats(64), 8, 8, 0.02, 1)",
        "the gradient is not finite everywhere",
    ),
]


@pytest.mark.parametrize("edit", EDITS, ids=[edit[0] for edit in EDITS])
def test_an_edit_of_the_rules_file_changes_every_hosts_refusal(tmp_path, edit):
    _need_hosts()
    _, old, new, python_call, node_call, lua_call, expected = edit
    text = RULES.read_text()
    assert text.count(old) == 1, old
    # the header states some limits (writing the tables checks that it does): it follows the edit
    stated = re.findall(r'"(0x[^"]+)"', old + new)
    header = HEADER.read_text()
    header = header.replace(*stated) if len(stated) == 2 else header
    python, node, lua = _hosts_from(tmp_path, text.replace(old, new), header)
    messages = [
        _python(f"try:\n    {python_call}\nexcept Exception as e:\n    print(e)\n", python),
        _node(f"try {{ {node_call}; }} catch (e) {{ console.log(e.message); }}", node),
        _lua(f"local ok, e = pcall(function() {lua_call} end)\nprint(e.message)", lua),
    ]
    for host, message in zip(("python", "node", "luajit"), messages):
        assert expected in message, (host, message)


# (what is wrong, old text, new text, what the generator says)
BAD_CHECKS = [
    (
        "an unknown rule",
        '["odd_sides", "kernel_width", "kernel_height"]',
        '["odd_side", "kernel_width", "kernel_height"]',
        "imgop_convolveimage_c: check ['odd_side', 'kernel_width', 'kernel_height']: no such rule",
    ),
    (
        "a parameter the entry point lacks",
        '["factor", "sharpening_factor"],\n  ["size", "SHARPENING_KERNEL_SIDE"]',
        '["factor", "factor"],\n  ["size", "SHARPENING_KERNEL_SIDE"]',
        "no parameter 'factor'",
    ),
    (
        "an unknown limit",
        '["size", "REGION_MINIMUM_SIDE.watersheds"]',
        '["size", "REGION_MINIMUM_SIDE.watershed"]',
        "no limit REGION_MINIMUM_SIDE.watershed",
    ),
    (
        "an unknown reason",
        '["always", "gradient_not_finite"]',
        '["always", "gradient_not_final"]',
        "no reason 'gradient_not_final'",
    ),
    (
        "too few parameters",
        '["resize_three", "method"]',
        '["resize_three"]',
        "resize_three takes p",
    ),
]


@pytest.mark.parametrize("bad", BAD_CHECKS, ids=[bad[0] for bad in BAD_CHECKS])
def test_the_generator_refuses_a_check_it_cannot_follow(tmp_path, bad):
    _, old, new, expected = bad
    text = RULES.read_text()
    assert text.count(old) == 1, old
    source = tmp_path / "imgop_rules.toml"
    source.write_text(text.replace(old, new))
    command = [sys.executable, str(GENERATOR), "--rules", str(source), "--out", str(tmp_path)]
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode != 0
    assert expected in done.stderr


def test_the_version_is_the_projects():
    version = re.search(r"project\(imgop VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text())[1]
    assert _python("from imgop import _lib; print(_lib.PACKAGE_VERSION)").strip() == version
    package = json.loads((ROOT / "node" / "package.json").read_text())
    assert package["version"] == version
    node_runs = shutil.which("node") and (ROOT / "node" / "node_modules" / "koffi").is_dir()
    if node_runs and "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert _node("console.log(imgop.VERSION)").strip() == version
    if shutil.which("luajit"):
        assert _lua("print(imgop.VERSION)").strip() == version


# ------------------------------------------------------- same call, same result

# (sample type, Python's dtype, Node's typed array, LuaJIT's ffi type): the image of each is
# the same 0..299 ramp (the 8-bit formats clip the float one, and uint8 wraps it to 0..255).
SAMPLES = [
    ("uint8", np.uint8, "Uint8Array", "uint8_t"),
    ("uint16", np.uint16, "Uint16Array", "uint16_t"),
    ("float32", np.float32, "Float32Array", "float"),
]
EXTENSIONS = ["png", "pgm", "ras", "bmp", "tif", "xv"]
W, H = 7, 5


def _ramp(dtype, scale):
    return ((np.arange(W * H) * 8.75 * scale) % 300).astype(dtype).reshape(H, W)


def _cases():
    for sample, _, _, _ in SAMPLES:
        for extension in EXTENSIONS:
            if sample == "uint16" and extension in ("ras", "bmp"):
                continue  # Python clips with a warning there; see the clipping test
            yield sample, extension


@pytest.mark.parametrize("colour", [False, True], ids=["gray", "colour"])
def test_the_three_hosts_write_the_same_pixels(tmp_path, colour):
    """write_image of a uint8, a uint16 and a float image to each format, from every host:
    the files read back to the same values."""
    _need_hosts()
    node_lines, lua_lines = [], []
    scales = (1.0, 0.5, 0.25) if colour else (1.0,)
    for sample, extension in _cases():
        dtype, typed, ctype = next((d, t, c) for s, d, t, c in SAMPLES if s == sample)
        bands = [_ramp(dtype, s) for s in scales]
        image = np.stack(bands, -1) if colour else bands[0]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", imgop.ClippingWarning)
            imgop.write_image(tmp_path / f"python-{sample}.{extension}", image)
        values = [json.dumps(b.ravel().tolist()) for b in bands]
        node_bands = [f"{typed}.from({v})" for v in values]
        node_image = (
            "{ red: %s, green: %s, blue: %s }" % tuple(node_bands) if colour else node_bands[0]
        )
        node_lines.append(
            f"imgop.writeImage('{tmp_path}/node-{sample}.{extension}', {node_image}, {W}, {H});"
        )
        lua_bands = [f'ffi.new("{ctype}[?]", {W * H}, {{{v[1:-1]}}})' for v in values]
        lua_image = (
            "{ red = %s, green = %s, blue = %s }" % tuple(lua_bands) if colour else lua_bands[0]
        )
        lua_lines.append(
            f'imgop.write_image("{tmp_path}/lua-{sample}.{extension}", {lua_image}, {W}, {H})'
        )
    _node("process.removeAllListeners('warning');\n" + "\n".join(node_lines))
    _lua('local ffi = require("ffi")\n' + "\n".join(lua_lines))
    for sample, extension in _cases():
        expected = imgop.read_image(tmp_path / f"python-{sample}.{extension}")
        for host in ("node", "lua"):
            written = imgop.read_image(tmp_path / f"{host}-{sample}.{extension}")
            assert written.shape == expected.shape, (host, sample, extension)
            assert np.array_equal(written.astype(np.float64), expected), (host, sample, extension)


def test_rescale_is_the_librarys_export_in_every_host(tmp_path):
    _need_hosts()
    image = _ramp(np.float32, 1.0) + 1000
    imgop.write_image(tmp_path / "python.png", image, rescale=True)
    values = json.dumps(image.ravel().tolist())
    _node(
        f"imgop.writeImage('{tmp_path}/node.png', Float32Array.from({values}), {W}, {H}, "
        "{ rescale: true });"
    )
    _lua(
        'local ffi = require("ffi")\n'
        f'imgop.write_image("{tmp_path}/lua.png", ffi.new("float[?]", {W * H}, '
        f"{{{values[1:-1]}}}), {W}, {H}, {{ rescale = true }})"
    )
    expected = imgop.read_image(tmp_path / "python.png")
    assert expected.min() == 0 and expected.max() == 255
    for host in ("node", "lua"):
        assert np.array_equal(imgop.read_image(tmp_path / f"{host}.png"), expected), host


# (Python call, Node call, LuaJIT call, the parameter every message names): a scalar of the
# wrong type is the host's type error naming the parameter.
WRONG_TYPES = [
    (
        "imgop.gaussian_smoothing(i, 'x')",
        "imgop.gaussianSmoothing(i, 8, 8, 'x')",
        'imgop.gaussian_smoothing(i, 8, 8, "x")',
        "scale",
    ),
    (
        "imgop.canny_edge_image(i, 1.0, 'x')",
        "imgop.cannyEdgeImage(i, 8, 8, 1, 'x')",
        'imgop.canny_edge_image(i, 8, 8, 1, "x")',
        "threshold",
    ),
    (
        "imgop.simple_sharpening(i, None)",
        "imgop.simpleSharpening(i, 8, 8, null)",
        "imgop.simple_sharpening(i, 8, 8, nil)",
        "factor",
    ),
    (
        "imgop.rotate(i, 'x')",
        "imgop.rotate(i, 8, 8, 'x')",
        'imgop.rotate(i, 8, 8, "x")',
        "angle",
    ),
    (
        "imgop.distance_transform(i, background='x')",
        "imgop.distanceTransform(i, 8, 8, { background: 'x' })",
        'imgop.distance_transform(i, 8, 8, { background = "x" })',
        "background",
    ),
    (
        "imgop.convolve(i, [['a', 'b', 'c']])",
        "imgop.convolve(i, 8, 8, ['a', 'b', 'c'], 3, 1)",
        'imgop.convolve(i, 8, 8, { "a", "b", "c" }, 3, 1)',
        "kernel",
    ),
]


def test_a_wrong_type_is_a_type_error_naming_the_parameter_in_every_host():
    _need_hosts()
    python = "\n".join(
        f"try:\n    {call}\nexcept Exception as e:\n    print(type(e).__name__, e)"
        for call, _, _, _ in WRONG_TYPES
    )
    node = "\n".join(
        f"try {{ {call}; console.log('no error'); }} "
        "catch (e) { console.log(e.name, e.message); }"
        for _, call, _, _ in WRONG_TYPES
    )
    lua = "\n".join(
        f"local ok, e = pcall(function() {call} end)\n"
        'print(ok and "no error" or (e.kind or "raw") .. " " .. (e.message or tostring(e)))'
        for _, _, call, _ in WRONG_TYPES
    )
    outputs = [
        _python("i = np.zeros((8, 8), np.float32)\n" + python),
        _node("const i = new Float32Array(64);\n" + node),
        _lua("local i = imgop.floats(64)\n" + lua),
    ]
    for host, output in zip(("python", "node", "luajit"), outputs):
        lines = output.splitlines()
        assert len(lines) == len(WRONG_TYPES), (host, output)
        for line, (_, _, _, name) in zip(lines, WRONG_TYPES):
            assert line.startswith(f"TypeError {name} must "), (host, line)


def test_every_host_follows_a_symbolic_link_and_refuses_a_folder_alike(tmp_path):
    _need_hosts()
    image = np.arange(4, dtype=np.uint8).reshape(2, 2) * 60
    refused = []
    for host in ("python", "node", "lua"):
        (tmp_path / f"{host}.png").write_bytes(b"old")
        link = tmp_path / f"{host}-link.png"
        link.symlink_to(f"{host}.png")
        folder = tmp_path / f"{host}-folder.png"
        folder.mkdir()
        calls = {
            "python": lambda target: _python(
                f"try:\n    imgop.write_image({str(target)!r}, np.uint8([[0, 60], [120, 180]]))\n"
                "except imgop.ImgopError as e:\n    print(e)"
            ),
            "node": lambda target: _node(
                f"try {{ imgop.writeImage('{target}', Uint8Array.of(0, 60, 120, 180), 2, 2); }} "
                "catch (e) { console.log(e.message); }"
            ),
            "lua": lambda target: _lua(
                'local ffi = require("ffi")\n'
                f'local ok, e = pcall(imgop.write_image, "{target}", '
                'ffi.new("uint8_t[4]", {0, 60, 120, 180}), 2, 2)\n'
                "if not ok then print(e.message) end"
            ),
        }
        assert calls[host](link) == ""
        assert link.is_symlink() and np.array_equal(imgop.read_image(link), image)
        refused.append(calls[host](folder).strip().split("failed: ")[1])
        assert folder.is_dir() and not any(folder.iterdir())
    assert refused == ["the target is a folder"] * 3


# The same call in every host: (what, Python call, Node call, LuaJIT call, the result's bands in
# Node and LuaJIT or None for one plane). `i` is an 8 x 8 image of small whole numbers in each
# host. A valid call gives the same float32 bits everywhere, a refused one the same kind of
# error and the same reason (a wrong type: the same words up to the type's name).
VALID_CALLS = [
    (
        "smoothing",
        "imgop.gaussian_smoothing(i, 1.0)",
        "imgop.gaussianSmoothing(i, 8, 8, 1)",
        "imgop.gaussian_smoothing(i, 8, 8, 1)",
        None,
    ),
    (
        "gradient",
        "imgop.gaussian_gradient(i, 0.75)",
        "imgop.gaussianGradient(i, 8, 8, 0.75)",
        "imgop.gaussian_gradient(i, 8, 8, 0.75)",
        ("x", "y"),
    ),
    (
        "a row kernel",
        "imgop.convolve(i, [[1, 2, 4]])",
        "imgop.convolve(i, 8, 8, [1, 2, 4], 3, 1)",
        "imgop.convolve(i, 8, 8, { 1, 2, 4 }, 3, 1)",
        None,
    ),
    (
        "separable kernels",
        "imgop.separable_convolve(i, [1, 2, 1], [1, 0, -1])",
        "imgop.separableConvolve(i, 8, 8, [1, 2, 1], [1, 0, -1])",
        "imgop.separable_convolve(i, 8, 8, { 1, 2, 1 }, { 1, 0, -1 })",
        None,
    ),
    (
        "structure tensor",
        "imgop.structure_tensor(i, 0.75, 1.0)",
        "imgop.structureTensor(i, 8, 8, 0.75, 1)",
        "imgop.structure_tensor(i, 8, 8, 0.75, 1)",
        ("xx", "xy", "yy"),
    ),
    (
        "sharpening",
        "imgop.simple_sharpening(i, 0.5)",
        "imgop.simpleSharpening(i, 8, 8, 0.5)",
        "imgop.simple_sharpening(i, 8, 8, 0.5)",
        None,
    ),
    (
        "resize by a mode word",
        "imgop.resize(i, (6, 5), order='cubic')",
        "imgop.resize(i, 8, 8, 5, 6, { order: 'cubic' })",
        "imgop.resize(i, 8, 8, 5, 6, { order = 'cubic' })",
        None,
    ),
    (
        "rotation",
        "imgop.rotate(i, 30.0, order='linear')",
        "imgop.rotate(i, 8, 8, 30, { order: 'linear' })",
        "imgop.rotate(i, 8, 8, 30, { order = 'linear' })",
        None,
    ),
    (
        "reflection",
        "imgop.reflect(i, 'left-right')",
        "imgop.reflect(i, 8, 8, 'left-right')",
        "imgop.reflect(i, 8, 8, 'left-right')",
        None,
    ),
    (
        "distance by a norm word",
        "imgop.distance_transform(i, norm='l1')",
        "imgop.distanceTransform(i, 8, 8, { norm: 'l1' })",
        "imgop.distance_transform(i, 8, 8, { norm = 'l1' })",
        None,
    ),
    (
        "erosion",
        "imgop.disc_erosion(i, 1)",
        "imgop.discErosion(i, 8, 8, 1)",
        "imgop.disc_erosion(i, 8, 8, 1)",
        None,
    ),
]
REFUSED_CALLS = [
    (
        "a kernel too long",
        "imgop.gaussian_smoothing(i, 5.0)",
        "imgop.gaussianSmoothing(i, 8, 8, 5)",
        "imgop.gaussian_smoothing(i, 8, 8, 5)",
        None,
    ),
    (
        "a kernel_y too long",
        "imgop.separable_convolve(i, [1.0], np.ones(9))",
        "imgop.separableConvolve(i, 8, 8, [1], new Float64Array(9))",
        "imgop.separable_convolve(i, 8, 8, { 1 }, { 1, 1, 1, 1, 1, 1, 1, 1, 1 })",
        None,
    ),
    (
        "a negative scale",
        "imgop.gaussian_gradient(i, -0.5)",
        "imgop.gaussianGradient(i, 8, 8, -0.5)",
        "imgop.gaussian_gradient(i, 8, 8, -0.5)",
        None,
    ),
    (
        "a negative outer scale",
        "imgop.structure_tensor(i, 1.5, -0.5)",
        "imgop.structureTensor(i, 8, 8, 1.5, -0.5)",
        "imgop.structure_tensor(i, 8, 8, 1.5, -0.5)",
        None,
    ),
    (
        "an inner scale below the derivative's",
        "imgop.structure_tensor(i, 0.02, 1.0)",
        "imgop.structureTensor(i, 8, 8, 0.02, 1)",
        "imgop.structure_tensor(i, 8, 8, 0.02, 1)",
        None,
    ),
    (
        "a negative factor",
        "imgop.gaussian_sharpening(i, -0.5, 1.5)",
        "imgop.gaussianSharpening(i, 8, 8, -0.5, 1.5)",
        "imgop.gaussian_sharpening(i, 8, 8, -0.5, 1.5)",
        None,
    ),
    (
        "a scale above the exponential's",
        "imgop.difference_of_exponential_edge_image(i, 200000000.5, 1.5)",
        "imgop.differenceOfExponentialEdgeImage(i, 8, 8, 200000000.5, 1.5)",
        "imgop.difference_of_exponential_edge_image(i, 8, 8, 200000000.5, 1.5)",
        None,
    ),
    (
        "a doubling the named order refuses",
        "imgop.resize(i[:3, :3], (5, 5), order='quartic')",
        "imgop.resize(i.subarray(0, 9), 3, 3, 5, 5, { order: 'quartic' })",
        "imgop.resize(imgop.floats(9), 3, 3, 5, 5, { order = 'quartic' })",
        None,
    ),
    (
        "an unknown order word",
        "imgop.resize(i, (4, 4), order='bicubic')",
        "imgop.resize(i, 8, 8, 4, 4, { order: 'bicubic' })",
        "imgop.resize(i, 8, 8, 4, 4, { order = 'bicubic' })",
        None,
    ),
    (
        "an order out of range",
        "imgop.rotate(i, 30.0, order=7)",
        "imgop.rotate(i, 8, 8, 30, { order: 7 })",
        "imgop.rotate(i, 8, 8, 30, { order = 7 })",
        None,
    ),
    (
        "an unknown reflect mode",
        "imgop.reflect(i, 'sideways')",
        "imgop.reflect(i, 8, 8, 'sideways')",
        "imgop.reflect(i, 8, 8, 'sideways')",
        None,
    ),
    (
        "an unknown norm",
        "imgop.distance_transform(i, norm='l3')",
        "imgop.distanceTransform(i, 8, 8, { norm: 'l3' })",
        "imgop.distance_transform(i, 8, 8, { norm = 'l3' })",
        None,
    ),
    (
        "an even kernel side",
        "imgop.convolve(i, np.ones((3, 2)))",
        "imgop.convolve(i, 8, 8, [1, 1, 1, 1, 1, 1], 2, 3)",
        "imgop.convolve(i, 8, 8, { 1, 1, 1, 1, 1, 1 }, 2, 3)",
        None,
    ),
    (
        "an even kernel length",
        "imgop.separable_convolve(i, [1.0, 1.0], [1.0])",
        "imgop.separableConvolve(i, 8, 8, [1, 1], [1])",
        "imgop.separable_convolve(i, 8, 8, { 1, 1 }, { 1 })",
        None,
    ),
    (
        "a negative radius",
        "imgop.disc_dilation(i, -2)",
        "imgop.discDilation(i, 8, 8, -2)",
        "imgop.disc_dilation(i, 8, 8, -2)",
        None,
    ),
    (
        "a string scale",
        "imgop.gaussian_smoothing(i, 'x')",
        "imgop.gaussianSmoothing(i, 8, 8, 'x')",
        'imgop.gaussian_smoothing(i, 8, 8, "x")',
        None,
    ),
    (
        "a string threshold",
        "imgop.canny_edge_image(i, 1.5, 'x')",
        "imgop.cannyEdgeImage(i, 8, 8, 1.5, 'x')",
        'imgop.canny_edge_image(i, 8, 8, 1.5, "x")',
        None,
    ),
]
SAME_CALLS = VALID_CALLS + REFUSED_CALLS

_KINDS = {"RangeError": "ValueError"}  # Node's name of the error Python and LuaJIT call so


def _outcome(kind: str, message: str) -> str:
    """'error KIND REASON': the reason is what follows the call; for a type error the words
    before the type's name, which each host spells its own way."""
    for lead in ("failed: ", "): "):
        if lead in message:
            message = message.split(lead, 1)[1]
            break
    kind = _KINDS.get(kind, kind)
    return f"error {kind} {message.split(', not ')[0] if kind == 'TypeError' else message}"


def _python_outcome(call: str, image: np.ndarray) -> str:
    try:
        result = np.asarray(eval(call, {"imgop": imgop, "np": np, "i": image}))
    except (TypeError, ValueError, imgop.ImgopError) as error:
        return _outcome(type(error).__name__, str(error))
    planes = np.moveaxis(result, -1, 0) if result.ndim == 3 else result
    return "ok " + np.ascontiguousarray(planes, np.float32).tobytes().hex()


def test_the_same_call_gives_the_same_result_or_reason_in_every_host():
    _need_hosts()
    image = (np.add.outer(np.arange(8) * 3, np.arange(8) * 7) % 11).astype(np.float32)
    values = json.dumps(image.ravel().tolist())
    node_rows = ",\n".join(
        f"  [() => {node}, {json.dumps(bands)}]" for _, _, node, _, bands in SAME_CALLS
    )
    node = _node(
        f"const i = Float32Array.from({values});\n"
        "const hex = (a) => Buffer.from(a.buffer, a.byteOffset, a.byteLength).toString('hex');\n"
        f"for (const [run, bands] of [\n{node_rows}\n]) {{\n"
        "  try {\n"
        "    const r = run();\n"
        "    console.log('ok ' + (bands ? bands.map((b) => hex(r[b])) : [hex(r)]).join(''));\n"
        "  } catch (e) { console.log(JSON.stringify([e.name, e.message])); }\n"
        "}\n"
    )
    lua_rows = ",\n".join(
        "  { function() return %s end, %s }"
        % (lua, "{ %s }" % ", ".join(f'"{b}"' for b in bands) if bands else "nil")
        for _, _, _, lua, bands in SAME_CALLS
    )
    lua = _lua(
        'local ffi = require("ffi")\n'
        f"local i = ffi.new('float[?]', 64, {{{values[1:-1]}}})\n"
        "local function hex(a)\n"
        "  return (ffi.string(a, ffi.sizeof(a)):gsub('.', function(c)\n"
        "    return string.format('%02x', c:byte())\n"
        "  end))\n"
        "end\n"
        f"for _, row in ipairs({{\n{lua_rows}\n}}) do\n"
        "  local ok, r = pcall(row[1])\n"
        "  if not ok then\n"
        "    print('error ' .. (r.kind or 'raw') .. ' ' .. (r.message or tostring(r)))\n"
        "  elseif row[2] then\n"
        "    local planes = {}\n"
        "    for k, band in ipairs(row[2]) do planes[k] = hex(r[band]) end\n"
        "    print('ok ' .. table.concat(planes))\n"
        "  else\n"
        "    print('ok ' .. hex(r))\n"
        "  end\n"
        "end\n"
    )
    outcomes = {
        "node": [
            line if line.startswith("ok ") else _outcome(*json.loads(line))
            for line in node.splitlines()
        ],
        "luajit": [
            line if line.startswith("ok ") else _outcome(*line[6:].split(" ", 1))
            for line in lua.splitlines()
        ],
    }
    assert len(outcomes["node"]) == len(outcomes["luajit"]) == len(SAME_CALLS)
    for at, (what, python, _, _, _) in enumerate(SAME_CALLS):
        expected = _python_outcome(python, image.copy())
        assert expected.startswith("ok " if at < len(VALID_CALLS) else "error "), (what, expected)
        for host in outcomes:
            assert outcomes[host][at] == expected, (what, host)
