// The library is found in Python's order: an explicit path, IMGOP_LIBRARY, next to the
// package, the system loader; and the package's tables are the header's declarations.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { PROTOTYPES } from '../signatures.js';
import * as imgop from '../imgop.js';
import { LIBRARY } from './support.js';

const PACKAGE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const ROOT = path.resolve(PACKAGE, '..');
const SMOOTH = "const m = await import(process.argv[1]); " +
  "console.log(m.gaussianSmoothing(new Float32Array(64).fill(2), 8, 8, 1)[9]);";

/** Runs SMOOTH with the package at `where` and the environment `env` (IMGOP_LIBRARY removed). */
function run(where, env = {}, code = SMOOTH) {
  const environment = { ...process.env, ...env };
  if (!('IMGOP_LIBRARY' in env)) delete environment.IMGOP_LIBRARY;
  environment.LD_LIBRARY_PATH = '';
  return spawnSync(process.execPath, ['--input-type=module', '-e', code, path.join(where, 'imgop.js')], {
    env: environment,
    encoding: 'utf8',
  });
}

/** A copy of the package in a temporary folder, optionally with the library beside it. */
function copy(library) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'imgop-node-package-'));
  const { files } = JSON.parse(fs.readFileSync(path.join(PACKAGE, 'package.json'), 'utf8'));
  for (const file of [...files.filter((name) => name.endsWith('.js')), 'package.json']) {
    fs.copyFileSync(path.join(PACKAGE, file), path.join(folder, file));
  }
  fs.symlinkSync(path.join(PACKAGE, 'node_modules'), path.join(folder, 'node_modules'));
  if (library) fs.copyFileSync(LIBRARY, path.join(folder, library));
  return folder;
}

test('IMGOP_LIBRARY is used', () => {
  const done = run(PACKAGE, { IMGOP_LIBRARY: LIBRARY });
  assert.equal(done.stdout.trim(), '2', done.stderr);
});

for (const name of ['libimgop.so', 'libimgop.so.1']) {
  test(`a ${name} next to the package is found without IMGOP_LIBRARY`, () => {
    const folder = copy(name);
    try {
      assert.equal(run(folder).stdout.trim(), '2', run(folder).stderr);
    } finally {
      fs.rmSync(folder, { recursive: true });
    }
  });
}

test('IMGOP_LIBRARY comes before the file next to the package, which comes before the loader', () => {
  const folder = copy(null);
  const libm = ['/lib/x86_64-linux-gnu/libm.so.6', '/usr/lib/x86_64-linux-gnu/libm.so.6'].find(fs.existsSync);
  fs.copyFileSync(libm, path.join(folder, 'libimgop.so')); // a library, but not libimgop
  try {
    assert.equal(run(folder, { IMGOP_LIBRARY: LIBRARY }).stdout.trim(), '2');
    const done = run(folder);
    assert.notEqual(done.status, 0);
    assert.match(done.stderr, /next to the package: .*libimgop.so \(.*is not libimgop/);
    // As in Python, a failing place is reported and the search goes on.
    const fallback = run(folder, { IMGOP_LIBRARY: '/nonexistent/libimgop.so' });
    assert.match(fallback.stderr, /environment variable IMGOP_LIBRARY: \/nonexistent\/libimgop.so/);
  } finally {
    fs.rmSync(folder, { recursive: true });
  }
});

test('without a library every place searched is listed, in order', () => {
  const folder = copy(null);
  try {
    const done = run(folder);
    assert.notEqual(done.status, 0);
    const lines = done.stderr.split('\n');
    const places = ['environment variable IMGOP_LIBRARY: not set', `next to the package: ${folder}/libimgop.so (no such file)`,
      'system loader: libimgop.so.1'];
    const at = places.map((place) => lines.findIndex((line) => line.includes(place)));
    assert.ok(at.every((i) => i > 0) && at[0] < at[1] && at[1] < at[2], done.stderr);
    assert.match(done.stderr, /LibraryNotFoundError: cannot find libimgop/);
  } finally {
    fs.rmSync(folder, { recursive: true });
  }
});

test('an explicit path wins and a wrong one throws LibraryNotFoundError', () => {
  const loaded = imgop.load(LIBRARY);
  assert.equal(typeof loaded.imgop_gaussiansmoothing_c, 'function');
  assert.equal(imgop.library(), loaded);
  assert.throws(() => imgop.load('/nonexistent/libimgop.so'), imgop.LibraryNotFoundError);
  const libm = ['/lib/x86_64-linux-gnu/libm.so.6', '/usr/lib/x86_64-linux-gnu/libm.so.6'].find(fs.existsSync);
  assert.throws(() => imgop.load(libm), /is not libimgop/);
  imgop.load(LIBRARY);
});

test('the koffi prototypes are the header declarations', () => {
  const header = fs.readFileSync(path.join(ROOT, 'include', 'imgop.h'), 'utf8');
  const declared = [...header.matchAll(/^IMGOP_API (int \w+\([^)]*\));/gm)].map((m) => m[1].replace(/\s+/g, ' '));
  assert.equal(declared.length, 39);
  assert.deepEqual(PROTOTYPES.filter((p) => !p.startsWith('int main(')), declared);
  assert.ok(header.includes('typedef int (*imgop_main_fn)(void);'));
  assert.ok(PROTOTYPES.includes('int main(void)'));
});

test('every entry point is declared in TypeScript, every function is exported and typed', () => {
  const raw = fs.readFileSync(path.join(PACKAGE, 'index.d.ts'), 'utf8');
  const api = fs.readFileSync(path.join(PACKAGE, 'api.d.ts'), 'utf8');
  for (const prototype of PROTOTYPES) {
    assert.ok(raw.includes(`  ${prototype.match(/^int (\w+)\(/)[1]}(`), prototype);
  }
  for (const name of new Set(Object.values(imgop.ENTRY_POINTS))) {
    assert.equal(typeof imgop[name], 'function', name);
    assert.ok(api.includes(`export function ${name}(`), name);
  }
  const exported = Object.entries(imgop).filter(([, value]) => typeof value === 'function').map(([name]) => name);
  for (const name of exported) assert.ok(api.includes(` ${name}(`) || api.includes(`class ${name}`) || name === 'library', name);
});
