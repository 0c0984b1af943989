// The TypeScript declarations compile and type ordinary calls (tsc from the lockfile).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const PACKAGE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const tsc = (file) =>
  spawnSync(process.execPath, [path.join(PACKAGE, 'node_modules', 'typescript', 'bin', 'tsc'), '--noEmit', '--strict',
    '--moduleResolution', 'node', path.join(PACKAGE, 'test', 'typescript', file)], { encoding: 'utf8' });

test('index.d.ts types the calls a host makes', () => {
  const done = tsc('use.ts');
  assert.equal(done.status, 0, done.stdout + done.stderr);
});

test('a wrong option value does not compile', () => {
  const done = tsc('wrong.ts');
  assert.notEqual(done.status, 0);
  assert.match(done.stdout, /"bicubic"/);
});
