// A 10 MB note on the notes page of the real program, signed in against the stand-in:
//   - list: from the click on the sidebar's Notes entry (the home page shown) to the second animation
//     frame after the long note's card is in the page, so the frame that shows it has been laid out
//     and painted;
//   - edit: from the click on the long note's Edit to the second animation frame after the dialog
//     holds the whole note (in its text box and, for a long note, the sections shown as text beside
//     it); a short note's dialog timed the same way for comparison, and one keystroke in the long
//     note's text box.
// Where the time goes, measured in the page on the same runs: db_get_notes of the list (its round
// trip through the bridge, which parses the reply), JSON.parse of a string of the list's size, the
// card's first appearance (React's commit) and a forced layout of it right then.
// The note (10,000,000 characters in lines of about 90, one paragraph break every five lines, and one
// 20,000-letter word) is stored with db_save_note beside five short ones and marked synced, so that
// the page's automatic push leaves it alone. Median and max over the runs; aim: under 1 s each.
// Not run by CI.
//
// Figures (8 shared cores, the test build, 3 runs):
//   before: list median 11.1 s, max 13.7 s; edit median 13.9 s, max 17.2 s (load 3.0). The list's
//   card was in the page after 0.4 s (db_get_notes 0.2 s of it, its JSON.parse 17 ms), then its
//   layout took 10.3 s: the webview lays out text at about 1 us a character whatever the white-space
//   mode or font (1 MB: 1.1 s), and a 10 MB text box takes as long again when shown (the dialog's box
//   was in the page after 1.6 s) and at every keystroke (10.6 s, measured apart);
//   after (the card shows the first 1,000 characters, the editor takes a long note in sections of
//   about 50,000): list median 537 ms, max 542 ms; edit median 411 ms, max 437 ms; a keystroke in
//   the editor 60 ms, max 69 ms (load 3.6). About 270-300 ms of each are the two frames after the
//   change, as long as for a short note's dialog.
//
// Run inside the headless desktop after a test build:
//   scripts/test-env node bench/e2e/notes_long.mjs [build dir, default build/test] [runs, default 3]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';
import { waitFor } from '../../tests/e2e/lib/dictation.mjs';
import { storeTokens } from '../../tests/e2e/lib/web_session.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 3);
const LONG_CHARS = 10_000_000;
const LONG_ID = 'bench-long-note';
const SHORT_ID = 'bench-short-1';
const SHORT_TEXT = 'Short note 1\nwith two lines';
const GOAL_MS = 1000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms, max ${Math.max(...xs).toFixed(0)} ms`;

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-notes-'));
// The test build's page speaks only to the stand-in port it was configured with.
const apiHost = /VOXLANE_API_HOST:\w+=http:\/\/127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8'));
const standin = await launchStandin(apiHost ? { args: ['--port', apiHost[1]] } : {});
const account = await standin.account({ email: 'bench-notes@example.com', onboarded: true });
const userId = account.user.id;
const s = await startSession({
  program: path.join(build, 'voxlane'),
  env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
});

// In the page: resolves once `ready()` holds after a DOM change, then times the card's forced layout
// and waits two animation frames. Times are performance.now() values of the page.
const WATCH = `
  window.__benchWatch = (ready, onFirst) => new Promise((resolve) => {
    const check = () => {
      const el = ready();
      if (!el) return false;
      observer.disconnect();
      const seen = performance.now();
      onFirst?.(el);
      const laidOut = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => resolve({ seen, laidOut, painted: performance.now() })));
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
  });`;

// Opens the note's Edit from its menu; times from the click on Edit to the second animation frame after
// the dialog holds all `chars` characters: in its text box, and for a long note in the sections shown
// as text beside it.
async function openEdit(id, chars) {
  await s.browser.$(`[data-note="${id}"] button[aria-haspopup]`).click();
  await waitFor(() => s.execute(() => [...document.querySelectorAll('[role="menuitem"]')].some((m) => m.textContent === 'Edit')), 'the menu');
  const edit = await s.browser.executeAsync((want, done) => {
    const start = performance.now();
    let shown;
    window.__benchWatch(() => {
      const dialog = document.querySelector('[data-slot="note-edit-dialog"]');
      const box = dialog?.querySelector('textarea');
      if (!box) return null;
      shown ??= performance.now();
      const rest = [...dialog.querySelectorAll('[data-section]')].reduce((sum, section) => sum + section.textContent.length, 0);
      return box.value.length + rest === want ? box : null;
    }).then((t) => done({ start, shown, ...t }), (e) => done({ error: String(e) }));
    [...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === 'Edit').click();
  }, chars);
  if (edit.error) throw new Error(edit.error);
  // One letter typed at the start of the text box, to the second frame after it (the dialog is then
  // cancelled, so nothing is stored).
  edit.keystroke = await s.browser.executeAsync((done) => {
    const box = document.querySelector('[data-slot="note-edit-dialog"] textarea');
    box.focus();
    box.setSelectionRange(0, 0);
    const start = performance.now();
    document.execCommand('insertText', false, 'Z');
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
  });
  await s.browser.keys('Escape');
  await waitFor(() => s.execute(() => document.querySelector('[data-slot="note-edit-dialog"]') === null), 'the dialog closed');
  return edit;
}

const lists = [];
const edits = [];
const parts = { getNotes: [], parse: [], commit: [], layout: [], paint: [], editShown: [], shortEdit: [], keystroke: [] };
try {
  await s.switchTo('main');
  await storeTokens(s, account);
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await s.execute(async (me, id, chars) => {
    const invoke = window.__VOXLANE__.invoke;
    const line = 'The quarterly numbers go out on Friday after the review, with the notes from the call. ';
    let text = `${'x'.repeat(20_000)}\n`;
    for (let i = 0; text.length < chars; i++) text += i % 5 === 4 ? `${line}\n\n` : `${line}\n`;
    text = text.slice(0, chars);
    const at = (minutes) => new Date(Date.now() - minutes * 60_000).toISOString();
    const note = (nid, content, minutes) => ({
      id: nid, user_id: me, content, content_preview: content.slice(0, 100), created_at: at(minutes),
      modified_at: at(minutes), is_deleted: false,
    });
    const notes = [note(id, text, 3), ...[1, 2, 4, 5, 6].map((m) => note(`bench-short-${m}`, `Short note ${m}\nwith two lines`, m))];
    for (const n of notes) {
      await invoke('db_save_note', { note: n });
      await invoke('db_mark_note_synced', { userId: me, id: n.id });
    }
  }, userId, LONG_ID, LONG_CHARS);
  const stored = await s.call('db_get_notes', { userId, limit: 100 });
  const long = stored.find((n) => n.id === LONG_ID);
  if (long?.content.length !== LONG_CHARS) throw new Error(`the long note was not stored whole (${long?.content.length})`);
  await s.execute(WATCH);

  for (let i = 0; i < runs; i++) {
    // The list, from the home page.
    await s.browser.$('a[href="/"]').click();
    await waitFor(() => s.execute(() => document.querySelector('[data-page="HomePage"]') !== null), 'the home page');
    const list = await s.browser.executeAsync((id, done) => {
      const start = performance.now();
      window.__benchWatch(
        () => document.querySelector(`[data-note="${id}"] [data-slot="note-content"]`),
        (el) => el.getBoundingClientRect(),
      ).then((t) => done({ start, ...t }), (e) => done({ error: String(e) }));
      document.querySelector('a[href="/notes"]').click();
    }, LONG_ID);
    if (list.error) throw new Error(list.error);
    await waitFor(() => s.execute(() => document.querySelector('[data-page="NotesPage"]:not([data-loading])') !== null), 'the notes list');
    lists.push(list.painted - list.start);
    parts.commit.push(list.seen - list.start);
    parts.layout.push(list.laidOut - list.seen);
    parts.paint.push(list.painted - list.laidOut);

    // The same list through the bridge alone, and the parse of a reply of its size.
    const bridge = await s.browser.executeAsync((me, done) => {
      const start = performance.now();
      window.__VOXLANE__.invoke('db_get_notes', { userId: me, limit: 100, includeDeleted: false }).then((notes) => {
        const got = performance.now();
        const json = JSON.stringify([true, notes]);
        const parseStart = performance.now();
        JSON.parse(json);
        done({ getNotes: got - start, parse: performance.now() - parseStart });
      }, (e) => done({ error: String(e) }));
    }, userId);
    if (bridge.error) throw new Error(bridge.error);
    parts.getNotes.push(bridge.getNotes);
    parts.parse.push(bridge.parse);

    // The editor, for the long note and, to compare, a short one.
    const edit = await openEdit(LONG_ID, LONG_CHARS);
    const short = await openEdit(SHORT_ID, SHORT_TEXT.length);
    edits.push(edit.painted - edit.start);
    parts.editShown.push(edit.shown - edit.start);
    parts.shortEdit.push(short.painted - short.start);
    parts.keystroke.push(edit.keystroke);
    console.log(`run ${i + 1}: list ${(list.painted - list.start).toFixed(0)} ms (card in the page ${(list.seen - list.start).toFixed(0)}, ` +
      `its layout ${(list.laidOut - list.seen).toFixed(0)}, to the painted frame ${(list.painted - list.laidOut).toFixed(0)}; ` +
      `db_get_notes alone ${bridge.getNotes.toFixed(0)}, of it JSON.parse ${bridge.parse.toFixed(0)}), ` +
      `edit ${(edit.painted - edit.start).toFixed(0)} ms (its boxes in the page ${(edit.shown - edit.start).toFixed(0)}; ` +
      `a short note's ${(short.painted - short.start).toFixed(0)}), a keystroke in it ${edit.keystroke.toFixed(0)} ms`);
  }
} finally {
  await s.close();
  await standin.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}
const cores = os.availableParallelism();
const load = os.loadavg()[0];
console.log(`\n${runs} runs, ${cores} cores, load ${load.toFixed(1)}, goal ${GOAL_MS} ms, a note of ${LONG_CHARS} characters`);
console.log(`notes list until the long card is painted: ${fmt(lists)}`);
console.log(`  card in the page ${fmt(parts.commit)}; its forced layout ${fmt(parts.layout)}; then to the painted frame ${fmt(parts.paint)}`);
console.log(`  db_get_notes alone from the page ${fmt(parts.getNotes)}, of which JSON.parse ${fmt(parts.parse)}`);
console.log(`edit dialog until the whole note is in its text box and painted: ${fmt(edits)} (its boxes in the page ${fmt(parts.editShown)}; ` +
  `a short note's dialog ${fmt(parts.shortEdit)})`);
console.log(`a keystroke in the long note's text box to the frame after it: ${fmt(parts.keystroke)}`);
console.log(JSON.stringify({
  bench: 'notes_long', runs, cores, load: Number(load.toFixed(2)), chars: LONG_CHARS,
  list_ms: { median: median(lists), max: Math.max(...lists) }, edit_ms: { median: median(edits), max: Math.max(...edits) },
  get_notes_ms: median(parts.getNotes), parse_ms: median(parts.parse), commit_ms: median(parts.commit),
  layout_ms: median(parts.layout), paint_ms: median(parts.paint), edit_boxes_ms: median(parts.editShown),
  short_edit_ms: median(parts.shortEdit), keystroke_ms: median(parts.keystroke),
}));
