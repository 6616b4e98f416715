// The built main page (vite build, as the program embeds it): its first frame is the splash drawn from
// its markup, its code loads once that frame is drawn (or after a second in a window that draws none),
// and the application's own splash takes the markup's place without moving.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually, test } from './helpers.mjs';

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// Built once into a folder of its own and served by Vite's preview server: { url, close() }.
async function builtPages() {
  const { build, preview } = await import('vite');
  const outDir = mkdtempSync(join(tmpdir(), 'voxlane-built-pages-'));
  const configFile = join(webRoot, 'vite.config.ts');
  await build({ root: webRoot, configFile, logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: webRoot, configFile, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  const { port } = server.httpServer.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: async () => {
      await new Promise((done) => server.httpServer.close(done));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

// Before any script of the page: the modules the page loads by the time its splash is parsed, the
// animation frames run by the time the loader adds the entry module, and where the two splashes draw
// the logo. With `noFrames` the page gets
// no animation frame until the entry module is added (as a window that is hidden at once).
function recordHandOver(noFrames) {
  const seen = { atParse: null, framesAtEntry: null, bootMark: null, appMark: null };
  window.__handOver = seen;
  const original = window.requestAnimationFrame.bind(window);
  let frames = 0;
  let held = noFrames;
  window.requestAnimationFrame = (callback) => (held ? 0 : original((time) => {
    frames += 1;
    callback(time);
  }));
  const rect = (element) => {
    const r = element.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height].map(Math.round);
  };
  new MutationObserver(() => {
    // The head is parsed whole by the time the root's splash is: what it loads is known then.
    const bootMark = document.querySelector('#root > [data-boot-splash] svg');
    if (bootMark && !seen.atParse) {
      seen.atParse = { moduleScripts: document.querySelectorAll('script[type="module"], link[rel="modulepreload"]').length, frames };
    }
    // The entry comes after a drawn frame: the splash is laid out with the page's style then.
    if (seen.framesAtEntry === null && document.querySelector('head script[type="module"]')) {
      seen.framesAtEntry = frames;
      seen.bootMark = bootMark && rect(bootMark);
      held = false;
    }
    const appMark = document.querySelector('[data-splash] svg');
    if (appMark && !seen.appMark) seen.appMark = rect(appMark);
  }).observe(document, { subtree: true, childList: true });
}

test('the built main page: the markup splash first, the code after the first frame or after a second without one, then the application in its place', async ({ open }) => {
  const pages = await builtPages();
  try {
    for (const noFrames of [false, true]) {
      const page = await open(pages.url, {
        bridge: { responses: { 'plugin:updater|check': { value: null } } },
        beforeLoad: (p) => p.addInitScript(recordHandOver, noFrames),
      });
      const what = noFrames ? 'without animation frames' : 'with animation frames';
      const seen = await eventually(async () => {
        const now = await page.evaluate(() => window.__handOver);
        return now.appMark ? now : null;
      }, `the application's splash ${what}`, 60000);
      assert.deepEqual(seen.atParse, { moduleScripts: 0, frames: 0 }, `the markup's splash, before any frame and any module (${what})`);
      if (noFrames) assert.equal(seen.framesAtEntry, 0, 'the entry module comes by the fallback');
      else assert.ok(seen.framesAtEntry >= 1, `the entry module after a drawn frame (frames: ${seen.framesAtEntry})`);
      assert.ok(seen.bootMark, `the markup splash's logo ${what}`);
      // Drawn, the markup's splash hands over to the application's without the logo moving.
      if (!noFrames) assert.deepEqual(seen.appMark, seen.bootMark, "the application's splash draws the logo where the markup's did");
      // The markup splash is gone, and the application shows once its own splash has gone.
      await eventually(() => page.evaluate(() => !document.querySelector('[data-boot-splash]') && !document.querySelector('[data-splash]') &&
        (document.querySelector('[data-splash-content]')?.childElementCount ?? 0) > 0), `the application ${what}`, 60000);
    }
  } finally {
    await pages.close();
  }
}, { timeoutMs: 300000 });
