// imgop for Node: the operations of libimgop on Float32Array images, through koffi.
//
// An image is a Float32Array of width * height samples, row by row (pixel (x, y) is
// element y * width + x), passed with its width and height. Multi-band results are
// objects of such arrays: gradient {x, y}; Hessian and tensors {xx, xy, yy}. Every
// operation takes { out } to write into existing arrays; out may be (or share memory with)
// an input, which is then copied first, so the result is the same. Failures throw ImgopError
// (the library refused), RangeError (bad size, mode or kernel) or TypeError (not a
// Float32Array), with the likely reason, as the Python package does.
//
// The library is loaded on first use from load(path), the environment variable
// IMGOP_LIBRARY, a libimgop.so next to this file, or the system loader (libimgop.so.1).

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import koffi from 'koffi';
import { PROTOTYPES } from './signatures.js';
import {
  ENTRY_POINTS as TABLE, EXTENSIONS, FLOAT_EXTENSIONS, FORMATS, LIMITS, MODES, SONAME, STATUS, TEMPORARY_PREFIX, VERSION,
  reason,
} from './rules.js';

export const SYSTEM_NAME = SONAME;
export { EXTENSIONS, VERSION };
const HERE = path.dirname(fileURLToPath(import.meta.url));

export class ImgopError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ImgopError';
  }
}

export class LibraryNotFoundError extends Error {
  constructor(message) {
    super(message);
    this.name = 'LibraryNotFoundError';
  }
}

// ---------------------------------------------------------------- loading

let loaded = null;

function open(file) {
  const handle = koffi.load(file);
  const functions = {};
  for (const prototype of PROTOTYPES) {
    const name = prototype.match(/^int (\w+)\(/)[1];
    try {
      functions[name] = handle.func(prototype);
    } catch (error) {
      throw new LibraryNotFoundError(`${file} is not libimgop: ${error.message}`);
    }
  }
  return Object.freeze(functions);
}

/** The places searched, in order: IMGOP_LIBRARY, next to the package, the system loader. */
export function candidates() {
  const found = [];
  if (process.env.IMGOP_LIBRARY) {
    found.push(['environment variable IMGOP_LIBRARY', process.env.IMGOP_LIBRARY]);
  }
  const beside = ['libimgop.so', SYSTEM_NAME].map((name) => path.join(HERE, name));
  found.push(['next to the package', beside.find((file) => fs.existsSync(file)) ?? beside[0]]);
  found.push(['system loader', SYSTEM_NAME]);
  return found;
}

/** Loads libimgop (from `file`, or searched as candidates() lists) for every later call. */
export function load(file) {
  if (file !== undefined) {
    try {
      loaded = open(String(file));
    } catch (error) {
      if (error instanceof LibraryNotFoundError) throw error;
      throw new LibraryNotFoundError(`cannot load libimgop from ${file}: ${error.message}`);
    }
    return loaded;
  }
  const tried = process.env.IMGOP_LIBRARY ? [] : ['  environment variable IMGOP_LIBRARY: not set'];
  for (const [where, candidate] of candidates()) {
    if (where === 'next to the package' && !fs.existsSync(candidate)) {
      tried.push(`  ${where}: ${candidate} (no such file)`);
      continue;
    }
    try {
      loaded = open(candidate);
      return loaded;
    } catch (error) {
      tried.push(`  ${where}: ${candidate} (${error.message})`);
    }
  }
  throw new LibraryNotFoundError(
    `cannot find libimgop; tried:\n${tried.join('\n')}\n` +
      'set IMGOP_LIBRARY to the built libimgop.so or call imgop.load(path)',
  );
}

/** The loaded library's entry points, by their C names (loading it on first use). */
export function library() {
  return loaded ?? load();
}

// ------------------------------------------------------ statuses, reasons

function check(status, operation, args, explain) {
  if (status === STATUS.OK) return;
  const why = explain ? explain() : null;
  const call = `${operation}(${args})`;
  if (status === STATUS.INVALID || status === STATUS.SIZE_MISMATCH) {
    throw new RangeError(`${call}: ${why || reason('invalid')}`);
  }
  if (status === STATUS.FAILED || status === STATUS.REGIONS_FAILED) {
    throw new ImgopError(`${call} failed: ${why || reason('refused')}`);
  }
  throw new ImgopError(`${call} ${reason('unknown_status', { status })}`);
}

const f32 = Math.fround;

function gaussianTaps(scale, order = 0) {
  const s = f32(scale);
  if (order === 0 && s === 0) return 1;
  const factor = LIMITS.GAUSSIAN_RADIUS_BASE + LIMITS.GAUSSIAN_RADIUS_PER_ORDER * order;
  return 2 * Math.max(1, Math.trunc(factor * s + 0.5)) + 1;
}

const polarTaps = (scale) => 2 * Math.trunc(LIMITS.POLAR_RADIUS_FACTOR * f32(scale) + 0.5) + 1;

function scaleProblem(name, value, allowZero = false) {
  const s = f32(value);
  if (allowZero ? !(Number.isFinite(s) && s >= 0) : !(Number.isFinite(s) && s > 0)) {
    return reason(allowZero ? 'scale_or_zero' : 'scale', { name, value });
  }
  return null;
}

function fitProblem(taps, height, width, what = 'kernel') {
  return taps > width || taps > height ? reason('fit', { what, taps, width, height }) : null;
}

function sizeProblem(minimum, height, width) {
  return width < minimum || height < minimum ? reason('size', { minimum, width, height }) : null;
}

function pixelsProblem(height, width) {
  return width * height > LIMITS.MAX_PIXELS ? reason('pixels', { width, height }) : null;
}

// Gradients, the Hessian, the structure tensor's inner scale and Canny need a scale of at least
// the smallest at which VIGRA's first-derivative Gaussian kernel has finite taps.
function derivativeScaleProblem(name, value) {
  return f32(value) < LIMITS.TINY_DERIVATIVE_SCALE ? reason('derivative_scale', { name, value }) : null;
}

const factorProblem = (factor) => (f32(factor) >= 0 ? null : reason('factor', { value: factor }));

// --------------------------------------------------------------- arrays

function side(value, name) {
  if (!Number.isInteger(value)) throw new TypeError(`${name} must be an integer, got ${value}`);
  if (value < 1 || value > LIMITS.INT_MAX) {
    throw new RangeError(`${name} must be at least 1 and fit an int, got ${value}`);
  }
  return value;
}

function image(array, width, height, name = 'image') {
  side(width, 'width');
  side(height, 'height');
  if (!(array instanceof Float32Array)) {
    const kind = array?.constructor?.name ?? typeof array;
    throw new TypeError(`${name} must be a Float32Array, not ${kind}`);
  }
  if (array.length !== width * height) {
    throw new RangeError(
      `${name} holds ${array.length} samples, a ${width} x ${height} image needs ${width * height}`,
    );
  }
  return array;
}

function plane(out, length, name) {
  if (out === undefined || out === null) return new Float32Array(length);
  if (!(out instanceof Float32Array)) {
    throw new TypeError(`${name} must be a Float32Array, not ${out?.constructor?.name ?? typeof out}`);
  }
  if (out.length !== length) {
    throw new RangeError(`${name} holds ${out.length} samples, the result has ${length}`);
  }
  return out;
}

/** The result planes named `bands` (one plane when bands is null), out's own or fresh. */
function result(out, length, bands) {
  if (bands === null) return plane(out, length, 'out');
  if (out !== undefined && out !== null && typeof out !== 'object') {
    throw new TypeError(`out must be an object of the bands ${bands.join(', ')}`);
  }
  return Object.fromEntries(bands.map((band) => [band, plane(out?.[band], length, `out.${band}`)]));
}

function field(tensor, width, height, name = 'tensor') {
  if (tensor === null || typeof tensor !== 'object') {
    throw new TypeError(`${name} must be an object { xx, xy, yy } of Float32Arrays`);
  }
  for (const band of TENSOR) image(tensor[band], width, height, `${name}.${band}`);
  return tensor;
}

function kernel(taps, name) {
  if (taps instanceof Float64Array) return taps;
  if (!Array.isArray(taps) && !ArrayBuffer.isView(taps)) {
    throw new TypeError(`${name} must be a Float64Array or an array of numbers`);
  }
  if (!ArrayBuffer.isView(taps) && !taps.every((v) => typeof v === 'number')) {
    throw new TypeError(`${name} must hold numbers`);
  }
  return Float64Array.from(taps);
}

/** A value as Python's repr shows it in messages: strings quoted, numbers as they are. */
const shown = (value) => (typeof value === 'string' ? `'${value}'` : String(value));

function choice(table, value, what) {
  if (!Object.hasOwn(table, value)) {
    const names = Object.keys(table).map((name) => `'${name}'`).join(', ');
    throw new RangeError(reason('choice', { what, names, value: shown(value) }));
  }
  return table[value];
}

function integer(value, name) {
  if (!Number.isInteger(value)) throw new TypeError(`${name} must be an integer, got ${value}`);
  return value;
}

const size = (width, height, what = 'image') => `${width} x ${height} ${what}`;
const camelCase = (name) => name.replace(/_(\w)/g, (_, letter) => letter.toUpperCase());

/**
 * A TypeError naming the parameter when a scalar argument is not of the kind the header
 * declares (koffi's own message would not name it, and koffi converts some values silently).
 */
function checkScalar(kind, value, name) {
  const fault = (kind === 'float' && typeof value !== 'number' && 'not_a_number') ||
    (kind === 'int' && !Number.isInteger(value) && 'not_an_int');
  if (fault) {
    const type = value === null ? 'null' : typeof value;
    throw new TypeError(reason(fault, { name, kind: type, value: shown(value) }));
  }
}

/** Calls one entry point with its scalar arguments checked against the header's kinds. */
function call(name, ...args) {
  TABLE[name].parameters.forEach(([, kind, host], i) => checkScalar(kind, args[i], camelCase(host)));
  return library()[name](...args);
}

const fits = (c, taps, what = 'kernel') => fitProblem(taps, c.height, c.width, what);

function oddSides(c, kw, kh) {
  const [width, height] = [c.value(kw), c.value(kh)];
  return width % 2 === 0 || height % 2 === 0 ? reason('odd_sides', { width, height }) : null;
}

function sidesFit(c, kw, kh) {
  const [kernel_width, kernel_height] = [c.value(kw), c.value(kh)];
  if (kernel_width <= c.width && kernel_height <= c.height) return null;
  return reason('sides_fit', { kernel_width, kernel_height, width: c.width, height: c.height });
}

function lengthFit(c, kernel_, length, side_) {
  if (c.value(length) <= c.value(side_)) return null;
  return reason('length_fit', { name: c.name(kernel_), taps: c.value(length), width: c.width, height: c.height });
}

function splineSide(c, order) {
  const minimum = LIMITS.SPLINE_MINIMUM_SIDE[c.value(order)];
  if (c.width >= minimum && c.height >= minimum) return null;
  return reason('spline_side', { order: c.value(order), minimum, width: c.width, height: c.height });
}

function resizeThree(c, method) {
  if (c.value(method) < 3 || (c.width !== 2 && c.height !== 2)) return null;
  return reason('resize_three', { order: shown(c.given(method)), width: c.width, height: c.height });
}

function gcd(a, b) {
  return b === 0 ? a : gcd(b, a % b);
}

/** Spline resize's rules of one axis of `from` to `to` samples: doubling, then the table. */
function resizeAxis(c, method, fromSide, toSide) {
  const [code, order, from, to] = [c.value(method), shown(c.given(method)), c.value(fromSide), c.value(toSide)];
  if (code >= 2 && to === 2 * from - 1 && from < code + 1) return reason('resize_doubling', { order, side: from });
  if (code >= 2 && (to - 1) * ((from - 1) / gcd(from - 1, to - 1)) > LIMITS.INT_MAX) {
    return reason('resize_table', { order, source: from, target: to });
  }
  return null;
}

function diffusionThreshold(c, p) {
  const t = f32(c.value(p));
  return f32(t * t) > 0 ? null : reason('diffusion_threshold', { value: c.value(p) });
}

function diffusionSteps(c, p) {
  const steps = f32(c.value(p)) ** 2 / 2 / LIMITS.DIFFUSION_TIME_STEP;
  return steps < LIMITS.INT_MAX + 1 ? null : reason('diffusion_steps', { value: c.value(p) });
}

/** The tensor overflows float32: the library refuses that only for finite inputs. */
function tensorOverflow(c, cause, ...arrays) {
  const finite = ([array, ...counts]) =>
    c.value(array).subarray(0, counts.reduce((n, count) => n * c.value(count), 1)).every(Number.isFinite);
  return arrays.every(finite) ? reason('tensor_overflow', { cause }) : null;
}

function exponentialScale(c, p) {
  if (!(f32(c.value(p)) > LIMITS.LARGEST_EXPONENTIAL_SCALE)) return null;
  return reason('exponential_scale', { name: c.name(p), value: c.value(p) });
}

// The rules of the table's checks: rule -> (call, ...parameters) => reason or null.
const CHECKS = {
  factor: (c, p) => factorProblem(c.value(p)),
  scale: (c, p) => scaleProblem(c.name(p), c.value(p)),
  scale_or_zero: (c, p) => scaleProblem(c.name(p), c.value(p), true),
  derivative_scale: (c, p) => derivativeScaleProblem(c.name(p), c.value(p)),
  exponential_scale: exponentialScale,
  radius: (c, p) => (c.given(p) < 0 ? reason('radius', { value: c.given(p) }) : null),
  pixels: (c, w, h) => pixelsProblem(c.value(h), c.value(w)),
  crack_edge_pixels: (c, w, h) => pixelsProblem(2 * c.value(h) - 1, 2 * c.value(w) - 1),
  size: (c, minimum) => sizeProblem(minimum, c.height, c.width),
  gaussian_fit: (c, p, order, what) => fits(c, gaussianTaps(c.value(p), order), what),
  polar_fit: (c, p, what) => fits(c, polarTaps(c.value(p)), what),
  padded_fit: (c, p, what) => fits(c, 2 * Math.trunc(c.value(p) / 2) + 1, what),
  odd_sides: oddSides,
  sides_fit: sidesFit,
  odd_lengths: (c, x, y) =>
    (c.value(x) % 2 === 0 || c.value(y) % 2 === 0 ? reason('odd_lengths', { x: c.value(x), y: c.value(y) }) : null),
  length_fit: lengthFit,
  spline_side: splineSide,
  resize_sides: (c, ...sides) =>
    (Math.min(...sides.map((s) => c.value(s))) < LIMITS.RESIZE_MINIMUM_SIDE ? reason('resize_sides') : null),
  resize_three: resizeThree,
  resize_axis: resizeAxis,
  resize_memory: (c, m) => reason(c.value(m) >= 2 ? 'tables_out_of_memory' : 'out_of_memory'),
  diffusion_threshold: diffusionThreshold,
  diffusion_steps: diffusionSteps,
  tensor_overflow: tensorOverflow,
  always: (c, key) => reason(key),
};

/**
 * Why the library refused a call of `name` with args: the first of the table's checks of
 * name that refuses it, or null. given: parameters as the caller gave them where the library
 * got another value (a mode's name for its code).
 */
function explain(name, args, given = {}) {
  const point = TABLE[name];
  const values = Object.fromEntries(point.parameters.map(([parameter], i) => [parameter, args[i]]));
  const c = {
    value: (p) => values[p],
    given: (p) => (Object.hasOwn(given, p) ? given[p] : values[p]),
    name: (p) => point.parameters.find(([parameter]) => parameter === p)[2],
    width: values.width,
    height: values.height,
  };
  for (const [rule, ...parameters] of point.checks ?? []) {
    const text = CHECKS[rule](c, ...parameters);
    if (text) return text;
  }
  return null;
}

/** Calls `name` with args; a refusal throws with the table's reason (see explain). */
function run(name, operation, described, args, given = {}) {
  const status = call(name, ...args);
  check(status, operation, described, () => explain(name, args, given));
  return status;
}
const TENSOR = ['xx', 'xy', 'yy'];

function overlap(a, b) {
  return a.buffer === b.buffer &&
    a.byteOffset < b.byteOffset + b.byteLength && b.byteOffset < a.byteOffset + a.byteLength;
}

/**
 * The input itself, or a copy of it when it overlaps a result plane (dest: one array or an
 * object of them): the library reads its inputs while writing, so out may be an input and the
 * result is the same as into separate arrays.
 */
function apart(input, dest) {
  const planes = ArrayBuffer.isView(dest) ? [dest] : Object.values(dest);
  return planes.some((plane_) => overlap(input, plane_)) ? input.slice() : input;
}

/** A tensor field whose bands that overlap a result plane are copies. */
function fieldApart(tensor, dest) {
  return Object.fromEntries(TENSOR.map((band) => [band, apart(tensor[band], dest)]));
}

/** A path as the library reads it: C stops at a NUL byte, so one inside is refused. */
function filePath(file) {
  if (typeof file !== 'string') throw new TypeError(`path must be a string, not ${typeof file}`);
  if (file.includes('\0')) {
    throw new RangeError(`path must not contain a NUL byte, got '${file.replaceAll('\0', '\\x00')}'`);
  }
  return file;
}

// ---------------------------------------------------------------- files


function systemError(code, message, file) {
  return Object.assign(new Error(`${message}: '${file}'`), { code, path: file });
}

function unreadable(file, operation) {
  if (!fs.existsSync(file)) return systemError('ENOENT', `${operation}: ${reason('no_such_file')}`, file);
  if (!fs.statSync(file).isFile()) return new ImgopError(`${operation}('${file}') failed: ${reason('not_regular')}`);
  try {
    fs.accessSync(file, fs.constants.R_OK);
  } catch {
    return systemError('EACCES', `${operation}: ${reason('not_readable')}`, file);
  }
  return new ImgopError(`${operation}('${file}') failed: ${reason('unreadable')}`);
}

function info(file, operation) {
  filePath(file);
  const [width, height, bands] = ['get_width_c', 'get_height_c', 'get_numbands_c'].map((name) =>
    call(name, file),
  );
  if (!width || !height || !bands) throw unreadable(file, operation);
  return { width, height, bands };
}

/** Width, height and band count of an image file, from its header. */
export function imageInfo(file) {
  return info(file, 'imageInfo');
}

function importFile(file, kind, planes, width, height, bands) {
  const status =
    kind === 'gray'
      ? call('imgop_importgrayimage_c', planes[0], width, height, file)
      : call('imgop_importrgbimage_c', ...planes, width, height, file);
  check(status, 'readImage', `'${file}'`, () => {
    if (status === STATUS.SIZE_MISMATCH) {
      const now = [call('get_width_c', file), call('get_height_c', file)];
      return reason('file_resized', { width: now[0], height: now[1], expected_width: width, expected_height: height });
    }
    if (status === STATUS.INVALID) return reason(`no_longer_${kind}`);
    if (kind === 'rgb' && bands !== 3) return reason('colour_bands', { bands });
    if (!fs.existsSync(file)) return reason('disappeared');
    return reason('fails_to_decode');
  });
}

/**
 * Reads an image file, samples by value (8-bit files give 0..255).
 * mode: undefined (gray for 1 or 2 bands, colour for 3), 'gray' (colour averaged) or 'rgb'.
 * Returns { data, width, height } for gray, { red, green, blue, width, height } for colour.
 */
export function readImage(file, { mode, out } = {}) {
  if (mode !== undefined && mode !== 'gray' && mode !== 'rgb') {
    throw new RangeError(`mode must be undefined, 'gray' or 'rgb', got ${mode}`);
  }
  const { width, height, bands } = info(file, 'readImage');
  const colourFile = bands >= 3;
  const n = width * height;
  if ((mode ?? (colourFile ? 'rgb' : 'gray')) === 'gray') {
    const data = plane(out, n, 'out');
    if (!colourFile) {
      importFile(file, 'gray', [data], width, height, bands);
    } else {
      const rgb = [0, 1, 2].map(() => new Float32Array(n));
      importFile(file, 'rgb', rgb, width, height, bands);
      for (let i = 0; i < n; i++) data[i] = f32(f32(f32(rgb[0][i] + rgb[1][i]) + rgb[2][i]) / 3);
    }
    return { data, width, height };
  }
  const colour = result(out, n, ['red', 'green', 'blue']);
  if (colourFile) {
    importFile(file, 'rgb', [colour.red, colour.green, colour.blue], width, height, bands);
  } else {
    importFile(file, 'gray', [colour.red], width, height, bands);
    colour.green.set(colour.red);
    colour.blue.set(colour.red);
  }
  return { ...colour, width, height };
}

// ---------------------------------------------------------------- writing

const SAMPLE_TYPES = [['uint8', Uint8Array], ['uint16', Uint16Array], ['float32', Float32Array]];
const COUNT_WORDS = { 1: 'one', 3: 'three' };
const BAND_KINDS = { 1: 'gray', 3: 'colour' };

/** The name ('uint8', 'uint16', 'float32') of a band's sample type, or null. */
function sampleType(array) {
  return SAMPLE_TYPES.find(([, type]) => array instanceof type)?.[0] ?? null;
}

/** The bands of a gray image or a colour object, one sample type, each width x height. */
function writtenBands(image_, width, height) {
  const bands = sampleType(image_) ? [image_] : null;
  if (!bands && (image_ === null || typeof image_ !== 'object')) {
    throw new TypeError('image must be a Float32Array, Uint8Array or Uint16Array, or an object { red, green, blue } of them');
  }
  const planes = bands ?? ['red', 'green', 'blue'].map((band) => image_[band]);
  side(width, 'width');
  side(height, 'height');
  planes.forEach((plane_, i) => {
    const name = bands ? 'image' : `image.${['red', 'green', 'blue'][i]}`;
    if (!sampleType(plane_) || sampleType(plane_) !== sampleType(planes[0])) {
      throw new TypeError(`${name} must be a Float32Array, Uint8Array or Uint16Array, as every band`);
    }
    if (plane_.length !== width * height) {
      throw new RangeError(`${name} holds ${plane_.length} samples, a ${width} x ${height} image needs ${width * height}`);
    }
  });
  return planes;
}

/** Why the file cannot be written, found before anything is written, or null. */
function writeProblem(file, extension, planes, rescale) {
  if (!EXTENSIONS.includes(extension)) {
    return reason('unknown_extension', { extension: shown(extension), extensions: EXTENSIONS.join(', ') });
  }
  const target = targetProblem(file);
  if (target) return target;
  const count = planes.length;
  const fields = { extension, count: COUNT_WORDS[count], kind: BAND_KINDS[count], hint: '' };
  if (extension === 'exr') return reason('exr_bands', fields);
  if (!FORMATS[extension].bands.includes(count)) return reason('bands_refused', fields);
  const eightBit = rescale ? !FLOAT_EXTENSIONS.includes(extension) : !FORMATS[extension].floats;
  if (eightBit && !planes.every((plane_) => plane_.every(Number.isFinite))) {
    return reason('not_finite_8bit', { extension });
  }
  return null;
}

/** value rounded to the nearest whole number, halves to even (as numpy's rint). */
function rint(value) {
  const rounded = Math.round(value);
  return rounded - value === 0.5 && rounded % 2 !== 0 ? rounded - 1 : rounded;
}

/** The bands as the file stores them: unchanged when the format holds their type, else 8 bits. */
function storedBands(planes, form, file, extension) {
  const type = sampleType(planes[0]);
  if (form.integers.includes(type) || (form.floats && type === 'float32')) return planes;
  if (form.floats) return planes.map((plane_) => Float32Array.from(plane_));
  let clipped = 0;
  const stored = planes.map((plane_) =>
    Uint8Array.from(plane_, (value) => {
      const whole = rint(value);
      if (whole < 0 || whole > 255) clipped += 1;
      return Math.min(255, Math.max(0, whole));
    }),
  );
  if (clipped) {
    process.emitWarning(
      `writeImage('${file}'): ${clipped} of ${planes.length * planes[0].length} samples outside 0..255 clipped ` +
        `to the .${extension} file's 8-bit range ({ rescale: true } maps the image's range instead; write a ` +
        'Uint16Array or .tif to keep more)',
      'ClippingWarning',
    );
  }
  return stored;
}

/** The samples pixel by pixel, band after band within a pixel, big-endian for 16 bits. */
function interleaved(planes) {
  const depth = planes[0] instanceof Uint16Array ? 2 : 1;
  const bytes = Buffer.alloc(planes.length * planes[0].length * depth);
  planes.forEach((plane_, band) => {
    for (let i = 0; i < plane_.length; i++) {
      const at = (i * planes.length + band) * depth;
      if (depth === 2) bytes.writeUInt16BE(plane_[i], at);
      else bytes[at] = plane_[i];
    }
  });
  return bytes;
}

const CRC_TABLE = Int32Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function crc32(bytes) {
  let c = -1;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function pngChunk(kind, data) {
  const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// The encoders of the formats written here; the others are the library's export.
const ENCODERS = {
  png(planes, width, height) {
    const depth = planes[0] instanceof Uint16Array ? 16 : 8;
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([depth, planes.length === 1 ? 0 : 2, 0, 0, 0], 8);
    const pixels = interleaved(planes);
    const row = pixels.length / height;
    const lines = Buffer.alloc(pixels.length + height); // each row: filter type 0, its bytes
    for (let y = 0; y < height; y++) pixels.copy(lines, y * (row + 1) + 1, y * row, (y + 1) * row);
    const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    return Buffer.concat([signature, pngChunk('IHDR', header),
      pngChunk('IDAT', zlib.deflateSync(lines, { level: 6 })), pngChunk('IEND', Buffer.alloc(0))]);
  },
  pnm(planes, width, height) {
    const maximum = planes[0] instanceof Uint16Array ? 65535 : 255;
    const magic = planes.length === 1 ? 'P5' : 'P6';
    return Buffer.concat([Buffer.from(`${magic}\n${width} ${height}\n${maximum}\n`, 'latin1'), interleaved(planes)]);
  },
  BMP(planes, width, height) {
    // 8-bit gray with a gray palette, or 24-bit b, g, r; rows bottom-up, each padded to 4 bytes
    const count = planes.length;
    const rowBytes = Math.ceil((width * count) / 4) * 4;
    const offset = 54 + (count === 1 ? 1024 : 0);
    const bytes = Buffer.alloc(offset + rowBytes * height);
    bytes.write('BM', 0, 'latin1');
    [[2, bytes.length], [10, offset], [14, 40], [18, width], [22, height], [34, rowBytes * height]]
      .forEach(([at, value]) => bytes.writeUInt32LE(value, at));
    bytes.writeUInt16LE(1, 26);
    bytes.writeUInt16LE(8 * count, 28);
    if (count === 1) {
      bytes.writeUInt32LE(256, 46);
      for (let i = 0; i < 256; i++) bytes.writeUInt32LE(i * 0x010101, 54 + 4 * i);
    }
    const bgr = count === 1 ? planes : [...planes].reverse();
    for (let y = 0; y < height; y++) {
      const row = offset + (height - 1 - y) * rowBytes;
      for (let x = 0; x < width; x++) bgr.forEach((plane_, b) => { bytes[row + x * count + b] = plane_[y * width + x]; });
    }
    return bytes;
  },
  sun(planes, width, height) {
    const bgr = planes.length === 1 ? planes : [...planes].reverse();
    const data = interleaved(bgr);
    const header = Buffer.alloc(32);
    [0x59a66a95, width, height, 8 * planes.length, data.length, 1, 0, 0].forEach((v, i) => header.writeUInt32BE(v, 4 * i));
    return Buffer.concat([header, data]);
  },
};

// ------------------------------------------------------- the one writer
//
// Every file this package writes goes through writeWhole, by the library export's target
// table: a symbolic link is followed to its final target (the link stays a link); a missing
// target is a new file renamed into place; a regular file is replaced by a rename when the
// rename keeps it whole (one link, a writable folder, its owner, group and permission bits
// given to the new file, no ACL or extended attribute), else rewritten in place once the
// complete file exists; FIFOs and character devices get the complete file written through;
// folders, sockets, block devices and unwritable files are refused.

const MAX_LINKS = 40; // the kernel's own limit
const PATH_MAX = 4096;
const ENOTSUP = 95;
const { O_WRONLY, O_CREAT, O_EXCL, O_NOCTTY, O_NOFOLLOW } = fs.constants;

/** A write that failed; .reason says why, without the call. */
class WriteError extends ImgopError {
  constructor(text) {
    super(text);
    this.reason = text;
  }
}

let libc = null;
/** What Node's fs cannot do: the C library's error texts and extended attribute lists. */
function system() {
  if (!libc) {
    const c = koffi.load('libc.so.6');
    libc = {
      strerror: c.func('const char* strerror(int number)'),
      llistxattr: c.func('intptr_t llistxattr(const char* path, void* list, size_t size)'),
    };
  }
  return libc;
}

/** The system's text for a failed fs call (as Python's strerror gives it). */
const cause = (error) => (Number.isInteger(error?.errno) ? system().strerror(-error.errno) : String(error?.message));

const lstatOrNull = (file) => {
  try {
    return fs.lstatSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw new WriteError(reason('target_unexamined', { cause: cause(error) }));
  }
};

function allows(file, mode) {
  try {
    fs.accessSync(file, mode);
    return true;
  } catch {
    return false;
  }
}

/** file with its symbolic links followed as a write would (a dangling link's final name). */
function resolved(file) {
  let current = file;
  for (let links = 0; links <= MAX_LINKS; links++) {
    const status = lstatOrNull(current);
    if (!status?.isSymbolicLink()) return current;
    let link;
    try {
      link = fs.readlinkSync(current);
    } catch (error) {
      throw new WriteError(reason('link_unreadable', { cause: cause(error) }));
    }
    current = link.startsWith('/') ? link : `${path.dirname(current)}/${link}`;
  }
  throw new WriteError(reason('link_loop'));
}

/** Why file cannot be written by the table above (checked again when it is), or null. */
function targetProblem(file) {
  try {
    const final = resolved(file);
    const status = lstatOrNull(final);
    if (status === null) {
      const folder = path.dirname(final);
      if (!lstatOrNull(folder) || !fs.statSync(folder).isDirectory()) return reason('no_folder', { folder: shown(folder) });
      if (!allows(folder, fs.constants.W_OK | fs.constants.X_OK)) return reason('folder_locked', { folder: shown(folder) });
      return null;
    }
    if (status.isDirectory()) return reason('target_folder');
    if (!(status.isFile() || status.isFIFO() || status.isCharacterDevice())) return reason('target_special');
    if (status.isFile() && !allows(final, fs.constants.W_OK)) return reason('target_locked');
    return null;
  } catch (error) {
    if (error instanceof WriteError) return error.reason;
    throw error;
  }
}

/** Writes every byte of bytes to the descriptor (a short write is an error). */
function writeAll(descriptor, bytes) {
  for (let at = 0; at < bytes.length;) {
    const done = fs.writeSync(descriptor, bytes, at, bytes.length - at);
    if (done <= 0) throw Object.assign(new Error('short write'), { errno: -5 });
    at += done;
  }
}

function syncFolder(folder) {
  try {
    const descriptor = fs.openSync(folder, 'r');
    try {
      fs.fsyncSync(descriptor);
    } finally {
      fs.closeSync(descriptor);
    }
  } catch {
    // best effort: the file is in place
  }
}

/** The file system a folder is on (its links followed), or undefined. */
function device(folder) {
  try {
    return fs.statSync(folder).dev;
  } catch {
    return undefined;
  }
}

/** folder, or its nearest ancestor on the same file system when a temporary's path there
 * would pass PATH_MAX (the rename works across folders). */
function shortEnough(folder, suffix) {
  const spare = TEMPORARY_PREFIX.length + 8 + '/image'.length + Buffer.byteLength(suffix) + 2;
  let where = path.resolve(folder);
  while (Buffer.byteLength(where) + spare >= PATH_MAX) {
    const parent = path.dirname(where);
    if (device(parent) !== device(folder)) break;
    where = parent;
  }
  if (where !== path.resolve(folder) && !allows(where, fs.constants.W_OK | fs.constants.X_OK)) {
    throw new WriteError(reason('path_too_long'));
  }
  return where;
}

/** Whether any extended attribute (an ACL among them) is on file, or it cannot be told. */
function attributed(file) {
  const size = system().llistxattr(file, null, 0);
  return size > 0 || (size < 0 && koffi.errno() !== ENOTSUP);
}

/** Whether renaming temporary over final keeps everything final has: then given to it. */
function renamable(old, final, temporary) {
  const folder = path.dirname(final);
  // A link count of 0: a concurrent rename replaced the file just seen.
  if (old.nlink > 1 || device(path.dirname(temporary)) !== old.dev) return false;
  if (!allows(folder, fs.constants.W_OK | fs.constants.X_OK)) return false;
  if (attributed(final) || attributed(temporary)) return false; // rewritten in place, all kept
  try {
    const made = fs.lstatSync(temporary);
    if (made.uid !== old.uid || made.gid !== old.gid) fs.chownSync(temporary, old.uid, old.gid);
    fs.chmodSync(temporary, old.mode & 0o777);
    return (fs.lstatSync(temporary).mode & 0o777) === (old.mode & 0o777);
  } catch {
    return false;
  }
}

/** The complete bytes written into final: in place (regular) or through a FIFO or device. */
function copyInto(final, bytes, regular) {
  const descriptor = fs.openSync(final, O_WRONLY | O_NOCTTY | (regular ? O_NOFOLLOW : 0));
  try {
    if (regular && !fs.fstatSync(descriptor).isFile()) throw new WriteError(reason('target_changed'));
    writeAll(descriptor, bytes);
    if (regular) {
      fs.ftruncateSync(descriptor, bytes.length);
      fs.fsyncSync(descriptor);
    }
  } finally {
    fs.closeSync(descriptor);
  }
}

/** The new file made whole beside final and flushed; returns its path and private folder. */
function temporaryOf(final, bytes) {
  const suffix = path.extname(final);
  let folder;
  try {
    folder = fs.mkdtempSync(path.join(shortEnough(path.dirname(final), suffix), TEMPORARY_PREFIX));
  } catch (error) {
    if (error instanceof WriteError) throw error;
    throw new WriteError(reason('no_temporary', { folder: shown(path.dirname(final)), cause: cause(error) }));
  }
  const temporary = path.join(folder, `image${suffix}`);
  try {
    const descriptor = fs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL, 0o666);
    try {
      writeAll(descriptor, bytes);
      fs.fsyncSync(descriptor);
    } finally {
      fs.closeSync(descriptor);
    }
  } catch (error) {
    fs.rmSync(folder, { recursive: true, force: true });
    throw new WriteError(reason('not_written', { cause: cause(error) }));
  }
  return { folder, temporary };
}

/**
 * Writes bytes to file whole or not at all, by the table above; WriteError on any failure
 * (the target then unchanged, except when the in-place rewrite itself fails).
 */
function writeWhole(file, bytes) {
  const problem = targetProblem(file);
  if (problem) throw new WriteError(problem);
  const final = resolved(file);
  let old = lstatOrNull(final);
  if (old && !old.isFile()) {
    if (!(old.isFIFO() || old.isCharacterDevice())) throw new WriteError(targetProblem(final) ?? reason('target_changed'));
    return placed(() => copyInto(final, bytes, false));
  }
  if (old && !allows(path.dirname(final), fs.constants.W_OK | fs.constants.X_OK)) {
    return placed(() => copyInto(final, bytes, true)); // a read-only folder: in place
  }
  const { folder, temporary } = temporaryOf(final, bytes);
  try {
    placed(() => {
      old = lstatOrNull(final);
      if (old && !old.isFile()) throw new WriteError(targetProblem(final) ?? reason('target_changed'));
      if (old && !allows(final, fs.constants.W_OK)) throw new WriteError(reason('target_locked'));
      if (!old || renamable(old, final, temporary)) {
        fs.renameSync(temporary, final);
        syncFolder(path.dirname(final));
        return;
      }
      fs.rmSync(folder, { recursive: true, force: true }); // the bytes are whole in memory; its room goes to the copy
      copyInto(final, bytes, true);
    });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

/** place() run, its system errors become WriteError. */
function placed(place) {
  try {
    place();
  } catch (error) {
    if (error instanceof WriteError) throw error;
    throw new WriteError(reason('not_placed', { cause: cause(error) }));
  }
}

/**
 * Writes an image file, its format from the extension, keeping the samples' values as the
 * Python package's write_image does. image: a Float32Array, Uint8Array or Uint16Array (gray)
 * or { red, green, blue } of them (colour). Uint8 is written unchanged, Uint16 to PNG and
 * PNM, floats to TIFF and .xv bit for bit; other samples are rounded (halves to even) and
 * clipped to 8 bits, with a ClippingWarning when any is clipped. { rescale: true } maps the
 * image's smallest sample to 0 and its largest to 255, the library's own export.
 * Where it differs from Python: GIF and JPEG files and TIFF files of Uint8 or Uint16 samples
 * are written by the library's export (GIF, JPEG: the 8-bit samples' range mapped to 0..255;
 * TIFF: the same values stored as floats). Every file goes to its target by the export's
 * target table (the one writer above), whole or not at all.
 */
export function writeImage(file, image_, width, height, { rescale = false } = {}) {
  filePath(file);
  if (typeof rescale !== 'boolean') throw new TypeError(`rescale must be true or false, not ${typeof rescale}`);
  const planes = writtenBands(image_, width, height);
  const colour = planes.length === 3;
  const extension = path.extname(file).slice(1).toLowerCase();
  const args = `'${file}', ${size(width, height, colour ? 'colour image' : 'gray image')}`;
  const problem = writeProblem(file, extension, planes, rescale);
  if (problem) throw new ImgopError(`writeImage(${args}) failed: ${problem}`);
  const form = FORMATS[extension];
  const stored = rescale ? planes : storedBands(planes, form, file, extension);
  const encoder = rescale ? null : ENCODERS[form.writer];
  if (encoder) {
    try {
      writeWhole(file, encoder(stored, width, height));
    } catch (error) {
      if (error instanceof WriteError) throw new ImgopError(`writeImage(${args}) failed: ${error.reason}`);
      throw error;
    }
    return;
  }
  const floats = stored.map((plane_) => (plane_ instanceof Float32Array ? plane_ : Float32Array.from(plane_)));
  const status = colour
    ? call('imgop_exportrgbimage_c', ...floats, width, height, file)
    : call('imgop_exportgrayimage_c', floats[0], width, height, file);
  check(status, 'writeImage', args, () => reason('encoder_failed'));
}

// ------------------------------------------------------------ filtering

function gaussian(operation, cname, src, width, height, scale, bands, out) {
  image(src, width, height);
  const dest = result(out, width * height, bands);
  const planes = bands === null ? [dest] : bands.map((band) => dest[band]);
  run(cname, operation, `${size(width, height)}, scale=${scale}`, [apart(src, dest), ...planes, width, height, scale]);
  return dest;
}

/** Convolution with a 2-D kernel of kernelWidth x kernelHeight taps (odd sides), row by row. */
export function convolve(src, width, height, taps, kernelWidth, kernelHeight, { out } = {}) {
  image(src, width, height);
  const k = kernel(taps, 'kernel');
  const [kw, kh] = [integer(kernelWidth, 'kernelWidth'), integer(kernelHeight, 'kernelHeight')];
  if (kw < 0 || kh < 0 || k.length !== kw * kh) {
    throw new RangeError(`kernel holds ${k.length} taps, not ${kernelWidth} x ${kernelHeight}`);
  }
  const dest = plane(out, width * height, 'out');
  run('imgop_convolveimage_c', 'convolve', `${size(width, height)}, kernel of ${kw} x ${kh} taps`,
    [apart(src, dest), dest, k, width, height, kw, kh]);
  return dest;
}

/** Convolves every row with kernelX, then every column with kernelY (odd lengths). */
export function separableConvolve(src, width, height, kernelX, kernelY, { out } = {}) {
  image(src, width, height);
  const [kx, ky] = [kernel(kernelX, 'kernelX'), kernel(kernelY, 'kernelY')];
  const dest = plane(out, width * height, 'out');
  const args = `${size(width, height)}, kernel_x of ${kx.length} taps, kernel_y of ${ky.length} taps`;
  run('imgop_separableconvolveimage_c', 'separableConvolve', args,
    [apart(src, dest), dest, kx, ky, width, height, kx.length, ky.length]);
  return dest;
}

/** Gaussian smoothing at standard deviation scale (0 copies the image). */
export function gaussianSmoothing(src, width, height, scale, { out } = {}) {
  return gaussian('gaussianSmoothing', 'imgop_gaussiansmoothing_c', src, width, height, scale, null, out);
}

/** Gaussian gradient at scale: { x, y }. */
export function gaussianGradient(src, width, height, scale, { out } = {}) {
  return gaussian('gaussianGradient', 'imgop_gaussiangradient_c', src, width, height, scale, ['x', 'y'], out);
}

/** Magnitude of the Gaussian gradient. */
export function gaussianGradientMagnitude(src, width, height, scale, { out } = {}) {
  return gaussian(
    'gaussianGradientMagnitude', 'imgop_gaussiangradientmagnitude_c', src, width, height, scale, null, out,
  );
}

/** Laplacian of Gaussian. */
export function laplacianOfGaussian(src, width, height, scale, { out } = {}) {
  return gaussian('laplacianOfGaussian', 'imgop_laplacianofgaussian_c', src, width, height, scale, null, out);
}

/** Hessian matrix of Gaussian: { xx, xy, yy }. */
export function hessianMatrixOfGaussian(src, width, height, scale, { out } = {}) {
  return gaussian(
    'hessianMatrixOfGaussian', 'imgop_hessianmatrixofgaussian_c', src, width, height, scale, TENSOR, out,
  );
}

/** Sharpening with the 3x3 kernel of centre 1 + 0.75 factor. */
export function simpleSharpening(src, width, height, factor, { out } = {}) {
  image(src, width, height);
  const dest = plane(out, width * height, 'out');
  run('imgop_simplesharpening_c', 'simpleSharpening', `${size(width, height)}, factor=${factor}`,
    [apart(src, dest), dest, width, height, factor]);
  return dest;
}

/** Unsharp masking: (1 + factor) image - factor * gaussianSmoothing(image, scale). */
export function gaussianSharpening(src, width, height, factor, scale, { out } = {}) {
  image(src, width, height);
  const dest = plane(out, width * height, 'out');
  run('imgop_gaussiansharpening_c', 'gaussianSharpening', `${size(width, height)}, factor=${factor}, scale=${scale}`,
    [apart(src, dest), dest, width, height, factor, scale]);
  return dest;
}

/** Edge-preserving smoothing (VIGRA's nonlinear diffusion) for a time of scale^2 / 2. */
export function nonlinearDiffusion(src, width, height, edgeThreshold, scale, { out } = {}) {
  image(src, width, height);
  const dest = plane(out, width * height, 'out');
  const args = `${size(width, height)}, edge_threshold=${edgeThreshold}, scale=${scale}`;
  run('imgop_nonlineardiffusion_c', 'nonlinearDiffusion', args, [apart(src, dest), dest, width, height, edgeThreshold, scale]);
  return dest;
}

// -------------------------------------------------------------- tensors

function construct(operation, cname, src, width, height, out, args, ...parameters) {
  image(src, width, height);
  const dest = result(out, width * height, TENSOR);
  run(cname, operation, `${size(width, height)}, ${args}`, [apart(src, dest), dest.xx, dest.xy, dest.yy, width, height, ...parameters]);
  return dest;
}

/** Structure tensor: Gaussian smoothing at outerScale of the gradient's products. */
export function structureTensor(src, width, height, innerScale, outerScale, { out } = {}) {
  const args = `inner_scale=${innerScale}, outer_scale=${outerScale}`;
  return construct('structureTensor', 'imgop_structuretensor_c', src, width, height, out, args, innerScale, outerScale);
}

function boundary(operation, cname, src, width, height, scale, out) {
  return construct(operation, cname, src, width, height, out, `scale=${scale}`, scale);
}

/** VIGRA's boundary tensor at scale: { xx, xy, yy }. */
export function boundaryTensor(src, width, height, scale, { out } = {}) {
  return boundary('boundaryTensor', 'imgop_boundarytensor_c', src, width, height, scale, out);
}

/** Boundary tensor with VIGRA's isotropic even part. */
export function boundaryTensor1(src, width, height, scale, { out } = {}) {
  return boundary('boundaryTensor1', 'imgop_boundarytensor1_c', src, width, height, scale, out);
}

/** VIGRA's gradient energy tensor from a derivative and a smoothing kernel. */
export function gradientEnergyTensor(src, width, height, derivativeKernel, smoothingKernel, { out } = {}) {
  image(src, width, height);
  const d = kernel(derivativeKernel, 'derivativeKernel');
  const s = kernel(smoothingKernel, 'smoothingKernel');
  const dest = result(out, width * height, TENSOR);
  const args = `${size(width, height)}, derivative_kernel of ${d.length} taps, smoothing_kernel of ${s.length} taps`;
  run('imgop_gradientenergytensor_c', 'gradientEnergyTensor', args,
    [apart(src, dest), d, s, dest.xx, dest.xy, dest.yy, width, height, d.length, s.length]);
  return dest;
}

function interpret(operation, cname, tensor, width, height, bands, out, args = '', ...parameters) {
  field(tensor, width, height);
  const dest = result(out, width * height, bands);
  const planes = bands === null ? [dest] : bands.map((band) => dest[band]);
  const { xx, xy, yy } = fieldApart(tensor, dest);
  run(cname, operation, size(width, height, 'tensor field') + args, [xx, xy, yy, ...planes, width, height, ...parameters]);
  return dest;
}

/** Eigenvalues and orientation of every tensor: { large, small, orientation }. */
export function tensorEigenRepresentation(tensor, width, height, { out } = {}) {
  return interpret('tensorEigenRepresentation', 'imgop_tensoreigenrepresentation_c', tensor, width, height,
    ['large', 'small', 'orientation'], out);
}

/** Trace xx + yy of every tensor. */
export function tensorTrace(tensor, width, height, { out } = {}) {
  return interpret('tensorTrace', 'imgop_tensortrace_c', tensor, width, height, null, out);
}

/** Edgeness, orientation and cornerness of every tensor. */
export function tensorToEdgeCorner(tensor, width, height, { out } = {}) {
  return interpret('tensorToEdgeCorner', 'imgop_tensortoedgecorner_c', tensor, width, height,
    ['edgeness', 'orientation', 'cornerness'], out);
}

/** VIGRA's hourglass filter of a tensor field: { xx, xy, yy }. */
export function hourglassFilter(tensor, width, height, sigma, rho, { out } = {}) {
  return interpret('hourglassFilter', 'imgop_hourglassfilter_c', tensor, width, height, TENSOR, out,
    `, sigma=${sigma}, rho=${rho}`, sigma, rho);
}

// ------------------------------------------------------------- geometry

export const { SPLINE_ORDERS, REFLECTIONS, RENAMED_REFLECTIONS } = MODES;
const DEFAULT_ORDER = LIMITS.DEFAULT_SPLINE_ORDER;

// Each deprecation is reported once per process, as Node reports its own.
const warned = new Set();

function deprecated(message) {
  if (warned.has(message)) return;
  warned.add(message);
  process.emitWarning(message, 'DeprecationWarning');
}

/** The 0..4 code of a spline order given as its number or its name. */
function splineOrder(value) {
  if (typeof value === 'string' && Object.hasOwn(SPLINE_ORDERS, value)) return SPLINE_ORDERS[value];
  if (typeof value !== 'string' && !Number.isInteger(value)) {
    throw new TypeError(`order must be an integer or a name, got ${shown(value)}`);
  }
  if (typeof value === 'string' || value < 0 || value > 4) {
    const names = Object.keys(SPLINE_ORDERS).map((name) => `'${name}'`).join(', ');
    throw new RangeError(reason('spline_order', { names, value: shown(value) }));
  }
  return value;
}

/** The order of resize's options, read from its earlier name `method` (with a warning) when given so. */
function resizeOrder(options) {
  if (options.method === undefined) return options.order ?? DEFAULT_ORDER;
  if (options.order !== undefined) throw new TypeError('resize() got both order and its earlier name method');
  deprecated('resize(): the option method is now order');
  return options.method;
}

/**
 * Resamples to destWidth x destHeight; order is the spline order 0-4 or its name 'nearest', 'linear',
 * 'quadratic', 'cubic', 'quartic' (default 3). The earlier option name method still works, with a
 * DeprecationWarning.
 */
export function resize(src, width, height, destWidth, destHeight, options = {}) {
  image(src, width, height);
  const order = resizeOrder(options);
  const code = splineOrder(order);
  side(destWidth, 'destWidth');
  side(destHeight, 'destHeight');
  const dest = plane(options.out, destWidth * destHeight, 'out');
  run('imgop_resizeimage_c', 'resize', `${size(width, height)}, shape=(${destHeight}, ${destWidth}), order=${shown(order)}`,
    [apart(src, dest), dest, width, height, destWidth, destHeight, code], { method: order });
  return dest;
}

/** The source (a copy when out overlaps it, taken before out is filled) and the result plane. */
function warpOutput(src, out, length, background) {
  if (background === null && (out === undefined || out === null)) {
    throw new RangeError("background null keeps out's pixels, so it needs out");
  }
  const dest = plane(out, length, 'out');
  const source = apart(src, dest);
  if (background !== null) dest.fill(background);
  return [source, dest];
}

/** Rotates about the centre by angle degrees, counter-clockwise as displayed. */
export function rotate(src, width, height, angle, { order = DEFAULT_ORDER, background = 0, out } = {}) {
  image(src, width, height);
  const spline = splineOrder(order);
  checkScalar('float', angle, 'angle');
  if (!Number.isFinite(angle)) throw new RangeError(reason('angle_finite', { value: angle }));
  const [source, dest] = warpOutput(src, out, width * height, background);
  run('imgop_rotateimage_c', 'rotate', `${size(width, height)}, angle=${angle}, order=${spline}`,
    [source, dest, width, height, angle, spline]);
  return dest;
}

/**
 * Warps by an affine matrix mapping destination (x, y, 1) to source: 9 numbers row by row
 * (the usual layout), last row 0, 0, 1.
 */
export function affineWarp(src, width, height, matrix, { order = DEFAULT_ORDER, background = 0, out } = {}) {
  image(src, width, height);
  const spline = splineOrder(order);
  const m = kernel(matrix, 'matrix');
  if (m.length !== 9) throw new RangeError(`matrix must hold 9 numbers (3x3, row by row), got ${m.length}`);
  if (!(m[6] === 0 && m[7] === 0 && m[8] === 1)) {
    throw new RangeError(`matrix's last row must be (0, 0, 1) for an affine map, got ${[...m.slice(6)]}`);
  }
  const columns = Float64Array.from([0, 3, 6, 1, 4, 7, 2, 5, 8], (i) => m[i]);
  const [source, dest] = warpOutput(src, out, width * height, background);
  run('imgop_affinewarpimage_c', 'affineWarp', `${size(width, height)}, matrix=[${[...m]}], order=${spline}`,
    [source, dest, columns, width, height, spline]);
  return dest;
}

/** The current name of a reflect mode: an earlier name warns and is translated. */
function reflectionMode(mode) {
  if (typeof mode !== 'string' || !Object.hasOwn(RENAMED_REFLECTIONS, mode)) return mode;
  const current = RENAMED_REFLECTIONS[mode];
  const turns = MODES.REFLECTION_TURNS[current];
  deprecated(reason('renamed_reflection', { old: shown(mode), new: shown(current), turns }));
  return current;
}

/**
 * Mirrors: 'upside-down' (the rows in reverse order), 'left-right' (each row reversed) or 'both'
 * (half a turn); VIGRA's horizontal, vertical and both, codes 1-3. The earlier names 'vertical' and
 * 'horizontal' still mean 'upside-down' and 'left-right', with a DeprecationWarning.
 */
export function reflect(src, width, height, name, { out } = {}) {
  image(src, width, height);
  const mode = reflectionMode(name);
  const code = choice(REFLECTIONS, mode, 'mode');
  const dest = plane(out, width * height, 'out');
  run('imgop_reflectimage_c', 'reflect', `${size(width, height)}, mode='${mode}'`, [apart(src, dest), dest, width, height, code]);
  return dest;
}

/** Unnormalised centred 2-D Fourier transform: { real, imag }. */
export function fourierTransform(src, width, height, { out } = {}) {
  image(src, width, height);
  const dest = result(out, width * height, ['real', 'imag']);
  run('imgop_fouriertransform_c', 'fourierTransform', size(width, height), [apart(src, dest), dest.real, dest.imag, width, height]);
  return dest;
}

// --------------------------------------------------------- segmentation

export const { NORMS } = MODES;

function regions(operation, cname, src, width, height, out) {
  image(src, width, height);
  const labels = plane(out, width * height, 'out');
  const args = [apart(src, labels), labels, width, height];
  const count = call(cname, ...args);
  if (count < 0) check(count, operation, size(width, height), () => explain(cname, args));
  return { labels, count };
}

/** Labels 8-connected components of equal pixels: { labels, count }. */
export function labelImage(src, width, height, { out } = {}) {
  return regions('labelImage', 'imgop_labelimage_c', src, width, height, out);
}

/** Watershed regions of a relief: { labels, count }. */
export function watersheds(src, width, height, { out } = {}) {
  return regions('watersheds', 'imgop_watersheds_c', src, width, height, out);
}

/** Crack-edge image ((2 width - 1) x (2 height - 1)) of a region image. */
export function regionImageToCrackEdgeImage(labels, width, height, { edgeMarker = 1, out } = {}) {
  image(labels, width, height, 'labels');
  const dest = plane(out, (2 * width - 1) * (2 * height - 1), 'out');
  run('imgop_regionimagetocrackedgeimage_c', 'regionImageToCrackEdgeImage', `${size(width, height)}, edge_marker=${edgeMarker}`,
    [apart(labels, dest), dest, width, height, edgeMarker]);
  return dest;
}

/** Distance of every background pixel to the nearest other pixel; norm 'linf', 'l1' or 'l2'. */
export function distanceTransform(src, width, height, { background = 0, norm = 'l2', out } = {}) {
  image(src, width, height);
  const code = choice(NORMS, norm, 'norm');
  const dest = plane(out, width * height, 'out');
  run('imgop_distancetransform_c', 'distanceTransform', `${size(width, height)}, background=${background}, norm='${norm}'`,
    [apart(src, dest), dest, width, height, background, code]);
  return dest;
}

function disc(operation, cname, src, width, height, radius, out) {
  image(src, width, height);
  integer(radius, 'radius');
  const dest = plane(out, width * height, 'out');
  run(cname, operation, `${size(width, height)}, radius=${radius}`,
    [apart(src, dest), dest, width, height, Math.max(-1, Math.min(radius, LIMITS.INT_MAX))], { radius });
  return dest;
}

/** Grayscale erosion over a disc of radius pixels, on values quantised to 0..255. */
export function discErosion(src, width, height, radius, { out } = {}) {
  return disc('discErosion', 'imgop_discerosion_c', src, width, height, radius, out);
}

/** Grayscale dilation over a disc of radius pixels, on values quantised to 0..255. */
export function discDilation(src, width, height, radius, { out } = {}) {
  return disc('discDilation', 'imgop_discdilation_c', src, width, height, radius, out);
}

function edges(src, width, height, out) {
  image(src, width, height);
  return out === undefined || out === null ? new Float32Array(width * height) : plane(out, width * height, 'out');
}

/** Canny edge pixels stronger than threshold, set to edgeMarker (0 elsewhere, or out's values). */
export function cannyEdgeImage(src, width, height, scale, threshold, { edgeMarker = 1, out } = {}) {
  const dest = edges(src, width, height, out);
  run('imgop_cannyedgeimage_c', 'cannyEdgeImage', `${size(width, height)}, scale=${scale}, threshold=${threshold}`,
    [apart(src, dest), dest, width, height, scale, threshold, edgeMarker]);
  return dest;
}

/** Edge pixels at zero crossings of a difference of exponential filters. */
export function differenceOfExponentialEdgeImage(src, width, height, scale, threshold, { edgeMarker = 1, out } = {}) {
  const dest = edges(src, width, height, out);
  run('imgop_differenceofexponentialedgeimage_c', 'differenceOfExponentialEdgeImage',
    `${size(width, height)}, scale=${scale}, threshold=${threshold}`, [apart(src, dest), dest, width, height, scale, threshold, edgeMarker]);
  return dest;
}

/** C entry point -> the name of its function here: the table's function, in camelCase. */
export const ENTRY_POINTS = Object.freeze(Object.fromEntries(
  Object.entries(TABLE).filter(([, point]) => point.function).map(([name, point]) => [name, camelCase(point.function)]),
));
