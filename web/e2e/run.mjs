// Runs the page tests: the web interface from the development server in Debian's Chromium, driven by
// playwright-core, with the fake bridge injected before any page script. Prints one line per test
// and "N passed, N failed"; exits non-zero on a failure.
//
//   node e2e/run.mjs [file.test.mjs ...]     (default: every e2e/*.test.mjs)
import { readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { installFakeBridge } from './fakeBridge.js';
import { createFakeDatabase } from './fakeDatabase.js';
import { registered } from './helpers.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = resolve(here, '..');
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';


async function main() {
  const files = process.argv.slice(2).length
    ? process.argv.slice(2).map((file) => resolve(file))
    : readdirSync(here)
        .filter((name) => name.endsWith('.test.mjs'))
        .sort()
        .map((name) => join(here, name));
  const perFile = [];
  for (const file of files) {
    const from = registered.length;
    await import(pathToFileURL(file).href);
    perFile.push(...registered.slice(from).map((entry) => ({ ...entry, file })));
  }

  // The pages talk to the stand-in service: the build's service address is fixed when Vite reads
  // its configuration, so the stand-in listens first.
  const standin = await launchStandin();
  process.env.VOXLANE_WEB_API_BASE_URL = standin.url;
  const server = await createServer({
    root: webRoot,
    configFile: join(webRoot, 'vite.config.ts'),
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  const address = server.httpServer.address();
  const base = `http://127.0.0.1:${address.port}`;
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });

  let passed = 0;
  let failed = 0;
  for (const { name, fn } of perFile) {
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
      passed += 1;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${String(error?.stack ?? error).split('\n').join('\n     ')}`);
    } finally {
      for (const context of contexts) await context.close().catch(() => {});
    }
  }
  await browser.close();
  await server.close();
  await standin.stop();
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && perFile.length > 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
