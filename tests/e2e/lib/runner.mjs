// A small test runner: `test(name, fn, { timeoutMs })` registers, `run()` runs them in order and prints
// one line per test and "N passed, N failed" at the end. A test still running at its deadline (150 s
// unless `timeoutMs` says otherwise) fails as "FAIL name (timed out after N s)", the programs it started
// are ended, and the next test runs.
import { isDeepStrictEqual } from 'node:util';

export const DEFAULT_DEADLINE_MS = 150000;
const tests = [];
// Called when the running test is abandoned at its deadline; each may answer a text for its report.
let abandonHandlers = [];

// VOXLANE_E2E_ONLY=<text> keeps only the tests whose name holds that text (to run one case again).
export function test(name, fn, { timeoutMs = DEFAULT_DEADLINE_MS } = {}) {
  const only = process.env.VOXLANE_E2E_ONLY;
  if (!only || name.includes(only)) tests.push({ name, fn, timeoutMs });
}

// Registers what ends a resource of the running test should that test be abandoned at its deadline
// (its own clean-up never runs then). Returns a function that takes the registration back.
export function whenAbandoned(handler) {
  abandonHandlers.push(handler);
  return () => {
    abandonHandlers = abandonHandlers.filter((h) => h !== handler);
  };
}

class TimedOut extends Error {}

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
  for (const { name, fn, timeoutMs } of tests) {
    const started = Date.now();
    abandonHandlers = [];
    let timer;
    try {
      await Promise.race([
        fn(),
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new TimedOut()), timeoutMs);
        }),
      ]);
      passed += 1;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      if (e instanceof TimedOut) {
        failed += 1;
        const notes = [];
        for (const handler of abandonHandlers) {
          try {
            const note = await handler();
            if (note) notes.push(note);
          } catch (error) {
            notes.push(`ending a resource of the test failed: ${error}`);
          }
        }
        const report = [`FAIL ${name} (timed out after ${Math.round(timeoutMs / 1000)} s)`, ...notes].join('\n');
        console.log(report.split('\n').join('\n     '));
        continue;
      }
      if (e instanceof Skipped) {
        skipped += 1;
        console.log(`skip ${name}: ${e.message}`);
        continue;
      }
      failed += 1;
      console.log(`FAIL ${name}\n     ${String(e && e.stack ? e.stack : e).split('\n').join('\n     ')}`);
    } finally {
      clearTimeout(timer);
    }
  }
  tests.length = 0;
  return { passed, failed, skipped };
}
