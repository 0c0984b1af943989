// The earlier names (reflect modes 'vertical' and 'horizontal', resize's option method) still
// work, each with one DeprecationWarning per process.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as imgop from '../imgop.js';
import { bytes, random } from './support.js';

const W = 5;
const H = 3;
const SRC = random(W * H, 4);
const warnings = [];
process.on('warning', (warning) => warnings.push(warning));
const settled = () => new Promise((resolve) => setImmediate(resolve));

// [earlier call, the current call it stands for, the warning it gives]
const RENAMED = [
  [() => imgop.reflect(SRC, W, H, 'vertical'), () => imgop.reflect(SRC, W, H, 'upside-down'),
    "reflect mode 'vertical' is now named 'upside-down' (it turns the image upside down)"],
  [() => imgop.reflect(SRC, W, H, 'horizontal'), () => imgop.reflect(SRC, W, H, 'left-right'),
    "reflect mode 'horizontal' is now named 'left-right' (it turns the image left to right)"],
  [() => imgop.resize(SRC, W, H, 9, 4, { method: 'linear' }), () => imgop.resize(SRC, W, H, 9, 4, { order: 1 }),
    'resize(): the option method is now order'],
];

for (const [earlier, current, message] of RENAMED) {
  test(`${message}: same result, warned once`, async () => {
    warnings.length = 0;
    const expected = current();
    await settled();
    assert.deepEqual(warnings, [], 'the current name warns');
    assert.ok(bytes(earlier()).equals(bytes(expected)));
    assert.ok(bytes(earlier()).equals(bytes(expected)));
    await settled();
    assert.deepEqual(warnings.map((w) => [w.name, w.message]), [['DeprecationWarning', message]]);
  });
}
