// Dialogs on the notes page of the real program (WebKitGTK), signed in against the stand-in: the time
// from the click that opens a dialog to the first frame painted with it, for a short note's edit
// dialog (the shared dialog, its overlay black at 50 % with an 8 px backdrop blur) and the delete
// confirmation (its own plain black backdrop). Timed in the page: performance.now() in a capturing
// click listener on the window when the menu's item is clicked, to the second animation frame after
// the dialog's element is in the page (the frame after the one that shows it has started, so the one
// that shows it has been painted). Each dialog is measured as built and, to find where the time goes,
// with a style injected into the page (the overlay without its backdrop filter, no overlay, the content
// card's shadow kept under the dim as it was before, cards without shadow), the variants taking turns
// run by run; beside them plain layers added outside React (full-window translucent, full-window
// opaque, a 100 px box: none of them a dialog's dim, so the content card keeps its shadow under them)
// and two frames with nothing changed. Median and max of the runs; aim: 100 ms. Not run by CI.
//
// Where the time went: the program's web views paint without compositing layers, so a dim's first
// frame repaints the whole window in software, and a blurred box shadow is blurred over its element's
// whole box at each repaint of it. The window-sized content card's faint shadow was most of that
// frame: a full-window layer cost 746 ms as built, 149 ms with no shadows in the page and 152 ms with
// the page hidden (load 36); the backdrop filter, filters, radii and background images did not count.
// So the card goes without its shadow while a dim shows (web/index.css). Figures: bench/README.md.
//
// Run inside the headless desktop with a built program whose web interface names the stand-in's port
// (as the page tests do: VOXLANE_STANDIN_PORT, or read from the build's CMakeCache.txt):
//   VOXLANE_BIN=build/test/voxlane scripts/test-env node bench/web/dialog_paint.mjs [runs, default 10]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';
import { waitFor } from '../../tests/e2e/lib/dictation.mjs';
import { signInAndReload } from '../../tests/e2e/lib/web_session.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const program = path.resolve(process.env.VOXLANE_BIN ?? 'build/test/voxlane');
const runs = Number(process.argv[2] ?? 10);
const GOAL_MS = 100;
const NOTE_ID = 'bench-dialog-note';

// The style each variant injects into the page; null measures the page as built.
const VARIANTS = {
  built: null,
  'overlay without backdrop filter': '[class~="backdrop-blur-[8px]"] { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }',
  'no overlay at all': '[class~="backdrop-blur-[8px]"], [data-slot="confirm-backdrop"] { display: none !important; }',
  "the content card's shadow kept under the dim": '[data-slot="app-content-card"] { box-shadow: 0 1px 3px 0 rgb(0 0 0 / 0.1), 0 1px 2px -1px rgb(0 0 0 / 0.1) !important; }',
  'cards without shadow': '[role="dialog"], [role="alertdialog"] { box-shadow: none !important; }',
};
// Elements added to the page outside React, to time their frames alone.
const PLAIN = {
  'a plain full-window black/50 layer': 'position:fixed;inset:0;z-index:60;background:rgb(0 0 0 / 0.5)',
  'a plain full-window opaque layer': 'position:fixed;inset:0;z-index:60;background:#888',
  'a plain 100 px box': 'position:fixed;left:0;top:0;width:100px;height:100px;z-index:60;background:#888',
};
// The dialogs: the menu item that opens each, the element that is the dialog, and how it closes.
const DIALOGS = {
  'edit dialog': { item: 'Edit', selector: '[data-slot="note-edit-dialog"]' },
  'delete confirmation': { item: 'Delete', selector: '[role="alertdialog"]' },
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms, max ${Math.max(...xs).toFixed(0)} ms`;

function standinPort() {
  if (process.env.VOXLANE_STANDIN_PORT) return process.env.VOXLANE_STANDIN_PORT;
  const cache = path.join(path.dirname(program), 'CMakeCache.txt');
  const m = fs.existsSync(cache) && /VOXLANE_API_HOST:\w+=http:\/\/127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(cache, 'utf8'));
  if (!m) throw new Error('no stand-in port: set VOXLANE_STANDIN_PORT to the port the build names');
  return m[1];
}

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-dialog-'));
const standin = await launchStandin({ args: ['--port', standinPort()] });
const account = await standin.account({ email: 'bench-dialog@example.com', onboarded: true });
const s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url } });

// Opens the note's menu, clicks `item` and resolves with the click-to-painted time and the time
// until the dialog's element was in the page; then closes the dialog with Escape.
async function open(dialog) {
  await s.browser.$(`[data-note="${NOTE_ID}"] button[aria-haspopup]`).click();
  await waitFor(() => s.execute((item) => [...document.querySelectorAll('[role="menuitem"]')].some((m) => m.textContent === item), dialog.item), 'the menu');
  const t = await s.browser.executeAsync((item, selector, done) => {
    let clicked;
    window.addEventListener('click', () => { clicked ??= performance.now(); }, { capture: true, once: true });
    const check = () => {
      if (!document.querySelector(selector)) return false;
      observer.disconnect();
      const shown = performance.now();
      requestAnimationFrame(() => {
        const first = performance.now();
        requestAnimationFrame(() => done({ clicked, shown, first, painted: performance.now() }));
      });
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true });
    [...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === item).click();
  }, dialog.item, dialog.selector);
  await s.browser.keys('Escape');
  await waitFor(() => s.execute((selector) => document.querySelector(selector) === null, dialog.selector), 'the dialog closed');
  return { total: t.painted - t.clicked, shown: t.shown - t.clicked, first: t.first - t.shown, second: t.painted - t.first };
}

const results = {};
try {
  await s.switchTo('main');
  await signInAndReload(s, account);
  await s.execute(async (me, id) => {
    const now = new Date().toISOString();
    const note = { id, user_id: me, content: 'Call the bank\nabout the card', content_preview: 'Call the bank', created_at: now, modified_at: now, is_deleted: false };
    await window.__VOXLANE__.invoke('db_save_note', { note });
    await window.__VOXLANE__.invoke('db_mark_note_synced', { userId: me, id });
  }, account.user.id, NOTE_ID);
  await s.navigate('app://localhost/notes', { page: 'NotesPage' });
  await waitFor(() => s.execute((id) => document.querySelector(`[data-note="${id}"]`) !== null, NOTE_ID), 'the note on the notes page');

  // The same two frames with nothing changed in the page: what any change costs before it shows.
  results['nothing changed'] = { total: [], shown: [], first: [], second: [] };
  for (let i = 0; i < runs; i++) {
    const t = await s.browser.executeAsync((done) => {
      const start = performance.now();
      requestAnimationFrame(() => {
        const first = performance.now();
        requestAnimationFrame(() => done({ total: performance.now() - start, shown: 0, first: first - start, second: performance.now() - first }));
      });
    });
    for (const part of ['total', 'shown', 'first', 'second']) results['nothing changed'][part].push(t[part]);
  }

  for (const [name, css] of Object.entries(PLAIN)) {
    results[name] = { total: [], shown: [], first: [], second: [] };
    for (let i = 0; i < runs; i++) {
      const t = await s.browser.executeAsync((style, done) => {
        const start = performance.now();
        const el = Object.assign(document.createElement('div'), { id: 'bench-plain' });
        el.style.cssText = style;
        document.body.append(el);
        requestAnimationFrame(() => {
          const first = performance.now();
          requestAnimationFrame(() => {
            const painted = performance.now();
            el.remove();
            requestAnimationFrame(() => requestAnimationFrame(() => done({ total: painted - start, shown: 0, first: first - start, second: painted - first })));
          });
        });
      }, css);
      for (const part of ['total', 'shown', 'first', 'second']) results[name][part].push(t[part]);
    }
  }

  // The variants take turns run by run, so a change in the machine's load falls on all of them alike.
  const useVariant = (css) => s.execute((text) => {
    document.getElementById('bench-variant')?.remove();
    if (!text) return;
    const style = Object.assign(document.createElement('style'), { id: 'bench-variant', textContent: text });
    document.head.append(style);
  }, css);
  for (const dialog of Object.values(DIALOGS)) await open(dialog); // a first opening loads and lays out what later ones reuse
  for (let i = 0; i < runs; i++) {
    for (const [variant, css] of Object.entries(VARIANTS)) {
      await useVariant(css);
      for (const [name, dialog] of Object.entries(DIALOGS)) {
        const key = `${name}, ${variant}`;
        results[key] ??= { total: [], shown: [], first: [], second: [] };
        const t = await open(dialog);
        results[key].total.push(t.total);
        for (const part of ['shown', 'first', 'second']) results[key][part].push(t[part]);
      }
    }
  }
  await useVariant(null);
} finally {
  await s.close();
  await standin.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

const load = os.loadavg()[0];
console.log(`${runs} runs each, ${os.availableParallelism()} cores, load ${load.toFixed(1)}, goal ${GOAL_MS} ms, ${program}`);
for (const [key, r] of Object.entries(results)) {
  console.log(`${key}: click to painted ${fmt(r.total)} (dialog in the page ${fmt(r.shown)}, then the first frame ${fmt(r.first)}, the second ${fmt(r.second)})`);
}
console.log(JSON.stringify({
  bench: 'dialog_paint', runs, load: Number(load.toFixed(2)),
  ...Object.fromEntries(Object.entries(results).map(([k, r]) => [k, { median: median(r.total), max: Math.max(...r.total), shown: median(r.shown) }])),
}));
