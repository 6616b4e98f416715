// A small test runner: `test(name, fn)` registers, `run()` runs them in order and prints one line per
// test and "N passed, N failed" at the end.
import { isDeepStrictEqual } from 'node:util';

const tests = [];

// VOXLANE_E2E_ONLY=<text> keeps only the tests whose name holds that text (to run one case again).
export function test(name, fn) {
  const only = process.env.VOXLANE_E2E_ONLY;
  if (!only || name.includes(only)) tests.push({ name, fn });
}

export function assert(condition, message) {
  if (!condition) throw new Error(message || 'assertion failed');
}

// Deep equality; the order of object keys does not count.
export function assertEqual(actual, expected, message) {
  if (!isDeepStrictEqual(actual, expected)) {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    throw new Error(`${message ? message + ': ' : ''}expected ${e}, got ${a}`);
  }
}

// Ends the running test as skipped, with the reason printed beside its name.
export class Skipped extends Error {}
export function skip(reason) {
  throw new Skipped(reason);
}

// Drops the registered tests (a file whose `before` failed).
export function discard() {
  tests.length = 0;
}

export async function run() {
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  for (const { name, fn } of tests) {
    const started = Date.now();
    try {
      await fn();
      passed += 1;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      if (e instanceof Skipped) {
        skipped += 1;
        console.log(`skip ${name}: ${e.message}`);
        continue;
      }
      failed += 1;
      console.log(`FAIL ${name}\n     ${String(e && e.stack ? e.stack : e).split('\n').join('\n     ')}`);
    }
  }
  tests.length = 0;
  return { passed, failed, skipped };
}
