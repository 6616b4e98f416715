// Runs the page tests: the web interface from the development server in Debian's Chromium, driven by
// playwright-core, with the fake bridge injected before any page script. Prints one line per test
// and "N passed, N failed"; exits non-zero on a failure.
//
//   node e2e/run.mjs [file.test.mjs ...]     (default: every e2e/*.test.mjs)
//
// Several workers run the tests side by side (VOXLANE_PAGE_WORKERS, default from the number of
// processors), each with its own stand-in service, development server and browser; a worker takes
// the next test when it has finished one, so a slow test holds up nobody else.
import { fork } from 'node:child_process';
import { readdirSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { registered } from './helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = resolve(here, '..');
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';

function testFiles(args) {
  return args.length
    ? args.map((file) => resolve(file))
    : readdirSync(here)
        .filter((name) => name.endsWith('.test.mjs'))
        .sort()
        .map((name) => join(here, name));
}

// Every test of the files, in file order; the workers and the parent number them alike.
async function collect(files) {
  const all = [];
  for (const file of files) {
    const from = registered.length;
    await import(pathToFileURL(file).href);
    all.push(...registered.slice(from).map((entry) => ({ ...entry, file })));
  }
  return all;
}

function workerCount(tests) {
  const wanted = Number.parseInt(process.env.VOXLANE_PAGE_WORKERS ?? '', 10);
  // A worker is a browser, a development server and a stand-in: about one processor's worth at its busiest.
  const count = Number.isInteger(wanted) && wanted > 0 ? wanted : Math.min(6, Math.max(2, availableParallelism() - 1));
  return Math.max(1, Math.min(count, tests));
}

async function parent(files) {
  const tests = await collect(files);
  const queue = tests.map((_, index) => index);
  let passed = 0;
  let failed = 0;
  const count = workerCount(tests.length);
  const workers = [];
  for (let id = 0; id < count; id += 1) {
    workers.push(
      new Promise((done) => {
        const child = fork(fileURLToPath(import.meta.url), ['--worker', String(id), ...files], { stdio: 'inherit' });
        let current = null;
        const next = () => {
          current = queue.shift() ?? null;
          child.send(current === null ? { stop: true } : { run: current });
        };
        child.on('message', (message) => {
          if (message.ready) return next();
          if (message.ok) passed += 1;
          else failed += 1;
          console.log(message.line);
          next();
        });
        child.on('exit', (code) => {
          // A worker that died takes its test with it: that test fails, the rest go to the others.
          if (current !== null) {
            failed += 1;
            console.log(`FAIL ${tests[current].name}\n     the page test worker ${id} exited (${code})`);
          } else if (code !== 0) {
            failed += 1;
            console.log(`FAIL page test worker ${id} exited (${code})`);
          }
          done();
        });
      }),
    );
  }
  await Promise.all(workers);
  // Tests no worker could take (every worker failed to start).
  for (const index of queue) {
    failed += 1;
    console.log(`FAIL ${tests[index].name}\n     no page test worker was left to run it`);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && tests.length > 0 ? 0 : 1);
}

async function worker(id, files) {
  const { chromium } = await import('playwright-core');
  const { createServer } = await import('vite');
  const { installFakeBridge } = await import('./fakeBridge.js');
  const { createFakeDatabase } = await import('./fakeDatabase.js');
  const { launchStandin } = await import('../../tests/standin/lib/harness.mjs');
  const tests = await collect(files);

  // The pages talk to this worker's stand-in service: the service address is fixed when Vite reads
  // its configuration, so the stand-in listens first. Each server pre-bundles into a folder of its own.
  const standin = await launchStandin();
  process.env.VOXLANE_WEB_API_BASE_URL = standin.url;
  const cacheDir = join(tmpdir(), `voxlane-page-tests-${process.pid}`);
  const server = await createServer({
    root: webRoot,
    configFile: join(webRoot, 'vite.config.ts'),
    logLevel: 'error',
    cacheDir,
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  const address = server.httpServer.address();
  const base = `http://127.0.0.1:${address.port}`;
  // Headless Chromium still loads the address bar's two popup pages (the WebUI omnibox popups); they
  // never show here, yet their renderer keeps about half a processor busy for the browser's whole life.
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup'],
  });

  const runOne = async ({ name, fn }) => {
    const contexts = [];
    const newContext = async ({ bridge = {}, colorScheme = 'light', timezoneId }) => {
      const context = await browser.newContext({ colorScheme, baseURL: base, timezoneId });
      contexts.push(context);
      // The database model first: the bridge answers db_ commands from it.
      await context.addInitScript({ content: `window.__createFakeDatabase = ${createFakeDatabase.toString()};` });
      await context.addInitScript(installFakeBridge, bridge);
      return context;
    };
    const newPage = async (context, path, { beforeLoad, waitUntil = 'load' }) => {
      const page = await context.newPage();
      page.consoleLines = [];
      page.on('console', (message) => page.consoleLines.push(`${message.type()}: ${message.text()}`));
      page.on('pageerror', (error) => page.consoleLines.push(`pageerror: ${error.message}`));
      if (beforeLoad) await beforeLoad(page);
      await page.goto(path, { waitUntil });
      return page;
    };
    const open = async (path, options = {}) => newPage(await newContext(options), path, options);
    // The program's two windows in one browser context: emits and storage events cross between them.
    const openWindows = async ({ main = '/', overlay = '/overlay.html' } = {}, options = {}) => {
      const context = await newContext(options);
      return { main: await newPage(context, main, options), overlay: await newPage(context, overlay, options) };
    };
    const started = Date.now();
    try {
      await standin.reset();
      await fn({ open, openWindows, base, standin });
      return { ok: true, line: `ok   ${name} (${Date.now() - started} ms)` };
    } catch (error) {
      return { ok: false, line: `FAIL ${name}\n     ${String(error?.stack ?? error).split('\n').join('\n     ')}` };
    } finally {
      for (const context of contexts) await context.close().catch(() => {});
    }
  };

  const stop = async () => {
    await browser.close().catch(() => {});
    await server.close().catch(() => {});
    await standin.stop().catch(() => {});
    rmSync(cacheDir, { recursive: true, force: true });
  };
  process.on('message', async (message) => {
    if (message.stop) {
      await stop();
      process.exit(0);
    }
    process.send(await runOne(tests[message.run]));
  });
  process.send({ ready: true, id });
}

const args = process.argv.slice(2);
const main = args[0] === '--worker' ? worker(Number(args[1]), testFiles(args.slice(2))) : parent(testFiles(args));
main.catch((error) => {
  console.error(error);
  if (process.send) process.exit(1);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
