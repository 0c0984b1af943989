// out= may be (or overlap) an input: the input is copied first, so every operation gives what
// it gives into separate arrays holding out's values.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as imgop from '../imgop.js';
import { bytes, random } from './support.js';

const W = 23; // width and height differ, so a swap of the two changes every result
const H = 17;
const N = W * H;
const SRC = random(N, 3);
const MASK = SRC.map((v) => (v > 128 ? 1 : 0));
const REGIONS = SRC.map((v) => Math.floor(v / 64));
const TENSOR = imgop.structureTensor(SRC, W, H, 1.0, 2.0);

const image = () => SRC.slice();
const field = () => ({ xx: TENSOR.xx.slice(), xy: TENSOR.xy.slice(), yy: TENSOR.yy.slice() });
const fresh = (n = N) => new Float32Array(n).fill(-3);
const same = (input) => input;
// out planes named by bands, the one named `band` being the input itself
const banded = (bands, band) => (input) =>
  Object.fromEntries(bands.map((b) => [b, b === band ? input : fresh()]));
// an image inside a larger buffer, and an out of m samples starting halfway through it
const spread = (values, m) => () => {
  const buffer = new Float32Array(N + m);
  buffer.set(values);
  return buffer.subarray(0, N);
};
const halfway = (m) => (input) => new Float32Array(input.buffer, input.byteOffset + 4 * Math.floor(N / 2), m);
const labelled = ({ labels, count }) => ({ labels, count: Float32Array.of(count) });
const TENSOR_BANDS = ['xx', 'xy', 'yy'];
const M = 31 * 13;
const C = (2 * W - 1) * (2 * H - 1);
const MATRIX = [0.9, -0.2, 2, 0.25, 1.1, -1, 0, 0, 1];

// [name, the input, out made from the input, the call]
const CASES = [
  ['convolve', image, same, (s, out) => imgop.convolve(s, W, H, [1, 2, 0, -1, 3, 0.5, 0.25, -2, 1], 3, 3, { out })],
  ['separableConvolve', image, same, (s, out) => imgop.separableConvolve(s, W, H, [1, 2, 1], [0.5, 0, -1], { out })],
  ['gaussianSmoothing', image, same, (s, out) => imgop.gaussianSmoothing(s, W, H, 1.5, { out })],
  ['gaussianGradient', image, banded(['x', 'y'], 'y'), (s, out) => imgop.gaussianGradient(s, W, H, 1.2, { out })],
  ['gaussianGradientMagnitude', image, same, (s, out) => imgop.gaussianGradientMagnitude(s, W, H, 1.2, { out })],
  ['laplacianOfGaussian', image, same, (s, out) => imgop.laplacianOfGaussian(s, W, H, 1.2, { out })],
  ['hessianMatrixOfGaussian', image, banded(TENSOR_BANDS, 'xx'), (s, out) => imgop.hessianMatrixOfGaussian(s, W, H, 1.2, { out })],
  ['simpleSharpening', image, same, (s, out) => imgop.simpleSharpening(s, W, H, 0.7, { out })],
  ['gaussianSharpening', image, same, (s, out) => imgop.gaussianSharpening(s, W, H, 0.7, 1.1, { out })],
  ['nonlinearDiffusion', image, same, (s, out) => imgop.nonlinearDiffusion(s, W, H, 12, 2.5, { out })],
  ['structureTensor', image, banded(TENSOR_BANDS, 'xy'), (s, out) => imgop.structureTensor(s, W, H, 1.0, 2.0, { out })],
  ['boundaryTensor', image, banded(TENSOR_BANDS, 'xx'), (s, out) => imgop.boundaryTensor(s, W, H, 1.5, { out })],
  ['boundaryTensor1', image, banded(TENSOR_BANDS, 'yy'), (s, out) => imgop.boundaryTensor1(s, W, H, 1.5, { out })],
  ['gradientEnergyTensor', image, banded(TENSOR_BANDS, 'xx'),
    (s, out) => imgop.gradientEnergyTensor(s, W, H, [0.5, 0, -0.5], [0.25, 0.5, 0.25], { out })],
  ['tensorEigenRepresentation', field, (t) => ({ large: t.yy, small: t.xx, orientation: t.xy }),
    (t, out) => imgop.tensorEigenRepresentation(t, W, H, { out })],
  ['tensorTrace', field, (t) => t.yy, (t, out) => imgop.tensorTrace(t, W, H, { out })],
  ['tensorToEdgeCorner', field, (t) => ({ edgeness: t.xy, orientation: t.yy, cornerness: t.xx }),
    (t, out) => imgop.tensorToEdgeCorner(t, W, H, { out })],
  ['hourglassFilter', field, (t) => ({ xx: t.xx, xy: t.xy, yy: t.yy }), (t, out) => imgop.hourglassFilter(t, W, H, 1.0, 1.5, { out })],
  ['resize', spread(SRC, M), halfway(M), (s, out) => imgop.resize(s, W, H, 31, 13, { out })],
  ['rotate', image, same, (s, out) => imgop.rotate(s, W, H, 30, { out })],
  ["rotate keeping out's pixels", image, same, (s, out) => imgop.rotate(s, W, H, 30, { order: 1, background: null, out })],
  ['affineWarp', image, same, (s, out) => imgop.affineWarp(s, W, H, MATRIX, { out })],
  ["affineWarp keeping out's pixels", image, same, (s, out) => imgop.affineWarp(s, W, H, MATRIX, { background: null, out })],
  ...['upside-down', 'left-right', 'both'].map((mode) =>
    [`reflect ${mode}`, image, same, (s, out) => imgop.reflect(s, W, H, mode, { out })]),
  ['fourierTransform', image, banded(['real', 'imag'], 'real'), (s, out) => imgop.fourierTransform(s, W, H, { out })],
  ['labelImage', () => REGIONS.slice(), same, (s, out) => labelled(imgop.labelImage(s, W, H, { out }))],
  ['watersheds', image, same, (s, out) => labelled(imgop.watersheds(s, W, H, { out }))],
  ['regionImageToCrackEdgeImage', spread(REGIONS, C), halfway(C),
    (s, out) => imgop.regionImageToCrackEdgeImage(s, W, H, { out })],
  ['distanceTransform', () => MASK.slice(), same, (s, out) => imgop.distanceTransform(s, W, H, { norm: 'l2', out })],
  ['discErosion', image, same, (s, out) => imgop.discErosion(s, W, H, 2, { out })],
  ['discDilation', image, same, (s, out) => imgop.discDilation(s, W, H, 2, { out })],
  ['cannyEdgeImage', image, same, (s, out) => imgop.cannyEdgeImage(s, W, H, 1.2, 4, { edgeMarker: 300, out })],
  ['differenceOfExponentialEdgeImage', image, same,
    (s, out) => imgop.differenceOfExponentialEdgeImage(s, W, H, 1.5, 2, { edgeMarker: 300, out })],
];

const copy = (value) => (ArrayBuffer.isView(value) ? value.slice() : Object.fromEntries(
  Object.entries(value).map(([band, plane]) => [band, plane.slice()])));
const planes = (value) => (ArrayBuffer.isView(value) ? [value] : Object.values(value));

for (const [name, input, outOf, run] of CASES) {
  test(`${name} into out sharing the input's memory equals the call into a separate out`, () => {
    const given = input();
    const out = outOf(given);
    assert.ok(planes(out).some((plane) => plane.buffer === planes(given)[0].buffer ||
      planes(given).some((band) => band.buffer === plane.buffer)));
    const separate = copy(out);
    const expected = planes(run(copy(given), separate)).map(bytes);
    const got = planes(run(given, out)).map(bytes);
    assert.deepEqual(got, expected);
    assert.deepEqual(planes(out).map(bytes), planes(separate).map(bytes));
  });
}
