"""Node and LuaJIT name modes, methods and norms as this package does, with the same codes,
and refuse the same calls with the same reasons."""

import json
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import imgop
from imgop import geometry, segmentation

ROOT = Path(__file__).resolve().parents[2]
TABLES = {
    "METHODS": geometry.SPLINE_ORDERS,
    "REFLECTIONS": geometry.REFLECTIONS,
    "NORMS": segmentation.NORMS,
}


def _node_tables():
    if shutil.which("node") is None or not (ROOT / "node" / "node_modules" / "koffi").is_dir():
        pytest.skip("node or koffi not installed (bash scripts/test-node.sh installs them)")
    code = (
        f"import('{ROOT / 'node' / 'imgop.js'}').then((m) => console.log(JSON.stringify("
        "{ METHODS: m.METHODS, REFLECTIONS: m.REFLECTIONS, NORMS: m.NORMS })))"
    )
    done = subprocess.run(["node", "-e", code], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def _lua_tables():
    if shutil.which("luajit") is None:
        pytest.skip("luajit not installed")
    # Lua lists names in code order; METHODS and NORMS start at code 0, REFLECTIONS at 1.
    code = (
        f'package.path = "{ROOT / "lua"}/?.lua;" .. package.path\n'
        'local imgop = require("imgop")\n'
        'for _, t in ipairs({{"METHODS", 0}, {"REFLECTIONS", 1}, {"NORMS", 0}}) do\n'
        "  for i, name in ipairs(imgop[t[1]]) do print(t[1], name, i - 1 + t[2]) end\n"
        "end\n"
    )
    done = subprocess.run(["luajit", "-e", code], capture_output=True, text=True, check=True)
    tables = {name: {} for name in TABLES}
    for line in done.stdout.split("\n"):
        if line:
            table, name, value = line.split("\t")
            tables[table][name] = int(value)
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
        lambda i: imgop.gradient_energy_tensor(i, [1.0], np.ones(10)),
        "imgop.gradientEnergyTensor(image, 8, 8, [1], new Float64Array(10))",
        "imgop.gradient_energy_tensor(image, 8, 8, {1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0})",
    ),
    (
        lambda i: imgop.resize(i[:3, :3], (5, 5), "quartic"),
        "imgop.resize(image.subarray(0, 9), 3, 3, 5, 5, { method: 'quartic' })",
        "imgop.resize(imgop.floats(9), 3, 3, 5, 5, { method = 'quartic' })",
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
        lambda i: imgop.canny_edge_image(i, 2.0, 1.0),
        "imgop.cannyEdgeImage(image, 8, 8, 2, 1)",
        "imgop.canny_edge_image(image, 8, 8, 2, 1)",
    ),
    (
        lambda i: imgop.write_image("/tmp/imgop-hosts-test.xyz", i),
        "imgop.writeImage('/tmp/imgop-hosts-test.xyz', image, 8, 8)",
        "imgop.write_image('/tmp/imgop-hosts-test.xyz', image, 8, 8)",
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
