// The overlay's level meter under a dictation's level stream: 40 levels a second into the overlay
// page (the production build, Debian's Chromium, the page tests' fake bridge), and the main thread's
// time per level update. The page's busy time (Chromium's TaskDuration, with its script, style and
// layout shares) is taken over a run with the stream and over an equally long run with the meter
// active but no updates; the difference over the number of updates is the figure. Not run by CI.
//
//   node bench/web/overlay_level_bench.mjs [seconds] [runs]      (needs web/node_modules: scripts/setup)
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const requireWeb = createRequire(join(web, 'package.json'));
const { build, preview } = await import(requireWeb.resolve('vite'));
const { chromium } = requireWeb('playwright-core');
const { installFakeBridge } = await import(join(web, 'e2e/fakeBridge.js'));

const seconds = Number(process.argv[2] ?? 10);
const runs = Number(process.argv[3] ?? 5);
const RATE = 40;

const out = mkdtempSync(join(os.tmpdir(), 'overlay-bench-'));
await build({ root: web, configFile: join(web, 'vite.config.ts'), logLevel: 'error', build: { outDir: out, emptyOutDir: true } });
const server = await preview({ root: web, configFile: join(web, 'vite.config.ts'), logLevel: 'error', build: { outDir: out }, preview: { host: '127.0.0.1', port: 0 } });
const base = server.resolvedUrls.local[0];
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

const metricsOf = async (cdp) => {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
};

// One run: `updates` true feeds the stream, false keeps the same page idle for as long.
async function measure(page, cdp, updates) {
  const before = await metricsOf(cdp);
  const sent = await page.evaluate(
    ([ms, rate, feed]) =>
      new Promise((resolve) => {
        let n = 0;
        const timer = setInterval(() => {
          // A speaking voice: levels between 0.15 and 0.6 with a silent gap now and then.
          const level = n % 40 < 4 ? 0 : 0.15 + 0.45 * Math.abs(Math.sin(n / 3));
          if (feed) window.__fakeBridge.fireHere('overlay:audio-level', { level });
          n += 1;
        }, 1000 / rate);
        setTimeout(() => {
          clearInterval(timer);
          resolve(feed ? n : 0);
        }, ms);
      }),
    [seconds * 1000, RATE, updates],
  );
  const after = await metricsOf(cdp);
  const delta = (name) => (after[name] - before[name]) * 1000;
  return { sent, task: delta('TaskDuration'), script: delta('ScriptDuration'), style: delta('RecalcStyleDuration'), layout: delta('LayoutDuration') };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = {};
try {
  const context = await browser.newContext({ baseURL: base });
  await context.addInitScript(installFakeBridge, {
    responses: { show_overlay: { value: null }, hide_overlay: { value: null }, auth_is_authenticated: { value: true } },
  });
  const page = await context.newPage();
  await page.goto('/overlay.html');
  await page.waitForFunction(() => window.__fakeBridge.listenerCount('overlay:auto-learn-notification') === 1);
  await page.evaluate(() => {
    window.__fakeBridge.fireHere('overlay:auth-status', { isAuthenticated: true });
    window.__fakeBridge.fireHere('overlay:recording-state', { state: 'recording', mode: 'toggle' });
    window.__fakeBridge.fireHere('overlay:audio-level', { level: 0.3 });
  });
  await page.getByTestId('recording-pill').waitFor();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  // "recording": the live meter; "processing": frozen bars, so an update re-renders the page and
  // changes nothing in the document (the page's share alone).
  for (const state of ['recording', 'processing']) {
    await page.evaluate((st) => window.__fakeBridge.fireHere('overlay:recording-state', { state: st, mode: 'toggle' }), state);
    const rows = (results[state] = []);
    await measure(page, cdp, true); // warm-up
    for (let i = 0; i < runs; i += 1) {
      const idle = await measure(page, cdp, false);
      const fed = await measure(page, cdp, true);
      const per = (key) => (fed[key] - idle[key]) / fed.sent;
      rows.push({ updates: fed.sent, task: per('task'), script: per('script'), style: per('style'), layout: per('layout'), idleTaskPerS: idle.task / seconds });
    }
  }
} finally {
  await browser.close();
  await new Promise((resolve) => server.httpServer.close(resolve));
  rmSync(out, { recursive: true, force: true });
}
for (const [state, rows] of Object.entries(results)) {
  for (const row of rows)
    console.log(`${state}, updates ${row.updates}: main thread ${row.task.toFixed(3)} ms/update (script ${row.script.toFixed(3)}, style ${row.style.toFixed(3)}, layout ${row.layout.toFixed(3)}); idle ${row.idleTaskPerS.toFixed(2)} ms/s`);
  const mid = (key) => median(rows.map((r) => r[key])).toFixed(3);
  console.log(`${state}: median of ${rows.length}: ${mid('task')} ms of main-thread time per level update ` +
    `(script ${mid('script')}, style ${mid('style')}, layout ${mid('layout')})`);
}
