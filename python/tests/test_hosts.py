"""Node and LuaJIT name modes, spline orders and norms as this package does, with the same
codes, take the same earlier reflect names, and refuse the same calls with the same reasons."""

import json
import os
import shutil
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pytest

import imgop
from imgop import geometry, segmentation

ROOT = Path(__file__).resolve().parents[2]
TABLES = {
    "SPLINE_ORDERS": geometry.SPLINE_ORDERS,
    "REFLECTIONS": geometry.REFLECTIONS,
    "RENAMED_REFLECTIONS": geometry.RENAMED_REFLECTIONS,
    "NORMS": segmentation.NORMS,
}


def _node_tables():
    if shutil.which("node") is None or not (ROOT / "node" / "node_modules" / "koffi").is_dir():
        pytest.skip("node or koffi not installed (bash scripts/test-node.sh installs them)")
    tables = ", ".join(f"{name}: m.{name}" for name in TABLES)
    code = (
        f"import('{ROOT / 'node' / 'imgop.js'}').then((m) => console.log(JSON.stringify("
        f"{{ {tables} }})))"
    )
    done = subprocess.run(["node", "-e", code], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def _lua_tables():
    if shutil.which("luajit") is None:
        pytest.skip("luajit not installed")
    # Lua lists names in code order; SPLINE_ORDERS and NORMS start at code 0, REFLECTIONS
    # at 1. RENAMED_REFLECTIONS maps each earlier name to the current one.
    code = (
        f'package.path = "{ROOT / "lua"}/?.lua;" .. package.path\n'
        'local imgop = require("imgop")\n'
        'for _, t in ipairs({{"SPLINE_ORDERS", 0}, {"REFLECTIONS", 1}, {"NORMS", 0}}) do\n'
        "  for i, name in ipairs(imgop[t[1]]) do print(t[1], name, i - 1 + t[2]) end\n"
        "end\n"
        "for old, new in pairs(imgop.RENAMED_REFLECTIONS) do\n"
        '  print("RENAMED_REFLECTIONS", old, new)\n'
        "end\n"
    )
    done = subprocess.run(["luajit", "-e", code], capture_output=True, text=True, check=True)
    tables = {name: {} for name in TABLES}
    for line in done.stdout.split("\n"):
        if line:
            table, name, value = line.split("\t")
            tables[table][name] = value if table == "RENAMED_REFLECTIONS" else int(value)
    return tables


@pytest.mark.parametrize("host", [_node_tables, _lua_tables], ids=["node", "luajit"])
def test_host_mode_names_are_pythons(host):
    assert host() == TABLES


# (Python call, Node call, LuaJIT call) that fail for the same reason; images are 8 x 8 zeros
# named `image` (Node: `image`, 8, 8; Lua: image, 8, 8).
REFUSALS = [
    (
        lambda i: imgop.gaussian_smoothing(i, 5.0),
        "imgop.gaussianSmoothing(image, 8, 8, 5)",
        "imgop.gaussian_smoothing(image, 8, 8, 5)",
    ),
    (
        lambda i: imgop.convolve(i, np.ones((3, 2))),
        "imgop.convolve(image, 8, 8, [1, 1, 1, 1, 1, 1], 2, 3)",
        "imgop.convolve(image, 8, 8, {1, 1, 1, 1, 1, 1}, 2, 3)",
    ),
    (
        lambda i: imgop.separable_convolve(i, np.ones(9), [1.0]),
        "imgop.separableConvolve(image, 8, 8, new Float64Array(9), [1])",
        "imgop.separable_convolve(image, 8, 8, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1})",
    ),
    (
        lambda i: imgop.structure_tensor(i, 2.0, 0.0),
        "imgop.structureTensor(image, 8, 8, 2, 0)",
        "imgop.structure_tensor(image, 8, 8, 2, 0)",
    ),
    (
        lambda i: imgop.boundary_tensor1(i, 3.0),
        "imgop.boundaryTensor1(image, 8, 8, 3)",
        "imgop.boundary_tensor1(image, 8, 8, 3)",
    ),
    (
        lambda i: imgop.boundary_tensor(i + 1e30, 1e-3),
        "imgop.boundaryTensor(image.map((v) => v + 1e30), 8, 8, 1e-3)",
        "imgop.boundary_tensor(imgop.floats(64, 1e30), 8, 8, 1e-3)",
    ),
    (
        lambda i: imgop.gradient_energy_tensor(i + 1e30, [1e10], [1e10]),
        "imgop.gradientEnergyTensor(image.map((v) => v + 1e30), 8, 8, [1e10], [1e10])",
        "imgop.gradient_energy_tensor(imgop.floats(64, 1e30), 8, 8, {1e10}, {1e10})",
    ),
    (
        lambda i: imgop.gradient_energy_tensor(i, [1.0], np.ones(10)),
        "imgop.gradientEnergyTensor(image, 8, 8, [1], new Float64Array(10))",
        "imgop.gradient_energy_tensor(image, 8, 8, {1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0})",
    ),
    (
        lambda i: imgop.resize(i[:3, :3], (5, 5), "quartic"),
        "imgop.resize(image.subarray(0, 9), 3, 3, 5, 5, { order: 'quartic' })",
        "imgop.resize(imgop.floats(9), 3, 3, 5, 5, { order = 'quartic' })",
    ),
    (
        lambda i: imgop.resize(i[:2, :8], (4, 4), order=3),
        "imgop.resize(image.subarray(0, 16), 8, 2, 4, 4, { order: 3 })",
        "imgop.resize(imgop.floats(16), 8, 2, 4, 4, { order = 3 })",
    ),
    (
        lambda i: imgop.resize(i, (4, 4), order="bicubic"),
        "imgop.resize(image, 8, 8, 4, 4, { order: 'bicubic' })",
        "imgop.resize(image, 8, 8, 4, 4, { order = 'bicubic' })",
    ),
    (
        lambda i: imgop.affine_warp(i, np.eye(3), order=7),
        "imgop.affineWarp(image, 8, 8, [1, 0, 0, 0, 1, 0, 0, 0, 1], { order: 7 })",
        "imgop.affine_warp(image, 8, 8, {1, 0, 0, 0, 1, 0, 0, 0, 1}, { order = 7 })",
    ),
    (
        lambda i: imgop.reflect(i, "sideways"),
        "imgop.reflect(image, 8, 8, 'sideways')",
        "imgop.reflect(image, 8, 8, 'sideways')",
    ),
    (
        lambda i: imgop.distance_transform(i, norm="l3"),
        "imgop.distanceTransform(image, 8, 8, { norm: 'l3' })",
        "imgop.distance_transform(image, 8, 8, { norm = 'l3' })",
    ),
    (
        lambda i: imgop.rotate(i[:5, :5], 10.0, order=4),
        "imgop.rotate(image.subarray(0, 25), 5, 5, 10, { order: 4 })",
        "imgop.rotate(imgop.floats(25), 5, 5, 10, { order = 4 })",
    ),
    (
        lambda i: imgop.watersheds(i[:1, :5]),
        "imgop.watersheds(image.subarray(0, 5), 5, 1)",
        "imgop.watersheds(imgop.floats(5), 5, 1)",
    ),
    (
        lambda i: imgop.gaussian_gradient_magnitude(i, 0.02),
        "imgop.gaussianGradientMagnitude(image, 8, 8, 0.02)",
        "imgop.gaussian_gradient_magnitude(image, 8, 8, 0.02)",
    ),
    (
        lambda i: imgop.hessian_matrix_of_gaussian(i, 0.02),
        "imgop.hessianMatrixOfGaussian(image, 8, 8, 0.02)",
        "imgop.hessian_matrix_of_gaussian(image, 8, 8, 0.02)",
    ),
    (
        lambda i: imgop.structure_tensor(i, 0.02, 1.0),
        "imgop.structureTensor(image, 8, 8, 0.02, 1)",
        "imgop.structure_tensor(image, 8, 8, 0.02, 1)",
    ),
    (
        lambda i: imgop.canny_edge_image(i, 0.02, 1.0),
        "imgop.cannyEdgeImage(image, 8, 8, 0.02, 1)",
        "imgop.canny_edge_image(image, 8, 8, 0.02, 1)",
    ),
    (
        lambda i: imgop.canny_edge_image(i, 2.0, 1.0),
        "imgop.cannyEdgeImage(image, 8, 8, 2, 1)",
        "imgop.canny_edge_image(image, 8, 8, 2, 1)",
    ),
    (
        lambda i: imgop.difference_of_exponential_edge_image(i, 200000000.5, 1.0),
        "imgop.differenceOfExponentialEdgeImage(image, 8, 8, 200000000.5, 1)",
        "imgop.difference_of_exponential_edge_image(image, 8, 8, 200000000.5, 1)",
    ),
    (
        lambda i: imgop.write_image("/tmp/imgop-hosts-test.xyz", i),
        "imgop.writeImage('/tmp/imgop-hosts-test.xyz', image, 8, 8)",
        "imgop.write_image('/tmp/imgop-hosts-test.xyz', image, 8, 8)",
    ),
    (
        lambda i: imgop.image_info("a.png\0b"),
        "imgop.imageInfo('a.png\\0b')",
        "imgop.image_info('a.png\\0b')",
    ),
    (
        lambda i: imgop.write_image("/tmp/a\0.png", i),
        "imgop.writeImage('/tmp/a\\0.png', image, 8, 8)",
        "imgop.write_image('/tmp/a\\0.png', image, 8, 8)",
    ),
]


def _reason(message: str) -> str:
    """The reason of a message: what follows 'failed: ' or the call's '): '."""
    for lead in ("failed: ", "): "):
        if lead in message:
            return message.split(lead, 1)[1]
    return message


def _python_reasons():
    reasons = []
    for python, _, _ in REFUSALS:
        with pytest.raises((ValueError, imgop.ImgopError)) as raised:
            python(np.zeros((8, 8), np.float32))
        reasons.append(_reason(str(raised.value)))
    return reasons


def test_node_gives_pythons_reasons():
    _node_tables()  # skips without node and koffi
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        # koffi runs each call on a stack of its own; AddressSanitizer cannot follow the
        # library's C++ exceptions there and reports false errors (google/sanitizers#189).
        pytest.skip("Node under AddressSanitizer; the release library's run covers this test")
    calls = ", ".join(f"() => {node}" for _, node, _ in REFUSALS)
    code = (
        f"import('{ROOT / 'node' / 'imgop.js'}').then((imgop) => {{\n"
        "  const image = new Float32Array(64);\n"
        f"  const messages = [{calls}].map((run) => {{\n"
        "    try { run(); return 'no error'; } catch (error) { return error.message; }\n"
        "  });\n"
        "  console.log(JSON.stringify(messages));\n"
        "})"
    )
    done = subprocess.run(["node", "-e", code], capture_output=True, text=True, check=True)
    assert [_reason(m) for m in json.loads(done.stdout)] == _python_reasons()


def test_luajit_gives_pythons_reasons():
    _lua_tables()  # skips without luajit
    calls = ",\n".join(f"  function() {lua} end" for _, _, lua in REFUSALS)
    code = (
        f'package.path = "{ROOT / "lua"}/?.lua;" .. package.path\n'
        'local imgop = require("imgop")\n'
        "local image = imgop.floats(64)\n"
        f"for _, run in ipairs({{\n{calls}\n}}) do\n"
        "  local ok, e = pcall(run)\n"
        '  print(ok and "no error" or e.message)\n'
        "end\n"
    )
    done = subprocess.run(["luajit", "-e", code], capture_output=True, text=True, check=True)
    assert [_reason(m) for m in done.stdout.splitlines()] == _python_reasons()


def _python_warning(mode: str) -> str:
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        imgop.reflect(np.zeros((2, 3), np.float32), mode)
    assert [w.category for w in caught] == [DeprecationWarning]
    return str(caught[0].message)


def test_node_warns_of_the_earlier_reflect_names_as_python_does():
    _node_tables()  # skips without node and koffi
    code = (
        f"import('{ROOT / 'node' / 'imgop.js'}').then((imgop) => {{\n"
        "  const seen = [];\n"
        "  process.on('warning', (w) => seen.push([w.name, w.message]));\n"
        "  const image = new Float32Array(6);\n"
        "  for (const mode of ['vertical', 'horizontal']) imgop.reflect(image, 3, 2, mode);\n"
        "  setImmediate(() => console.log(JSON.stringify(seen)));\n"
        "})"
    )
    done = subprocess.run(["node", "-e", code], capture_output=True, text=True, check=True)
    expected = [["DeprecationWarning", _python_warning(old)] for old in ("vertical", "horizontal")]
    assert json.loads(done.stdout) == expected
