// Shared by the tests: the library under test, called straight through koffi with
// prototypes written here by hand, and seeded random images.
import koffi from 'koffi';

export const LIBRARY = process.env.IMGOP_LIBRARY;
if (!LIBRARY) throw new Error('set IMGOP_LIBRARY to the libimgop.so under test');

const handle = koffi.load(LIBRARY);
const cache = new Map();

/** The C entry point `name`, declared from `prototype` (a C declaration). */
export function raw(prototype) {
  if (!cache.has(prototype)) cache.set(prototype, handle.func(prototype));
  return cache.get(prototype);
}

/** A Float32Array of n samples in [low, high), the same for the same seed (mulberry32). */
export function random(n, seed, low = 0, high = 255) {
  let state = seed >>> 0;
  return Float32Array.from({ length: n }, () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return low + (high - low) * (((t ^ (t >>> 14)) >>> 0) / 4294967296);
  });
}

/** The bytes of a typed array, for bit-for-bit comparison (NaN included). */
export const bytes = (array) => Buffer.from(array.buffer, array.byteOffset, array.byteLength);
