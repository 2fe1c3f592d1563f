#!/usr/bin/env node
// Writes tests/fixtures/json/number_text.txt: one line per double, "<64-bit pattern in hex> <String(x)>",
// with ECMAScript's own Number-to-String as the reference for jsonNumberText.
// Run by hand: node tools/generate-number-text-fixture.js > tests/fixtures/json/number_text.txt
'use strict';

const view = new DataView(new ArrayBuffer(8));
const bitsOf = (x) => { view.setFloat64(0, x); return view.getBigUint64(0); };
const ofBits = (b) => { view.setBigUint64(0, BigInt.asUintN(64, b)); return view.getFloat64(0); };
const nextUp = (x) => (x === 0 ? Number.MIN_VALUE : ofBits(bitsOf(x) + (x > 0 ? 1n : -1n)));
const nextDown = (x) => -nextUp(-x);

const values = [];
const add = (x) => values.push(x);

// Samples of the writer's rules.
[0.1, 123.456, 1.5e-7, 1e-6, 1e20, 1e21, 2 ** 60, 5e-324, Number.MAX_VALUE, -1.5, 2 ** 53, 3, -0, 0,
 1e-7, 0.000001, NaN, Infinity, -Infinity, 2 ** 53 - 1, -(2 ** 53), 123456789012345680000, 1 / 3,
 2.2250738585072014e-308, 2.225073858507201e-308, 9007199254740993, 4.35, 0.3, 100, 1e300].forEach(add);

// Integers near 2^53 on both sides, and their negatives.
for (let d = -64; d <= 64; d++) { add(2 ** 53 + d * 2); add(2 ** 53 + d); add(-(2 ** 53 + d)); }

// Powers of ten around the layout thresholds (1e-7 and 1e21), with their neighbours.
for (let e = -12; e <= 25; e++) {
  const p = Number(`1e${e}`);
  [p, nextUp(p), nextDown(p), -p, 1.5 * p, 9.999999999999999 * p].forEach(add);
}

// Subnormals.
for (let i = 1n; i <= 64n; i++) { add(ofBits(i)); add(ofBits(i * 1234567n)); add(-ofBits(i * 99991n)); }
add(ofBits(0x000fffffffffffffn));

// Random bit patterns from a fixed xorshift64* sequence, so the file is the same on every run.
let state = 0x9e3779b97f4a7c15n;
const next = () => {
  state ^= state >> 12n; state ^= BigInt.asUintN(64, state << 25n); state ^= state >> 27n;
  return BigInt.asUintN(64, state * 0x2545f4914f6cdd1dn);
};
for (let i = 0; i < 10000; i++) add(ofBits(next()));
// Random doubles of ordinary magnitude, where most real amounts live.
for (let i = 0; i < 2000; i++) {
  const r = Number(next() % 1000000000000n) / 1e6;
  add(r); add(Math.round(r * 100) / 100); add(r * 1e-9);
}

const lines = values.map((x) => `${bitsOf(x).toString(16).padStart(16, '0')} ${String(x)}`);
process.stdout.write(lines.join('\n') + '\n');
