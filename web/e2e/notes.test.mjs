// The notes page against the fake bridge's database and the stand-in service's notes, on a fixed
// clock: the list and its dates, search, typed notes, edit, copy, delete, the info banner and long notes.
import assert from 'node:assert/strict';
import { calls, emitted, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

// Monday 30 March 2026, noon (the test machine's clock is UTC).
const NOW = new Date('2026-03-30T12:00:00.000Z');
const ago = (hours) => new Date(NOW.getTime() - hours * 3_600_000).toISOString();

const note = (userId, id, content, created_at, extra = {}) => ({
  id, user_id: userId, content, content_preview: content.slice(0, 100), created_at, modified_at: created_at,
  synced_at: created_at, is_deleted: false, ...extra,
});

async function openNotes(open, standin, { notes = () => [], responses, banner = 'true', language } = {}) {
  const session = await signedIn(standin, { responses: { 'plugin:clipboard-manager|write_text': { value: null }, ...responses } });
  const userId = session.account.user.id;
  const seeded = notes(userId);
  session.bridge.database = { notes: Object.fromEntries(seeded.map((n) => [n.id, n])) };
  const page = await open('/notes', {
    bridge: session.bridge,
    beforeLoad: async (p) => {
      await p.clock.setFixedTime(NOW);
      await p.addInitScript(({ banner, language }) => {
        if (sessionStorage.getItem('seeded')) return;
        sessionStorage.setItem('seeded', '1');
        if (banner !== null) localStorage.setItem('notes-info-banner-dismissed', banner);
        if (language) localStorage.setItem('ui_language', language);
      }, { banner, language: language ?? null });
    },
  });
  await loaded(page);
  return { page, userId, account: session.account };
}

const loaded = (page) => page.locator('[data-page="NotesPage"]:not([data-loading])').waitFor({ timeout: 15000 });
const cards = (page) =>
  page.locator('[data-note]').evaluateAll((items) =>
    items.map((item) => [
      item.querySelector('[data-slot="note-content"]').textContent,
      [...item.querySelectorAll('[data-slot="note-meta"] span')].map((s) => s.textContent).join(' | '),
    ]),
  );
const contents = async (page) => (await cards(page)).map(([content]) => content);
const localNotes = async (page) => (await page.evaluate(() => window.__fakeBridge.database())).notes;
const toasts = (page) => emitted(page, 'overlay:toast');
const lastToast = async (page) => (await toasts(page)).at(-1);
const menuOf = async (page, id, action) => {
  await page.locator(`[data-note="${id}"] button[aria-haspopup]`).click();
  await page.getByRole('menuitem', { name: action }).click();
};
const marks = async (page) => (await calls(page)).filter((c) => c.cmd === 'db_mark_note_synced').map((c) => c.args.id);
const stored = async (standin, userId) => (await standin.data(userId)).notes;
const serviceNote = async (standin, account, body) => {
  const response = await fetch(`${standin.url}/api/notes`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200);
};

test('the list: newest first, the user\'s live notes only, dates by day, whole-second durations, text as text', async ({ open, standin }) => {
  const markup = '<img src=x onerror="window.__injected=1"> & <b>bold</b>';
  const { page } = await openNotes(open, standin, {
    notes: (me) => [
      note(me, 'n-hour', `First line\nsecond line`, ago(1), { duration_seconds: 12.6 }),
      note(me, 'n-ahead', 'From tomorrow', ago(-24), { duration_seconds: 0 }),
      note(me, 'n-yesterday', markup, ago(13)),
      note(me, 'n-three', 'Three days', ago(72), { duration_seconds: 3.2 }),
      note(me, 'n-ten', 'Ten days', ago(240)),
      note(me, 'n-gone', 'Deleted here', ago(2), { is_deleted: true }),
      note('someone-else', 'n-other', 'Not mine', ago(1)),
    ],
  });
  const shown = await cards(page);
  assert.deepEqual(shown.map(([c]) => c), ['From tomorrow', 'First line\nsecond line', markup, 'Three days', 'Ten days']);
  assert.match(shown[1][1], /^\d\d:\d\d (AM|PM) \| 13s$/);
  assert.deepEqual(shown.map(([, meta]) => meta).filter((_, i) => i !== 1), ['Tuesday', 'Yesterday', 'Friday | 3s', 'Mar 20']);
  assert.equal(await page.locator('[data-note] img, [data-note] b').count(), 0);
  assert.equal(await page.evaluate(() => window.__injected), undefined);
  // The line break is kept on screen.
  const lines = await page.locator('[data-note="n-hour"] [data-slot="note-content"]').evaluate((el) => el.getClientRects()[0].height / parseFloat(getComputedStyle(el).lineHeight));
  assert.ok(lines >= 1.9, `two lines, got ${lines}`);
  assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'db_get_notes').at(-1).args.limit, 100);
});

test('search: a hidden box keeps its filter, a blank searches for blanks, and the empty states differ', async ({ open, standin }) => {
  const { page, userId } = await openNotes(open, standin, {
    notes: (me) => [note(me, 'a', 'Buy milk', ago(1)), note(me, 'b', 'Oatmilk', ago(2)), note(me, 'c', 'Call Ada', ago(3))],
  });
  const toggle = page.getByRole('button', { name: 'Search', exact: true });
  await toggle.click();
  assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
  const box = page.getByPlaceholder('Search notes...');
  await box.fill('MILK');
  await eventually(async () => JSON.stringify(await contents(page)) === '["Buy milk","Oatmilk"]', 'the hits');
  await toggle.click();
  assert.equal(await box.count(), 0);
  assert.deepEqual(await contents(page), ['Buy milk', 'Oatmilk']);
  // A voice note saved meanwhile reloads the hits, not the whole list.
  await page.evaluate((me) => window.__fakeBridge.script('db_search_notes', { value: [{ id: 'd', user_id: me, content: 'Milk run', content_preview: 'Milk run', created_at: new Date().toISOString(), modified_at: new Date().toISOString(), is_deleted: false }] }), userId);
  await page.evaluate(() => window.__fakeBridge.fire('notes-updated', { noteId: 'd' }));
  await eventually(async () => JSON.stringify(await contents(page)) === '["Milk run"]', 'the reloaded hits');
  await page.evaluate(() => window.__fakeBridge.script('db_search_notes', undefined));

  await toggle.click();
  await box.fill(' ');
  await eventually(async () => JSON.stringify(await contents(page)) === '["Buy milk","Call Ada"]', 'the notes with a blank');
  assert.equal((await calls(page)).filter((c) => c.cmd === 'db_search_notes').at(-1).args.query, ' ');
  await box.fill('zebra');
  await page.getByText('No notes found').waitFor();
  assert.equal(await page.getByText('No notes yet').count(), 0);

  const empty = await openNotes(open, standin);
  await empty.page.getByText('No notes yet').waitFor();
  await empty.page.getByText('Capture quick thoughts with your voice. Click the mic button or press Insert + Alt anytime.').waitFor();
});

test('a typed note: Ctrl+Enter saves it trimmed, a plain Enter is a new line, a failed save keeps the text', async ({ open, standin }) => {
  const { page, userId } = await openNotes(open, standin);
  const box = page.getByPlaceholder('Type a note or use the mic to record...');
  const save = page.getByRole('button', { name: 'Save note' });
  await box.fill('   ');
  assert.equal(await save.isDisabled(), true);
  await page.getByText('Press Ctrl+Enter to save • Insert + Alt to record anywhere').waitFor();

  await box.fill('  word  ');
  await box.press('Control+Enter');
  await eventually(async () => JSON.stringify(await contents(page)) === '["word"]', 'the new note listed');
  assert.equal(await box.inputValue(), '');
  const [saved] = Object.values(await localNotes(page));
  assert.match(saved.id, /^note_1774872000000_[0-9a-z]{1,7}$/);
  assert.deepEqual(
    [saved.user_id, saved.content, saved.content_preview, saved.duration_seconds, saved.created_at, saved.modified_at, saved.is_deleted],
    [userId, 'word', 'word', null, NOW.toISOString(), NOW.toISOString(), false],
  );
  assert.deepEqual(await lastToast(page), { type: 'success', message: 'Note saved', duration: 3000 });

  await box.fill('first');
  await box.press('Enter');
  assert.equal(await box.inputValue(), 'first\n');
  await page.evaluate(() => window.__fakeBridge.script('db_save_note', { error: 'Failed to acquire database lock: busy' }));
  await save.click();
  await eventually(async () => (await lastToast(page))?.type === 'error', 'the error toast');
  assert.deepEqual(await lastToast(page), { type: 'error', message: 'Failed to save note', duration: 3000 });
  assert.equal(await box.inputValue(), 'first\n');
});

test('edit: the dialog stores the text as typed, the service gets it, and only a change it took is marked', async ({ open, standin }) => {
  const { page, userId, account } = await openNotes(open, standin, {
    notes: (me) => [note(me, 'on-service', 'Old text', ago(1)), note(me, 'local-only', 'Gone from the service', ago(2))],
  });
  await serviceNote(standin, account, { id: 'on-service', content: 'Old text', content_preview: 'Old text', created_at: ago(1) });

  await menuOf(page, 'on-service', 'Edit');
  const dialog = page.getByRole('dialog', { name: 'Edit note' });
  const field = dialog.locator('textarea');
  assert.equal(await field.inputValue(), 'Old text');
  assert.equal(await field.evaluate((el) => el === document.activeElement), true);
  await field.fill('  ');
  assert.equal(await dialog.getByRole('button', { name: 'Save' }).isDisabled(), true);
  await field.fill(' New text ');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  await eventually(async () => (await contents(page)).includes(' New text '), 'the changed note listed');
  assert.equal((await localNotes(page))['on-service'].content_preview, ' New text ');
  assert.deepEqual(await marks(page), ['on-service']);
  const remote = (await stored(standin, userId)).find((n) => n.id === 'on-service');
  assert.deepEqual([remote.content, remote.content_preview], [' New text ', ' New text ']);
  assert.deepEqual(await lastToast(page), { type: 'success', message: 'Note saved', duration: 3000 });

  // The service no longer has a copy: the change stays local and changed, for the next push.
  await menuOf(page, 'local-only', 'Edit');
  await dialog.locator('textarea').fill('Edited offline');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  const offline = (await localNotes(page))['local-only'];
  assert.deepEqual([offline.content, offline.synced_at], ['Edited offline', ago(2)]);
  assert.ok(Date.parse(offline.modified_at) > Date.parse(offline.synced_at));
  assert.deepEqual(await marks(page), ['on-service']);

  // A local failure keeps the dialog open.
  await page.evaluate(() => window.__fakeBridge.script('db_update_note', { error: 'Failed to acquire database lock: busy' }));
  await menuOf(page, 'local-only', 'Edit');
  await dialog.locator('textarea').fill('Will not stick');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await eventually(async () => (await lastToast(page))?.type === 'error', 'the error toast');
  assert.equal(await dialog.isVisible(), true);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
});

test('copy and delete: the clipboard gets the content; a confirmed delete reaches the service, a failed one stays asked', async ({ open, standin }) => {
  const { page, userId, account } = await openNotes(open, standin, {
    notes: (me) => [note(me, 'keep', 'Keep me', ago(1)), note(me, 'drop', 'Drop me', ago(2), { synced_at: ago(2) })],
  });
  await serviceNote(standin, account, { id: 'drop', content: 'Drop me', content_preview: 'Drop me', created_at: ago(2) });

  await menuOf(page, 'keep', 'Copy');
  await eventually(async () => (await lastToast(page))?.message === 'Note copied to clipboard', 'the copy toast');
  assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'plugin:clipboard-manager|write_text').map((c) => c.args), [{ text: 'Keep me' }]);

  await menuOf(page, 'drop', 'Delete');
  const confirm = page.getByRole('alertdialog');
  await confirm.getByText('Delete note?').waitFor();
  await confirm.getByText('This note will be permanently removed.').waitFor();
  await page.keyboard.press('Escape');
  await confirm.waitFor({ state: 'detached' });
  assert.deepEqual(await contents(page), ['Keep me', 'Drop me']);

  await page.evaluate(() => window.__fakeBridge.script('db_delete_note', { error: 'Failed to acquire database lock: busy' }));
  await menuOf(page, 'drop', 'Delete');
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await eventually(async () => (await lastToast(page))?.message === 'Failed to delete note', 'the error toast');
  assert.equal(await confirm.isVisible(), true);
  await page.evaluate(() => window.__fakeBridge.script('db_delete_note', undefined));
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await confirm.waitFor({ state: 'detached' });
  await eventually(async () => JSON.stringify(await contents(page)) === '["Keep me"]', 'the note gone');
  assert.deepEqual(await lastToast(page), { type: 'success', message: 'Note deleted', duration: 3000 });
  assert.equal((await localNotes(page)).drop.is_deleted, true);
  assert.deepEqual(await marks(page), ['drop']);
  await eventually(async () => (await stored(standin, userId)).find((n) => n.id === 'drop')?.is_deleted === true, 'the service deletion');
});

// A dim's first frame repaints the whole window in the program's web views, and there the content card's
// blurred shadow was most of that frame's cost: the card goes without it while a dialog's dim shows.
test("a dialog's dim: the content card shows no shadow while it is open and its shadow again once it closes", async ({ open, standin }) => {
  const { page } = await openNotes(open, standin, { notes: (me) => [note(me, 'one', 'Call the bank', ago(1))] });
  const cardShadow = () => page.locator('[data-slot="app-content-card"]').evaluate((card) => getComputedStyle(card).boxShadow);
  const shadow = await cardShadow();
  assert.notEqual(shadow, 'none');
  for (const [action, dialog] of [['Edit', page.getByRole('dialog', { name: 'Edit note' })], ['Delete', page.getByRole('alertdialog')]]) {
    await menuOf(page, 'one', action);
    await dialog.waitFor();
    assert.equal(await cardShadow(), 'none', action);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await cardShadow(), shadow, action);
  }
});

test('the info banner shows until closed and stays closed after a reload', async ({ open, standin }) => {
  const { page } = await openNotes(open, standin, { banner: null, language: 'pt-BR' });
  const banner = page.locator('[data-slot="info-banner"]');
  await banner.getByText('Registre ideias na hora, em qualquer lugar.').waitFor();
  assert.equal(await banner.locator('li').count(), 3);
  await banner.getByRole('button').click();
  assert.equal(await banner.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('notes-info-banner-dismissed')), 'true');
  await page.reload();
  await loaded(page);
  await page.getByRole('heading', { name: 'Notas' }).waitFor();
  assert.equal(await banner.count(), 0);
});

test('a voice note announced by the native side is stored, sent to the service, confirmed and listed', async ({ open, standin }) => {
  const { page, userId } = await openNotes(open, standin);
  await page.getByText('No notes yet').waitFor();
  await eventually(async () => (await page.evaluate(() => window.__fakeBridge.listenerCount('notes-transcription-complete'))) === 1, 'the capture listening');
  const text = '<b>Remember</b> the milk';
  await page.evaluate((t) => {
    window.__fakeBridge.fire('notes-transcription-complete', { text: t, durationSeconds: 4.6 });
    window.__fakeBridge.fire('notes-transcription-complete', { text: t, durationSeconds: 4.6 });
  }, text);
  await eventually(async () => JSON.stringify(await contents(page)) === JSON.stringify([text]), 'the voice note listed');
  assert.match((await cards(page))[0][1], /^\d\d:\d\d (AM|PM) \| 5s$/);
  await eventually(async () => (await stored(standin, userId)).length === 1, 'the service copy');
  const [remote] = await stored(standin, userId);
  const [local] = Object.values(await localNotes(page));
  assert.deepEqual([remote.id, remote.content, remote.duration_seconds], [local.id, text, 4.6]);
  assert.equal(local.synced_at, NOW.toISOString());
  assert.deepEqual(await toasts(page), [{ type: 'success', message: 'Note saved', duration: 2000 }]);
  assert.deepEqual(await emitted(page, 'notes-updated'), [{ noteId: local.id }]);
});

test('a long note: the card shows its first lines, the editor takes it in sections and stores the whole of it', async ({ open, standin }) => {
  const long = Array.from({ length: 12_000 }, (_, i) => `line ${i}\n`).join('');
  const { page } = await openNotes(open, standin, { notes: (me) => [note(me, 'long', long, ago(1))] });
  const shown = page.locator('[data-note="long"] [data-slot="note-content"]');
  assert.equal(await shown.textContent(), `${long.split('\n').slice(0, 10).join('\n')}...`);
  const lines = await shown.evaluate((el) => el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight));
  assert.ok(lines >= 9.9 && lines < 11, `ten lines, got ${lines}`);

  await menuOf(page, 'long', 'Edit');
  const dialog = page.getByRole('dialog', { name: 'Edit note' });
  const later = dialog.locator('[data-section="1"]');
  // The line clicked gets the caret: the second line of the section, once it is laid out on screen.
  let point = null;
  await eventually(async () => {
    point = await later.evaluate((el) => {
      el.scrollIntoView({ block: 'start' });
      const range = document.createRange();
      const at = el.textContent.indexOf('\n') + 1;
      range.setStart(el.firstChild, at);
      range.setEnd(el.firstChild, at + 1);
      const box = range.getBoundingClientRect();
      return box.width > 0 && box.top > 0 ? { x: box.left + 1, y: box.top + box.height / 2 } : null;
    });
    return point !== null;
  }, 'the section laid out');
  await page.mouse.click(point.x, point.y);
  const box = dialog.locator('textarea');
  await eventually(async () => (await later.count()) === 0 && (await box.evaluate((el) => el === document.activeElement)), 'the section in the text box');
  await page.keyboard.type('>');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  const saved = (await localNotes(page)).long.content;
  assert.equal(saved.length, long.length + 1);
  const at = saved.indexOf('>');
  assert.equal(saved.slice(0, at) + saved.slice(at + 1), long);
  assert.ok(at > 50_000 && saved[at - 1] === '\n', `typed at the start of the second line of the second section, at ${at}`);
});
