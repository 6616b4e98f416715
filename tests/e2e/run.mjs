// Runs end-to-end test files: node run.mjs FILE.test.mjs [...]. Each file registers its tests with
// lib/runner.mjs and may export `before`/`after` hooks. Exits non-zero when any test failed.
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { discard, run } from './lib/runner.mjs';
import { endRunProcesses, RUN_MARK } from './lib/processes.mjs';

// A file's `before` and `after` hooks are bounded as a test is.
const HOOK_DEADLINE_MS = 150000;
function bounded(hook, what) {
  let timer;
  return Promise.race([
    hook(),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} timed out after ${HOOK_DEADLINE_MS / 1000} s`)), HOOK_DEADLINE_MS);
    }),
  ]).finally(() => clearTimeout(timer));
}

// Every process this run starts inherits the mark, so that what a failed test left behind can be
// found and ended after each file.
process.env[RUN_MARK] = `${process.pid}-${Date.now()}`;

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: node run.mjs FILE.test.mjs [...]');
  process.exit(2);
}
let passed = 0;
let failed = 0;
let skipped = 0;
for (const file of files) {
  console.log(`# ${path.basename(file)}`);
  let mod;
  try {
    mod = await import(pathToFileURL(path.resolve(file)).href);
  } catch (e) {
    console.log(`FAIL loading ${file}: ${e.stack || e}`);
    failed += 1;
    continue;
  }
  let ready = true;
  if (mod.before) {
    try {
      await bounded(mod.before, `before ${path.basename(file)}`);
    } catch (e) {
      console.log(`FAIL before ${file}: ${e.stack || e}`);
      ready = false;
    }
  }
  if (!ready) discard();
  const r = ready ? await run() : { passed: 0, failed: 1 };
  passed += r.passed;
  failed += r.failed;
  skipped += r.skipped ?? 0;
  if (mod.after) {
    try {
      await bounded(mod.after, `after ${path.basename(file)}`);
    } catch (e) {
      console.log(`FAIL after ${file}: ${e.stack || e}`);
      failed += 1;
    }
  }
  await endRunProcesses();
}
if (skipped > 0) console.log(`${skipped} skipped`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
