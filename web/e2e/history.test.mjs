// The history panel in Chromium: the real session against the stand-in, the records in the fake
// bridge's database, the home page's actions recorded by the harness.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const HARNESS = '/e2e/history-harness.html';
const MINUTE = 60_000;

const row = (userId, id, fields = {}) => ({
  id,
  user_id: userId,
  raw_text: `raw ${id}`,
  formatted_text: `Text of ${id}.`,
  timestamp: new Date(Date.now() - MINUTE).toISOString(),
  duration_seconds: 3,
  app_context: JSON.stringify({ app_name: 'firefox' }),
  audio_file_path: `local://${id}`,
  ...fields,
});
const rows = (list) => Object.fromEntries(list.map((r) => [r.id, r]));
// `count` records, newest first as r000, r001, ...
const many = (userId, count) =>
  Array.from({ length: count }, (_, i) => {
    const id = `r${String(i).padStart(3, '0')}`;
    return row(userId, id, { timestamp: new Date(Date.now() - (i + 1) * MINUTE).toISOString() });
  });

async function openHistory(open, standin, { records = () => [], responses = {}, beforeLoad } = {}) {
  const session = await signedIn(standin, { responses });
  const userId = session.account.user.id;
  session.bridge.database = { transcriptions: rows(records(userId)) };
  const page = await open(HARNESS, { bridge: session.bridge, beforeLoad });
  return { page, userId, account: session.account };
}

const shownIds = (page) => page.locator('[data-transcription-id]').evaluateAll((items) => items.map((item) => item.dataset.transcriptionId));
const pageCalls = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const scrollToEnd = (page) => page.locator('[data-history-body]').evaluate((body) => (body.scrollTop = body.scrollHeight));
const entry = (page, id) => page.locator(`[data-transcription-id="${id}"]`);
const action = async (page, id, name) => {
  await entry(page, id).hover();
  await entry(page, id).getByRole('button', { name, exact: true }).click();
};
const actions = (page) => page.evaluate(() => window.__historyHarness.actions);
const search = (page) => page.getByRole('textbox', { name: 'Search transcriptions or apps...' });
const emptyTexts = (page) => page.locator('[data-history-empty] p').allTextContents();
const count = (page, selector) => page.locator(selector).count();

test('pages of 50 load as the list scrolls; a delete moves the next offset back by one', async ({ open, standin }) => {
  const { page, userId } = await openHistory(open, standin, { records: (user) => many(user, 120) });
  await eventually(async () => (await shownIds(page)).length === 50, 'the first page');
  // The first page fills the panel: nothing more loads until the list scrolls.
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal((await pageCalls(page, 'db_get_transcriptions')).length, 1);
  assert.equal(await count(page, '[data-history-marker]'), 1);
  assert.equal(await count(page, '[data-history-end]'), 0);

  await action(page, 'r000', 'Delete');
  await entry(page, 'r000').getByRole('button', { name: 'Yes' }).click();
  await eventually(async () => !(await shownIds(page)).includes('r000'), 'the deleted entry leaving');
  assert.equal('r000' in (await page.evaluate(() => window.__fakeBridge.database())).transcriptions, false);

  await scrollToEnd(page);
  await eventually(async () => (await shownIds(page)).length === 99, 'the second page');
  await scrollToEnd(page);
  await eventually(async () => (await count(page, '[data-history-end]')) === 1, 'the end of the list');
  assert.equal(await page.locator('[data-history-end]').textContent(), 'End of history');
  assert.equal(await count(page, '[data-history-marker]'), 0);
  const ids = await shownIds(page);
  assert.equal(ids.length, 119);
  assert.equal(new Set(ids).size, 119, 'no record twice, none skipped');
  assert.deepEqual(
    (await pageCalls(page, 'db_get_transcriptions')).map(({ userId: user, limit, offset }) => [user, limit, offset]),
    [
      [userId, 51, 0],
      [userId, 51, 49],
      [userId, 51, 99],
    ],
  );
});

test('search: Escape within the pause runs nothing, an application name finds its records, a refresh clears it', async ({ open, standin }) => {
  const { page, userId } = await openHistory(open, standin, {
    records: (user) => [
      ...many(user, 3),
      row(user, 'zed1', { app_context: JSON.stringify({ app_name: 'zed' }), formatted_text: 'In the editor.' }),
      row(user, 'html', { formatted_text: '<img src=x onerror="window.__owned=1"> & <b>bold</b>' }),
    ],
  });
  await eventually(async () => (await shownIds(page)).length === 5, 'the records');
  // The text and the Escape reach the field in one task of the page, so that no pause passes between
  // them however slow the machine (the pause itself is the field's unit test, on fake timers).
  await search(page).evaluate((field) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'meet');
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  });
  assert.equal(await search(page).inputValue(), '');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(await pageCalls(page, 'db_search_transcriptions'), []);

  await search(page).fill('zed');
  await eventually(async () => JSON.stringify(await shownIds(page)) === '["zed1"]', 'the match');
  assert.deepEqual(await pageCalls(page, 'db_search_transcriptions'), [{ userId, query: 'zed', limit: 50 }]);
  assert.equal(await page.locator('[data-history-end]').textContent(), 'End of history');

  await search(page).fill('nothing like it');
  await eventually(async () => (await count(page, '[data-history-empty]')) === 1, 'the empty search');
  assert.deepEqual(await emptyTexts(page), ['No results found', 'No transcriptions match "nothing like it"']);

  await search(page).fill('bold');
  await eventually(async () => JSON.stringify(await shownIds(page)) === '["html"]', 'the markup record');
  assert.equal(await entry(page, 'html').locator('[data-history-text]').textContent(), '<img src=x onerror="window.__owned=1"> & <b>bold</b>');
  assert.equal(await page.evaluate(() => window.__owned), undefined);

  await page.evaluate(() => window.__historyHarness.bump());
  await eventually(async () => (await shownIds(page)).length === 5, 'all records again');
  assert.equal(await search(page).inputValue(), '');
});

test('a search answered after a newer one changes nothing', async ({ open, standin }) => {
  const { page, userId } = await openHistory(open, standin, {
    records: (user) => many(user, 2),
    responses: {
      db_search_transcriptions: [
        { value: [], delayMs: 1500 },
        { value: [] },
      ],
    },
  });
  await eventually(async () => (await shownIds(page)).length === 2, 'the records');
  const slow = row(userId, 'slow');
  const fast = row(userId, 'fast');
  await page.evaluate(([a, b]) => {
    window.__fakeBridge.script('db_search_transcriptions', [{ value: [a], delayMs: 1500 }, { value: [b] }]);
  }, [slow, fast]);
  await search(page).fill('first');
  await eventually(async () => (await pageCalls(page, 'db_search_transcriptions')).length === 1, 'the slow search');
  await search(page).fill('second');
  await eventually(async () => JSON.stringify(await shownIds(page)) === '["fast"]', 'the newer answer');
  await new Promise((resolve) => setTimeout(resolve, 1800));
  assert.deepEqual(await shownIds(page), ['fast']);
  assert.equal(await count(page, '[data-history-skeleton]'), 0, 'no load is left under way');
});

test('placeholder rows while the first page loads, then the empty state; spaces search as no query', async ({ open, standin }) => {
  const { page } = await openHistory(open, standin, {
    responses: { db_get_transcriptions: [{ value: [], delayMs: 1500 }, { value: [] }] },
  });
  await eventually(async () => (await count(page, '[data-skeleton-row]')) === 8, 'eight placeholder rows');
  await eventually(async () => (await count(page, '[data-history-empty]')) === 1, 'the empty state');
  assert.deepEqual(await emptyTexts(page), ['No transcriptions yet', 'Your dictation history will appear here']);
  assert.equal(await count(page, '[data-history-end]'), 0);

  await search(page).fill('   ');
  await eventually(async () => (await pageCalls(page, 'db_get_transcriptions')).length === 2, 'a page load for the spaces');
  await eventually(async () => (await emptyTexts(page))[0] === 'No results found', 'the no-results texts');
  assert.deepEqual(await emptyTexts(page), ['No results found', 'No transcriptions match "   "']);
  assert.deepEqual(await pageCalls(page, 'db_search_transcriptions'), []);
});

test('date headings on a Monday, newest group first, a clock set ahead under This Week', async ({ open, standin }) => {
  // Noon UTC keeps each day the same calendar day in the browser's time zone.
  const day = (date) => `${date}T12:00:00Z`;
  const { page } = await openHistory(open, standin, {
    beforeLoad: (p) => p.clock.setFixedTime(new Date(day('2026-03-16'))),
    records: (user) => [
      row(user, 'ahead', { timestamp: day('2026-03-20') }),
      row(user, 'monday', { timestamp: day('2026-03-16') }),
      row(user, 'sunday', { timestamp: day('2026-03-15') }),
      row(user, 'saturday', { timestamp: day('2026-03-14') }),
      row(user, 'thursday', { timestamp: day('2026-03-05') }),
      row(user, 'february', { timestamp: day('2026-02-20') }),
    ],
  });
  await eventually(async () => (await shownIds(page)).length === 6, 'the records');
  const headings = await page.locator('[data-history-group]').evaluateAll((groups) =>
    groups.map((group) => [group.querySelector('h3').textContent, [...group.querySelectorAll('[data-transcription-id]')].map((e) => e.dataset.transcriptionId)]),
  );
  assert.deepEqual(headings, [
    ['This Week', ['ahead']],
    ['Today', ['monday']],
    ['Yesterday', ['sunday']],
    ['Last Week', ['saturday']],
    ['This Month', ['thursday']],
    ['February 2026', ['february']],
  ]);
});

test('an edit changes the local row and starts the learn call and the training data; spaces alone call nothing', async ({ open, standin }) => {
  const { page, userId, account } = await openHistory(open, standin, {
    records: (user) => [row(user, 'e1', { raw_text: 'teh cat', formatted_text: 'Teh cat.', language: 'en' })],
  });
  await eventually(async () => (await shownIds(page)).length === 1, 'the record');

  await action(page, 'e1', 'Edit');
  await entry(page, 'e1').locator('textarea').fill('  Teh cat.  ');
  await entry(page, 'e1').getByRole('button', { name: 'Save' }).click();
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await pageCalls(page, 'db_update_transcription_text'), []);

  await action(page, 'e1', 'Edit');
  await entry(page, 'e1').locator('textarea').fill(' The cat. ');
  await entry(page, 'e1').getByRole('button', { name: 'Save' }).click();
  await eventually(async () => (await entry(page, 'e1').locator('[data-history-text]').textContent()) === 'The cat.', 'the edited text');
  assert.deepEqual(await pageCalls(page, 'db_update_transcription_text'), [{ userId, id: 'e1', editedText: 'The cat.' }]);
  assert.equal((await page.evaluate(() => window.__fakeBridge.database())).transcriptions.e1.edited_text, 'The cat.');
  assert.deepEqual(await actions(page), [['learn', 'e1', 'Teh cat.', 'The cat.']]);
  const submissions = await eventually(async () => {
    const list = await standin.training(account.user.id);
    return list.length ? list : null;
  }, 'the training submission');
  assert.deepEqual(
    submissions.map(({ rawText, formattedText, editedText, language, appVersion }) => ({ rawText, formattedText, editedText, language, appVersion })),
    // The program's version, as the native side tells it.
    [{ rawText: 'teh cat', formattedText: 'Teh cat.', editedText: 'The cat.', language: 'en', appVersion: '2.24.3' }],
  );
});

test('chips and actions: copy, download and retry reach the home page; no audio disables both', async ({ open, standin }) => {
  const expiring = new Date(Date.now() + 2 * 86_400_000 + 3_600_000).toISOString();
  const { page } = await openHistory(open, standin, {
    records: (user) => [
      row(user, 'local1', { formatted_text: 'one two three four five', timestamp: new Date(Date.now() - MINUTE).toISOString() }),
      row(user, 'stored', { audio_file_path: 'audio/stored.wav', audio_expires_at: expiring, timestamp: new Date(Date.now() - 2 * MINUTE).toISOString() }),
      row(user, 'none', { audio_file_path: null, timestamp: new Date(Date.now() - 3 * MINUTE).toISOString() }),
    ],
  });
  await eventually(async () => (await shownIds(page)).length === 3, 'the records');
  assert.equal(await entry(page, 'local1').locator('[data-time-saved]').textContent(), '6s saved');
  assert.equal(await entry(page, 'stored').locator('[data-audio-status]').textContent(), 'Expires in 3d');
  assert.equal(await entry(page, 'none').locator('[data-audio-status]').getAttribute('title'), 'No audio available');

  await action(page, 'local1', 'Copy');
  await entry(page, 'local1').getByRole('button', { name: 'Copied!' }).waitFor();
  await action(page, 'stored', 'Download');
  await action(page, 'stored', 'Retry');
  await entry(page, 'none').hover();
  for (const name of ['Download', 'Retry']) {
    assert.equal(await entry(page, 'none').getByRole('button', { name }).isDisabled(), true, name);
  }
  assert.deepEqual(await actions(page), [
    ['copy', 'one two three four five'],
    ['download', 'stored', 'audio/stored.wav'],
    ['retry', 'stored', 'audio/stored.wav'],
  ]);
});

test('a favicon that fails to load gives way to the table icon; without either only the name shows', async ({ open, standin }) => {
  const { page } = await openHistory(open, standin, {
    records: (user) => [
      row(user, 'fav', { app_context: JSON.stringify({ app_name: 'firefox', favicon_path: '/home/u/.local/share/Voxlane/favicon_cache/missing.png' }) }),
      row(user, 'bare', { app_context: JSON.stringify({ app_name: 'notepad' }), timestamp: new Date(Date.now() - 2 * MINUTE).toISOString() }),
    ],
  });
  await eventually(async () => (await shownIds(page)).length === 2, 'the records');
  const icon = entry(page, 'fav').locator('[data-app-badge] img');
  await eventually(async () => (await icon.getAttribute('data-app-icon')) === 'table', 'the fallback');
  assert.equal(await icon.getAttribute('src'), '/assets/firefox.svg');
  assert.equal(await entry(page, 'bare').locator('[data-app-badge] img').count(), 0);
  assert.equal(await entry(page, 'bare').locator('[data-app-badge]').textContent(), 'notepad');
});
