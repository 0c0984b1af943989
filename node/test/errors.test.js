// Every kind of failure throws its class with the reason, and leaves out untouched.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import * as imgop from '../imgop.js';
import { random } from './support.js';

const SRC = random(64, 3);
const TENSOR = { xx: SRC, xy: SRC, yy: SRC };
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'imgop-node-errors-'));
const junk = path.join(folder, 'junk.png');
fs.writeFileSync(junk, 'not an image');
const { ImgopError } = imgop;

// [what, the call, the class thrown, the message it holds]
const CASES = [
  ['kernel larger than the image', () => imgop.gaussianSmoothing(SRC, 8, 8, 5),
    ImgopError, 'gaussianSmoothing(8 x 8 image, scale=5) failed: the kernel of 31 taps does not fit a 8 x 8 image'],
  ['negative scale', () => imgop.laplacianOfGaussian(SRC, 8, 8, -1), ImgopError, 'scale must be finite and positive, got -1'],
  ['zero derivative scale', () => imgop.gaussianGradient(SRC, 8, 8, 0), ImgopError, 'scale must be finite and positive, got 0'],
  ['NaN smoothing scale', () => imgop.gaussianSharpening(SRC, 8, 8, 1, NaN), ImgopError, 'scale must be finite and non-negative, got NaN'],
  ['negative factor', () => imgop.simpleSharpening(SRC, 8, 8, -1), ImgopError, 'factor must be non-negative, got -1'],
  ['image below 3 x 3', () => imgop.simpleSharpening(SRC.subarray(0, 4), 2, 2, 1), ImgopError,
    'the image must be at least 3 x 3 pixels, got 2 x 2'],
  ['zero threshold', () => imgop.nonlinearDiffusion(SRC, 8, 8, 0, 1), ImgopError,
    'edge_threshold must be non-zero and its square representable, got 0'],
  ['inner scale of the structure tensor', () => imgop.structureTensor(SRC, 8, 8, 2, 0), ImgopError,
    'the gradient kernel of 15 taps does not fit a 8 x 8 image'],
  ['polar filter', () => imgop.boundaryTensor(SRC, 8, 8, 3), ImgopError, 'the polar filter of 25 taps does not fit a 8 x 8 image'],
  ['gradient energy kernel', () => imgop.gradientEnergyTensor(SRC, 8, 8, new Float64Array(10), [1]), ImgopError,
    'the derivative kernel of 11 taps does not fit a 8 x 8 image'],
  ['hourglass sigma', () => imgop.hourglassFilter(TENSOR, 8, 8, 0, 0.4), ImgopError, 'sigma must be finite and positive, got 0'],
  ['resize from a side of 1', () => imgop.resize(SRC.subarray(0, 8), 8, 1, 4, 4), ImgopError,
    'every side of the image and the result must be at least 2'],
  ['quartic spline on a small image', () => imgop.rotate(SRC.subarray(0, 25), 5, 5, 10, { order: 4 }), ImgopError,
    'spline order 4 needs an image of at least 6 x 6, got 5 x 5'],
  ['watersheds below 2 x 2', () => imgop.watersheds(SRC.subarray(0, 3), 3, 1), ImgopError,
    'watersheds(3 x 1 image) failed: the image must be at least 2 x 2 pixels, got 3 x 1'],
  ['negative radius', () => imgop.discErosion(SRC, 8, 8, -2), ImgopError, 'radius must be non-negative, got -2'],
  ['Canny on a NaN pixel', () => imgop.cannyEdgeImage(Float32Array.from(SRC, (v, i) => (i === 27 ? NaN : v)), 8, 8, 0.5, 1),
    ImgopError, 'the gradient is not finite everywhere'],
  ['DoE threshold', () => imgop.differenceOfExponentialEdgeImage(SRC, 8, 8, 1, 0), ImgopError,
    'threshold must be finite and positive, got 0'],
  ['not an image file', () => imgop.imageInfo(junk), ImgopError, 'not an image in a format read'],
  ['unknown extension', () => imgop.writeImage(path.join(folder, 'a.xyz'), SRC, 8, 8), ImgopError, "unknown extension 'xyz'"],
  ['missing folder', () => imgop.writeImage(path.join(folder, 'no', 'a.png'), SRC, 8, 8), ImgopError, 'does not exist'],
  ['NaN into an 8-bit file', () => imgop.writeImage(path.join(folder, 'a.png'), Float32Array.of(NaN, 1, 2, 3), 2, 2),
    ImgopError, 'NaN or infinite samples cannot be stored in an 8-bit .png file'],
  ['even kernel side (status 2)', () => imgop.convolve(SRC, 8, 8, [1, 1, 1, 1, 1, 1], 2, 3), RangeError,
    'convolve(8 x 8 image, kernel of 2 x 3 taps): kernel sides must be odd, got 2 x 3 (columns x rows)'],
  ['even separable length (status 2)', () => imgop.separableConvolve(SRC, 8, 8, [1, 1], [1]), RangeError,
    'kernel lengths must be odd, got 2 (x) and 1 (y)'],
  ['unknown reflection', () => imgop.reflect(SRC, 8, 8, 'sideways'), RangeError,
    "mode must be one of 'upside-down', 'left-right', 'both', got 'sideways'"],
  ['unknown order name', () => imgop.resize(SRC, 8, 8, 4, 4, { order: 'bicubic' }), RangeError,
    "order must be a spline order 0, 1, 2, 3 or 4 or one of 'nearest', 'linear', 'quadratic', 'cubic', 'quartic', got 'bicubic'"],
  ['fractional order', () => imgop.affineWarp(SRC, 8, 8, [1, 0, 0, 0, 1, 0, 0, 0, 1], { order: 1.5 }), TypeError,
    'order must be an integer or a name, got 1.5'],
  ['order of another type', () => imgop.resize(SRC, 8, 8, 4, 4, { order: true }), TypeError,
    'order must be an integer or a name, got true'],
  ['order and its earlier name method', () => imgop.resize(SRC, 8, 8, 4, 4, { order: 1, method: 'linear' }), TypeError,
    'resize() got both order and its earlier name method'],
  ['quartic doubling a side of 3', () => imgop.resize(SRC.subarray(0, 9), 3, 3, 5, 5, { order: 'quartic' }), ImgopError,
    "resize(3 x 3 image, shape=(5, 5), order='quartic') failed: order 'quartic' cannot double a side of 3 pixels"],
  ['cubic from a side of 2', () => imgop.resize(SRC.subarray(0, 16), 8, 2, 4, 4, { order: 3 }), ImgopError,
    'order 3 needs sides of at least 3, got 8 x 2'],
  ['unknown norm', () => imgop.distanceTransform(SRC, 8, 8, { norm: 'l3' }), RangeError, 'norm must be one of'],
  ['spline order 5', () => imgop.rotate(SRC, 8, 8, 1, { order: 5 }), RangeError, 'order must be a spline order 0, 1, 2, 3 or 4'],
  ['infinite angle', () => imgop.rotate(SRC, 8, 8, Infinity), RangeError, 'angle must be finite'],
  ['projective matrix', () => imgop.affineWarp(SRC, 8, 8, [1, 0, 0, 0, 1, 0, 0.1, 0, 1]), RangeError,
    "matrix's last row must be (0, 0, 1)"],
  ['wrong sample count', () => imgop.gaussianSmoothing(SRC, 8, 7, 1), RangeError, 'image holds 64 samples, a 8 x 7 image needs 56'],
  ['zero width', () => imgop.gaussianSmoothing(new Float32Array(0), 0, 8, 1), RangeError, 'width must be at least 1'],
  ['out of the wrong length', () => imgop.gaussianSmoothing(SRC, 8, 8, 1, { out: new Float32Array(63) }), RangeError,
    'out holds 63 samples, the result has 64'],
  ['NUL byte in a path to read', () => imgop.imageInfo('a.png\0b'), RangeError, 'path must not contain a NUL byte'],
  ['NUL byte in a path to write', () => imgop.writeImage('a\0.png', SRC, 8, 8), RangeError, 'path must not contain a NUL byte'],
  ['NUL byte in a path to read pixels', () => imgop.readImage('\0'), RangeError, 'path must not contain a NUL byte'],
  ['background null without out', () => imgop.rotate(SRC, 8, 8, 1, { background: null }), RangeError, 'needs out'],
  ['plain array image', () => imgop.gaussianSmoothing([...SRC], 8, 8, 1), TypeError, 'image must be a Float32Array, not Array'],
  ['Float64Array image', () => imgop.tensorTrace({ ...TENSOR, yy: new Float64Array(64) }, 8, 8), TypeError,
    'tensor.yy must be a Float32Array, not Float64Array'],
  ['fractional width', () => imgop.gaussianSmoothing(SRC, 8.5, 8, 1), TypeError, 'width must be an integer'],
  ['fractional radius', () => imgop.discDilation(SRC, 8, 8, 1.5), TypeError, 'radius must be an integer'],
  ['out of the wrong type', () => imgop.gaussianGradient(SRC, 8, 8, 1, { out: { x: new Float32Array(64), y: [] } }), TypeError,
    'out.y must be a Float32Array'],
];

for (const [what, run, kind, message] of CASES) {
  test(`${what}: ${kind.name}`, () => {
    assert.throws(run, (error) => {
      assert.equal(error.constructor, kind);
      assert.ok(error.message.includes(message), `message: ${error.message}`);
      return true;
    });
  });
}

test('ImgopError is an Error named ImgopError', () => {
  const error = new ImgopError('x');
  assert.ok(error instanceof Error);
  assert.equal(error.name, 'ImgopError');
});

test('a missing file throws ENOENT with its path', () => {
  const missing = path.join(folder, 'missing.png');
  for (const run of [() => imgop.imageInfo(missing), () => imgop.readImage(missing)]) {
    assert.throws(run, (error) => error.code === 'ENOENT' && error.path === missing);
  }
});

test('refused calls leave out untouched', () => {
  const out = new Float32Array(64).fill(-7);
  const bands = { xx: new Float32Array(64).fill(-7), xy: new Float32Array(64).fill(-7), yy: new Float32Array(64).fill(-7) };
  const refused = [
    () => imgop.gaussianSmoothing(SRC, 8, 8, 5, { out }),
    () => imgop.convolve(SRC, 8, 8, [1, 1], 2, 1, { out }),
    () => imgop.discErosion(SRC, 8, 8, -1, { out }),
    () => imgop.cannyEdgeImage(SRC, 8, 8, 0, 1, { out }),
    () => imgop.boundaryTensor(SRC, 8, 8, 3, { out: bands }),
    () => imgop.hourglassFilter(TENSOR, 8, 8, -1, 0, { out: bands }),
  ];
  for (const run of refused) assert.throws(run);
  assert.ok(out.every((v) => v === -7));
  assert.ok(Object.values(bands).every((plane) => plane.every((v) => v === -7)));
});

after(() => fs.rmSync(folder, { recursive: true }));
