// Every operation gives bit for bit what its C entry point gives, called straight through
// koffi on the same random image; a few worked examples pin band order and orientation.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import * as imgop from '../imgop.js';
import { bytes, random, raw } from './support.js';

const W = 37; // width and height differ, so a swap of the two changes every result
const H = 29;
const N = W * H;
const SRC = random(N, 1);
const MASK = SRC.map((v) => (v > 128 ? 1 : 0));
const TENSOR = imgop.structureTensor(SRC, W, H, 1.0, 2.0);
const planes = (n, k) => Array.from({ length: k }, () => new Float32Array(n));
const F = 'const float*';

// [name, the package's call -> its result planes, the raw call -> the planes it filled]
const CASES = [];

function single(name, jsCall, prototype, args, n = N) {
  CASES.push([name, () => [jsCall()], () => {
    const [dest] = planes(n, 1);
    assert.equal(raw(prototype)(...args(dest)), 0);
    return [dest];
  }]);
}

function banded(name, jsCall, bands, prototype, args, count = bands.length) {
  CASES.push([name, () => { const r = jsCall(); return bands.map((b) => r[b]); }, () => {
    const dest = planes(N, count);
    assert.equal(raw(prototype)(...args(dest)), 0);
    return dest;
  }]);
}

const KERNEL = [1, 2, 0, -1, 3, 0.5, 0.25, -2, 1, 0, 4, 1, 1, 1, -3];
single('convolve', () => imgop.convolve(SRC, W, H, KERNEL, 5, 3),
  `int imgop_convolveimage_c(${F} s, float* d, const double* k, int w, int h, int kw, int kh)`,
  (d) => [SRC, d, Float64Array.from(KERNEL), W, H, 5, 3]);
single('separableConvolve', () => imgop.separableConvolve(SRC, W, H, [1, 2, 1], [0.5, 0, -0.25, 1, 2]),
  `int imgop_separableconvolveimage_c(${F} s, float* d, const double* kx, const double* ky, int w, int h, int lx, int ly)`,
  (d) => [SRC, d, Float64Array.from([1, 2, 1]), Float64Array.from([0.5, 0, -0.25, 1, 2]), W, H, 3, 5]);
for (const [fn, c] of [['gaussianSmoothing', 'gaussiansmoothing'], ['gaussianGradientMagnitude', 'gaussiangradientmagnitude'],
  ['laplacianOfGaussian', 'laplacianofgaussian']]) {
  single(fn, () => imgop[fn](SRC, W, H, 1.5), `int imgop_${c}_c(${F} s, float* d, int w, int h, float scale)`,
    (d) => [SRC, d, W, H, 1.5]);
}
banded('gaussianGradient', () => imgop.gaussianGradient(SRC, W, H, 1.2), ['x', 'y'],
  `int imgop_gaussiangradient_c(${F} s, float* x, float* y, int w, int h, float scale)`, (d) => [SRC, ...d, W, H, 1.2]);
banded('hessianMatrixOfGaussian', () => imgop.hessianMatrixOfGaussian(SRC, W, H, 1.2), ['xx', 'xy', 'yy'],
  `int imgop_hessianmatrixofgaussian_c(${F} s, float* a, float* b, float* c, int w, int h, float scale)`,
  (d) => [SRC, ...d, W, H, 1.2]);
single('simpleSharpening', () => imgop.simpleSharpening(SRC, W, H, 0.7),
  `int imgop_simplesharpening_c(${F} s, float* d, int w, int h, float f)`, (d) => [SRC, d, W, H, 0.7]);
single('gaussianSharpening', () => imgop.gaussianSharpening(SRC, W, H, 0.7, 1.1),
  `int imgop_gaussiansharpening_c(${F} s, float* d, int w, int h, float f, float scale)`, (d) => [SRC, d, W, H, 0.7, 1.1]);
single('nonlinearDiffusion', () => imgop.nonlinearDiffusion(SRC, W, H, 12, 2.5),
  `int imgop_nonlineardiffusion_c(${F} s, float* d, int w, int h, float t, float scale)`, (d) => [SRC, d, W, H, 12, 2.5]);

banded('structureTensor', () => imgop.structureTensor(SRC, W, H, 1.0, 2.0), ['xx', 'xy', 'yy'],
  `int imgop_structuretensor_c(${F} s, float* a, float* b, float* c, int w, int h, float i, float o)`,
  (d) => [SRC, ...d, W, H, 1.0, 2.0]);
for (const [fn, c] of [['boundaryTensor', 'boundarytensor'], ['boundaryTensor1', 'boundarytensor1']]) {
  banded(fn, () => imgop[fn](SRC, W, H, 1.3), ['xx', 'xy', 'yy'],
    `int imgop_${c}_c(${F} s, float* a, float* b, float* c, int w, int h, float scale)`, (d) => [SRC, ...d, W, H, 1.3]);
}
banded('gradientEnergyTensor', () => imgop.gradientEnergyTensor(SRC, W, H, [0.5, 0, -0.5], [0.25, 0.5, 0.25]),
  ['xx', 'xy', 'yy'],
  `int imgop_gradientenergytensor_c(${F} s, const double* d, const double* g, float* a, float* b, float* c, int w, int h, int n, int m)`,
  (d) => [SRC, Float64Array.from([0.5, 0, -0.5]), Float64Array.from([0.25, 0.5, 0.25]), ...d, W, H, 3, 3]);
const T = [TENSOR.xx, TENSOR.xy, TENSOR.yy];
banded('tensorEigenRepresentation', () => imgop.tensorEigenRepresentation(TENSOR, W, H), ['large', 'small', 'orientation'],
  `int imgop_tensoreigenrepresentation_c(${F} a, ${F} b, ${F} c, float* l, float* s, float* o, int w, int h)`,
  (d) => [...T, ...d, W, H]);
single('tensorTrace', () => imgop.tensorTrace(TENSOR, W, H),
  `int imgop_tensortrace_c(${F} a, ${F} b, ${F} c, float* t, int w, int h)`, (d) => [...T, d, W, H]);
banded('tensorToEdgeCorner', () => imgop.tensorToEdgeCorner(TENSOR, W, H), ['edgeness', 'orientation', 'cornerness'],
  `int imgop_tensortoedgecorner_c(${F} a, ${F} b, ${F} c, float* e, float* o, float* k, int w, int h)`,
  (d) => [...T, ...d, W, H]);
banded('hourglassFilter', () => imgop.hourglassFilter(TENSOR, W, H, 1.0, 0.4), ['xx', 'xy', 'yy'],
  `int imgop_hourglassfilter_c(${F} a, ${F} b, ${F} c, float* x, float* y, float* z, int w, int h, float s, float r)`,
  (d) => [...T, ...d, W, H, 1.0, 0.4]);

single('resize', () => imgop.resize(SRC, W, H, 23, 41, { order: 'quadratic' }),
  `int imgop_resizeimage_c(${F} s, float* d, int w, int h, int dw, int dh, int m)`, (d) => [SRC, d, W, H, 23, 41, 2], 23 * 41);
single('rotate', () => imgop.rotate(SRC, W, H, 33, { order: 1 }),
  `int imgop_rotateimage_c(${F} s, float* d, int w, int h, float a, int o)`, (d) => [SRC, d, W, H, 33, 1]);
// Row by row in the package, column by column for the library.
single('affineWarp', () => imgop.affineWarp(SRC, W, H, [1, 0.2, -3, 0.1, 0.9, 2, 0, 0, 1]),
  `int imgop_affinewarpimage_c(${F} s, float* d, const double* m, int w, int h, int o)`,
  (d) => [SRC, d, Float64Array.from([1, 0.1, 0, 0.2, 0.9, 0, -3, 2, 1]), W, H, 3]);
single('reflect', () => imgop.reflect(SRC, W, H, 'both'),
  `int imgop_reflectimage_c(${F} s, float* d, int w, int h, int m)`, (d) => [SRC, d, W, H, 3]);
banded('fourierTransform', () => imgop.fourierTransform(SRC, W, H), ['real', 'imag'],
  `int imgop_fouriertransform_c(${F} s, float* r, float* i, int w, int h)`, (d) => [SRC, ...d, W, H]);

CASES.push(['labelImage', () => { const r = imgop.labelImage(MASK, W, H); return [r.labels, Float32Array.of(r.count)]; }, () => {
  const [d] = planes(N, 1);
  const count = raw(`int imgop_labelimage_c(${F} s, float* d, int w, int h)`)(MASK, d, W, H);
  return [d, Float32Array.of(count)];
}]);
CASES.push(['watersheds', () => { const r = imgop.watersheds(SRC, W, H); return [r.labels, Float32Array.of(r.count)]; }, () => {
  const [d] = planes(N, 1);
  const count = raw(`int imgop_watersheds_c(${F} s, float* d, int w, int h)`)(SRC, d, W, H);
  return [d, Float32Array.of(count)];
}]);
single('regionImageToCrackEdgeImage', () => imgop.regionImageToCrackEdgeImage(MASK, W, H, { edgeMarker: -1 }),
  `int imgop_regionimagetocrackedgeimage_c(${F} s, float* d, int w, int h, float e)`,
  (d) => [MASK, d, W, H, -1], (2 * W - 1) * (2 * H - 1));
single('distanceTransform', () => imgop.distanceTransform(MASK, W, H, { norm: 'l1' }),
  `int imgop_distancetransform_c(${F} s, float* d, int w, int h, float b, int n)`, (d) => [MASK, d, W, H, 0, 1]);
for (const [fn, c] of [['discErosion', 'discerosion'], ['discDilation', 'discdilation']]) {
  single(fn, () => imgop[fn](SRC, W, H, 2), `int imgop_${c}_c(${F} s, float* d, int w, int h, int r)`, (d) => [SRC, d, W, H, 2]);
}
single('cannyEdgeImage', () => imgop.cannyEdgeImage(SRC, W, H, 1.0, 20, { edgeMarker: 7 }),
  `int imgop_cannyedgeimage_c(${F} s, float* d, int w, int h, float scale, float t, float m)`, (d) => [SRC, d, W, H, 1.0, 20, 7]);
single('differenceOfExponentialEdgeImage', () => imgop.differenceOfExponentialEdgeImage(SRC, W, H, 1.0, 5, { edgeMarker: 7 }),
  `int imgop_differenceofexponentialedgeimage_c(${F} s, float* d, int w, int h, float scale, float t, float m)`,
  (d) => [SRC, d, W, H, 1.0, 5, 7]);

for (const [name, viaPackage, direct] of CASES) {
  test(`${name} equals its entry point bit for bit`, () => {
    const got = viaPackage();
    const expected = direct();
    assert.equal(got.length, expected.length);
    got.forEach((plane, i) => assert.ok(bytes(plane).equals(bytes(expected[i])), `${name}: plane ${i} differs`));
  });
}

test('every entry point but foo and main has a row above', () => {
  const covered = new Set(CASES.map(([name]) => name));
  const expected = Object.values(imgop.ENTRY_POINTS).filter((fn) => !['imageInfo', 'readImage', 'writeImage'].includes(fn));
  assert.deepEqual([...covered].sort(), [...new Set(expected)].sort());
});

// Spline orders by name and by number, and the library's code for each.
const ORDERS = [['nearest', 0], ['linear', 1], ['quadratic', 2], ['cubic', 3], ['quartic', 4]];
const SHEAR = [1, 0.2, -3, 0.1, 0.9, 2, 0, 0, 1];

for (const [name, code] of ORDERS) {
  test(`spline order '${name}' is code ${code} in resize, rotate and affineWarp`, () => {
    const resized = new Float32Array(23 * 41);
    assert.equal(raw(`int imgop_resizeimage_c(${F} s, float* d, int w, int h, int dw, int dh, int m)`)(
      SRC, resized, W, H, 23, 41, code), 0);
    assert.ok(bytes(imgop.resize(SRC, W, H, 23, 41, { order: name })).equals(bytes(resized)));
    assert.ok(bytes(imgop.resize(SRC, W, H, 23, 41, { order: code })).equals(bytes(resized)));
    const turned = new Float32Array(N);
    assert.equal(raw(`int imgop_rotateimage_c(${F} s, float* d, int w, int h, float a, int o)`)(SRC, turned, W, H, 33, code), 0);
    assert.ok(bytes(imgop.rotate(SRC, W, H, 33, { order: name })).equals(bytes(turned)));
    assert.ok(bytes(imgop.affineWarp(SRC, W, H, SHEAR, { order: name }))
      .equals(bytes(imgop.affineWarp(SRC, W, H, SHEAR, { order: code }))));
  });
}

test('out arrays are written in place and returned', () => {
  const out = new Float32Array(N).fill(NaN);
  assert.equal(imgop.gaussianSmoothing(SRC, W, H, 1.5, { out }), out);
  const gradient = { x: new Float32Array(N), y: new Float32Array(N) };
  const result = imgop.gaussianGradient(SRC, W, H, 1.2, { out: gradient });
  assert.equal(result.x, gradient.x);
  assert.equal(result.y, gradient.y);
  assert.ok(bytes(out).equals(bytes(imgop.gaussianSmoothing(SRC, W, H, 1.5))));
});

// Worked examples on a 3 x 2 image 0 1 2 / 3 4 5.
const SMALL = Float32Array.of(0, 1, 2, 3, 4, 5);
const EXAMPLES = [
  ['reflect upside-down', () => imgop.reflect(SMALL, 3, 2, 'upside-down'), [3, 4, 5, 0, 1, 2]],
  ['reflect left-right', () => imgop.reflect(SMALL, 3, 2, 'left-right'), [2, 1, 0, 5, 4, 3]],
  ['reflect both', () => imgop.reflect(SMALL, 3, 2, 'both'), [5, 4, 3, 2, 1, 0]],
  ['trace', () => imgop.tensorTrace({ xx: SMALL, xy: new Float32Array(6).fill(9), yy: SMALL }, 3, 2), [0, 2, 4, 6, 8, 10]],
  ['eigen of (0, 1, 0)', () => Object.values(imgop.tensorEigenRepresentation(
    { xx: Float32Array.of(0), xy: Float32Array.of(1), yy: Float32Array.of(0) }, 1, 1)).map((p) => p[0]),
  [1, -1, Math.fround(Math.PI / 4)]],
  ['distance l1 to the corner', () => imgop.distanceTransform(Float32Array.of(1, 0, 0, 0, 0, 0), 3, 2, { norm: 'l1' }),
    [0, 1, 2, 1, 2, 3]],
  ['gradient x of a ramp along x', () => imgop.gaussianGradient(Float32Array.from({ length: 81 }, (_, i) => 2 * (i % 9)), 9, 9, 1).x[40], 2],
];

for (const [name, compute, expected] of EXAMPLES) {
  test(`worked example: ${name}`, () => {
    const got = compute();
    if (typeof expected === 'number') assert.ok(Math.abs(got - expected) < 1e-4, `${got}`);
    else assert.deepEqual([...got].map((v) => Math.round(v * 1e6) / 1e6), expected.map((v) => Math.round(v * 1e6) / 1e6));
  });
}

test('labels and count of two regions', () => {
  const { labels, count } = imgop.labelImage(Float32Array.of(1, 1, 0, 1, 1, 0), 3, 2);
  assert.equal(count, 2);
  assert.deepEqual([...labels], [1, 1, 2, 1, 1, 2]);
});

test('a gray and a colour image survive a TIFF round trip bit for bit', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'imgop-node-'));
  try {
    const gray = path.join(folder, 'gray.tif');
    imgop.writeImage(gray, SRC, W, H);
    assert.deepEqual(imgop.imageInfo(gray), { width: W, height: H, bands: 1 });
    const back = imgop.readImage(gray);
    assert.equal(back.width, W);
    assert.ok(bytes(back.data).equals(bytes(SRC)));
    const colour = path.join(folder, 'colour.tif');
    const rgb = { red: SRC, green: MASK, blue: random(N, 2) };
    imgop.writeImage(colour, rgb, W, H);
    const read = imgop.readImage(colour);
    for (const band of ['red', 'green', 'blue']) assert.ok(bytes(read[band]).equals(bytes(rgb[band])), band);
    const mean = imgop.readImage(colour, { mode: 'gray' }).data;
    const i = 17;
    assert.equal(mean[i], Math.fround(Math.fround(Math.fround(SRC[i] + MASK[i]) + rgb.blue[i]) / 3));
    assert.ok(bytes(imgop.readImage(gray, { mode: 'rgb' }).blue).equals(bytes(SRC)));
  } finally {
    fs.rmSync(folder, { recursive: true });
  }
});
