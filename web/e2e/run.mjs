// Runs the page tests: the web interface, built once as it ships (with the tests' harness pages), in
// Debian's Chromium, driven by playwright-core, with the fake bridge injected before any page script.
// Prints one line per test and "N passed, N failed"; exits non-zero on a failure.
//
//   node e2e/run.mjs [file.test.mjs ...]     (default: every e2e/*.test.mjs)
//   VOXLANE_PAGE_GREP=PATTERN  VOXLANE_PAGE_REPEAT=N  VOXLANE_PAGE_SERVER=development
//
// Several workers run the tests side by side (VOXLANE_PAGE_WORKERS, default from the number of
// processors), each with its own stand-in service, server of the build and browser; a worker takes
// the next test when it has finished one, so a slow test holds up nobody else. Tests that ask for the
// development server (and every test with VOXLANE_PAGE_SERVER=development) get Vite's.
//
// Every test has a deadline (DEFAULT_DEADLINE_MS, or the `timeoutMs` it registered with). A test past
// it fails by name with its pages' last console lines; its worker ends with its browser, and a fresh
// worker takes the next test. The parent bounds each worker too (its start, and each test's deadline
// plus a grace for the worker's own report), so no call that never returns can hold the run.
import { fork } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { registered } from './helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = resolve(here, '..');
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';
export const DEFAULT_DEADLINE_MS = 120000;
// A worker's start: the stand-in, the development server, the browser and the warming load of "/".
const WORKER_START_MS = 240000;
// What the parent allows past a test's deadline for the worker's own report of it.
const REPORT_GRACE_MS = 30000;
// Browser contexts close within this; one that does not leaves the worker's browser suspect.
const CLOSE_MS = 15000;
const CONSOLE_LINES = 20;

function testFiles(args) {
  return args.length
    ? args.map((file) => resolve(file))
    : readdirSync(here)
        .filter((name) => name.endsWith('.test.mjs'))
        .sort()
        .map((name) => join(here, name));
}

// Every test of the files, in file order; the workers and the parent number them alike.
// VOXLANE_PAGE_GREP keeps the tests whose name it matches, VOXLANE_PAGE_REPEAT runs each that often.
async function collect(files) {
  const all = [];
  for (const file of files) {
    const from = registered.length;
    // A file that exports `development = true` runs every test of it on the development server.
    const { development = false } = await import(pathToFileURL(file).href);
    all.push(...registered.slice(from).map((entry) => ({ ...entry, development: entry.development || development, file })));
  }
  const grep = process.env.VOXLANE_PAGE_GREP ? new RegExp(process.env.VOXLANE_PAGE_GREP) : null;
  const repeat = Math.max(1, Number.parseInt(process.env.VOXLANE_PAGE_REPEAT ?? '1', 10) || 1);
  return all.filter((entry) => !grep || grep.test(entry.name)).flatMap((entry) => Array(repeat).fill(entry));
}

const deadlineOf = (entry) => entry.timeoutMs ?? DEFAULT_DEADLINE_MS;
const seconds = (ms) => `${Math.round(ms / 1000)} s`;

function workerCount(tests) {
  const wanted = Number.parseInt(process.env.VOXLANE_PAGE_WORKERS ?? '', 10);
  // A worker is a browser, a development server and a stand-in: about one processor's worth at its busiest.
  const count = Number.isInteger(wanted) && wanted > 0 ? wanted : Math.min(6, Math.max(2, availableParallelism() - 1));
  return Math.max(1, Math.min(count, tests));
}

// Ends a process group, or the process when it leads none; gone already is fine.
function killGroup(pid) {
  for (const target of [-pid, pid]) {
    try {
      process.kill(target, 'SIGKILL');
      return;
    } catch {
      // not a group leader, or gone
    }
  }
}

async function parent(files) {
  const tests = await collect(files);
  // The pages are built once for every worker (VOXLANE_PAGE_SERVER=development serves every test from
  // the development server instead).
  if (process.env.VOXLANE_PAGE_SERVER !== 'development' && !process.env.VOXLANE_PAGE_BUILT_DIR) {
    const { buildPages } = await import('./builtServer.mjs');
    const dir = mkdtempSync(join(tmpdir(), 'voxlane-page-build-'));
    process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
    await buildPages(webRoot, dir);
    process.env.VOXLANE_PAGE_BUILT_DIR = dir;
  }
  // The few tests of the development server go to the first worker, so that only it starts one (the
  // others take them only once their own are done).
  const queue = tests.map((_, index) => index).filter((index) => !tests[index].development);
  const developmentQueue = tests.map((_, index) => index).filter((index) => tests[index].development);
  let passed = 0;
  let failed = 0;
  const fail = (line) => {
    failed += 1;
    console.log(line);
  };

  // One worker process from its start to its exit. Resolves when it has exited; `more` tells whether a
  // fresh worker should take its place (it ended early and tests are left).
  const runWorker = (id) =>
    new Promise((done) => {
      const child = fork(fileURLToPath(import.meta.url), ['--worker', String(id), ...files], { stdio: 'inherit' });
      let current = null;
      let ready = false;
      let browserPid = null;
      let reported = null;
      let timer = null;
      const bound = (ms, onExpiry) => {
        clearTimeout(timer);
        timer = setTimeout(onExpiry, ms);
      };
      const kill = () => {
        if (browserPid) killGroup(browserPid);
        child.kill('SIGKILL');
      };
      const next = () => {
        current = (id === 0 ? developmentQueue.shift() ?? queue.shift() : queue.shift() ?? developmentQueue.shift()) ?? null;
        if (current === null) {
          // Its clean-up is bounded too.
          bound(REPORT_GRACE_MS, kill);
          child.send({ stop: true });
          return;
        }
        const deadline = deadlineOf(tests[current]);
        bound(deadline + REPORT_GRACE_MS, () => {
          reported = `FAIL ${tests[current].name} (timed out after ${seconds(deadline)})\n     its page test worker ${id} did not answer; it was killed`;
          kill();
        });
        child.send({ run: current });
      };
      bound(WORKER_START_MS, () => {
        reported = `FAIL page test worker ${id} did not start within ${seconds(WORKER_START_MS)}`;
        kill();
      });
      child.on('message', (message) => {
        if (message.ready) {
          ready = true;
          browserPid = message.browserPid;
          return next();
        }
        if (message.ok) passed += 1;
        else failed += 1;
        console.log(message.line);
        // A worker whose test ran past its deadline ends itself; the next test goes to a fresh one.
        if (message.retire) {
          current = null;
          bound(REPORT_GRACE_MS, kill);
          return;
        }
        next();
      });
      child.on('exit', (code, signal) => {
        clearTimeout(timer);
        if (reported) fail(reported);
        else if (current !== null) {
          // A worker that died takes its test with it: that test fails, the rest go to the others.
          fail(`FAIL ${tests[current].name}\n     the page test worker ${id} exited (${code ?? signal})`);
        } else if (code !== 0 && !ready) fail(`FAIL page test worker ${id} exited (${code ?? signal}) before its first test`);
        else if (code !== 0 && queue.length + developmentQueue.length === 0) fail(`FAIL page test worker ${id} exited (${code ?? signal})`);
        // One that never became ready is not replaced: its successor would most likely fail alike.
        done({ more: ready && queue.length + developmentQueue.length > 0 });
      });
    });

  const count = workerCount(tests.length);
  const lanes = [];
  for (let id = 0; id < count; id += 1) {
    lanes.push(
      (async () => {
        while ((await runWorker(id)).more);
      })(),
    );
  }
  await Promise.all(lanes);
  // Tests no worker could take (every worker failed to start).
  for (const index of [...queue, ...developmentQueue]) fail(`FAIL ${tests[index].name}\n     no page test worker was left to run it`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && tests.length > 0 ? 0 : 1);
}

// Resolves with the promise's value, or rejects with `TimedOut` once `ms` have passed.
class TimedOut extends Error {}
function within(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new TimedOut(what)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function worker(id, files) {
  const { chromium } = await import('playwright-core');
  const { createServer } = await import('vite');
  const { serveBuilt } = await import('./builtServer.mjs');
  const { installFakeBridge } = await import('./fakeBridge.js');
  const { createFakeDatabase } = await import('./fakeDatabase.js');
  const { launchStandin } = await import('../../tests/standin/lib/harness.mjs');
  const tests = await collect(files);

  // The pages talk to this worker's stand-in service: the service address is fixed when Vite reads
  // its configuration, so the stand-in listens first. Each server pre-bundles into a folder of its own.
  const standin = await launchStandin();
  process.env.VOXLANE_WEB_API_BASE_URL = standin.url;
  const cacheDir = join(tmpdir(), `voxlane-page-tests-${process.pid}`);
  // The development server, started when first needed: for every page without a build, and for the
  // tests that ask for it.
  let development = null;
  const developmentUrl = async () => {
    development ??= (async () => {
      const server = await createServer({
        root: webRoot,
        configFile: join(webRoot, 'vite.config.ts'),
        logLevel: 'error',
        cacheDir,
        server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
      });
      await server.listen();
      // Its first load of a page transforms the application's modules: done before a test waits on it.
      if (built) await warm(`http://127.0.0.1:${server.httpServer.address().port}`);
      return server;
    })();
    return `http://127.0.0.1:${(await development).httpServer.address().port}`;
  };
  const built = process.env.VOXLANE_PAGE_BUILT_DIR
    ? await serveBuilt(process.env.VOXLANE_PAGE_BUILT_DIR, new URL(standin.url).host)
    : null;
  const base = built ? built.url : await developmentUrl();
  const server = {
    close: async () => {
      await built?.close();
      if (development) await (await development).close();
    },
  };
  // The browser as a server of its own: its process id lets the parent end it with a worker it kills.
  // Headless Chromium still loads the address bar's two popup pages (the WebUI omnibox popups); they
  // never show here, yet their renderer keeps about half a processor busy for the browser's whole life.
  const browserServer = await chromium.launchServer({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup'],
  });
  const browser = await chromium.connect(browserServer.wsEndpoint());

  const newContext = async ({ bridge = {}, colorScheme = 'light', timezoneId } = {}, baseURL = base) => {
    const context = await browser.newContext({ colorScheme, baseURL, timezoneId });
    // The database model first: the bridge answers db_ commands from it.
    await context.addInitScript({ content: `window.__createFakeDatabase = ${createFakeDatabase.toString()};` });
    await context.addInitScript(installFakeBridge, bridge);
    return context;
  };

  // The first load of a page makes the development server transform the application's modules (and
  // the browser read the build's): done once here, with a generous bound, so that no test's own page
  // load waits on it.
  async function warm(baseURL) {
    const context = await newContext({}, baseURL);
    const page = await context.newPage();
    await page.goto('/', { waitUntil: 'load', timeout: WORKER_START_MS / 2 });
    await within(context.close(), CLOSE_MS, 'the warming page to close');
  }
  await warm(base);

  const runOne = async ({ name, fn, timeoutMs, development: wantsDevelopment }) => {
    const testBase = wantsDevelopment ? await developmentUrl() : base;
    const contexts = [];
    const pages = [];
    const newPage = async (context, path, { beforeLoad, waitUntil = 'load' }) => {
      const page = await context.newPage();
      page.consoleLines = [];
      pages.push(page);
      page.on('console', (message) => page.consoleLines.push(`${message.type()}: ${message.text()}`));
      page.on('pageerror', (error) => page.consoleLines.push(`pageerror: ${error.message}`));
      if (beforeLoad) await beforeLoad(page);
      await page.goto(path, { waitUntil });
      return page;
    };
    const ownContext = async (options) => {
      const context = await newContext(options, testBase);
      contexts.push(context);
      return context;
    };
    const open = async (path, options = {}) => newPage(await ownContext(options), path, options);
    // The program's two windows in one browser context: emits and storage events cross between them.
    const openWindows = async ({ main = '/', overlay = '/overlay.html' } = {}, options = {}) => {
      const context = await ownContext(options);
      return { main: await newPage(context, main, options), overlay: await newPage(context, overlay, options) };
    };
    const deadline = timeoutMs ?? DEFAULT_DEADLINE_MS;
    const started = Date.now();
    let result;
    try {
      await within(
        (async () => {
          await standin.reset();
          await fn({ open, openWindows, base: testBase, standin });
        })(),
        deadline,
      );
      result = { ok: true, line: `ok   ${name} (${Date.now() - started} ms)` };
    } catch (error) {
      if (error instanceof TimedOut) {
        const consoles = pages.map((page, index) => {
          const lines = page.consoleLines.slice(-CONSOLE_LINES);
          return `page ${index + 1} (${page.url()}), its last console lines:${lines.length ? '' : ' none'}\n${lines.map((line) => `  ${line}`).join('\n')}`;
        });
        const line = `FAIL ${name} (timed out after ${seconds(deadline)})\n${consoles.join('\n')}`.trimEnd();
        // The test's calls may still be pending in the browser: nothing of it serves the next test.
        return { ok: false, retire: true, line: line.split('\n').join('\n     ') };
      }
      result = { ok: false, line: `FAIL ${name}\n     ${String(error?.stack ?? error).split('\n').join('\n     ')}` };
    }
    try {
      await within(Promise.all(contexts.map((context) => context.close())), CLOSE_MS);
    } catch {
      result.retire = true;
      result.line += `\n     its browser contexts did not close within ${seconds(CLOSE_MS)}; the next test gets a fresh worker`;
    }
    return result;
  };

  const stop = async () => {
    await within(browser.close(), CLOSE_MS).catch(() => {});
    await browserServer.kill().catch(() => {});
    await server.close().catch(() => {});
    await standin.stop().catch(() => {});
    rmSync(cacheDir, { recursive: true, force: true });
  };
  process.on('message', async (message) => {
    if (message.stop) {
      await stop();
      process.exit(0);
    }
    const result = await runOne(tests[message.run]);
    process.send(result);
    if (result.retire) {
      await browserServer.kill().catch(() => {});
      await stop();
      process.exit(0);
    }
  });
  process.send({ ready: true, id, browserPid: browserServer.process().pid });
}

const args = process.argv.slice(2);
const main = args[0] === '--worker' ? worker(Number(args[1]), testFiles(args.slice(2))) : parent(testFiles(args));
main.catch((error) => {
  console.error(error);
  if (process.send) process.exit(1);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
