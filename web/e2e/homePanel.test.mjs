// The home page's statistics strip and history panel at "/" in Chromium: the real frame and providers
// against the stand-in, the local database in the fake bridge.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const MINUTE = 60_000;
const row = (userId, id, fields = {}) => ({
  id,
  user_id: userId,
  raw_text: `raw ${id}`,
  formatted_text: 'One',
  timestamp: new Date(Date.now() - MINUTE).toISOString(),
  duration_seconds: 3,
  ...fields,
});

async function openHome(open, standin, { rows = () => [], viewport, language } = {}) {
  const { bridge, account } = await signedIn(standin, { responses: { hotkey_is_registered: { value: false }, hotkey_register: { value: null } } });
  const userId = account.user.id;
  bridge.database = { transcriptions: Object.fromEntries(rows(userId).map((r) => [r.id, r])) };
  const page = await open('/', {
    bridge,
    beforeLoad: async (p) => {
      if (viewport) await p.setViewportSize(viewport);
      if (language) await p.addInitScript((l) => localStorage.setItem('ui_language', l), language);
    },
  });
  await page.locator('[data-page="HomePage"]').waitFor({ state: 'attached', timeout: 15000 });
  return { page, userId };
}

const pills = (page) => page.locator('[data-stats-bar] [data-stat-chip]').allTextContents();
const showing = (page, expected) =>
  eventually(async () => JSON.stringify(await pills(page)) === JSON.stringify(expected), `the figures ${JSON.stringify(expected)}`);

test('one dictation on one day: the strip counts in the singular, in English and German', async ({ open, standin }) => {
  for (const [language, expected] of [
    ['en', ['1day', '1word', '20WPM', '1ssaved']],
    ['de', ['1Tag', '1Wort', '20WPM', '1sgespart']],
  ]) {
    const { page } = await openHome(open, standin, { language, rows: (user) => [row(user, 'a')] });
    await showing(page, expected);
    await page.close();
  }
});

test('at the smallest window the strip wraps inside it; a result that lands renews its figures', async ({ open, standin }) => {
  const { page, userId } = await openHome(open, standin, { viewport: { width: 800, height: 600 }, rows: (user) => [row(user, 'a')] });
  await showing(page, ['1day', '1word', '20WPM', '1ssaved']);
  const saved = await page.getByRole('button', { name: 'View statistics' }).boundingBox();
  assert.ok(saved.x + saved.width <= 800, `the saved time ends at ${saved.x + saved.width}`);

  // A finished dictation stores its row, and the history is told.
  await page.evaluate(
    (transcription) => window.__VOXLANE__.invoke('db_save_transcription', { transcription }),
    row(userId, 'b', { formatted_text: 'Two more words here', timestamp: new Date().toISOString() }),
  );
  await page.evaluate(() => window.__fakeBridge.fire('transcriptions:updated', null));
  await showing(page, ['1day', '5words', '50WPM', '6ssaved']);
});

test('home reads the first page of the history once; a failed row says so once and keeps its retry hint', async ({ open, standin }) => {
  const { page } = await openHome(open, standin, {
    rows: (user) => [row(user, 'f', { raw_text: '', formatted_text: '', status: 'failed', audio_file_path: 'local://f' })],
  });
  const entry = page.locator('[data-transcription-id="f"]');
  await entry.waitFor();
  assert.equal(await entry.locator('[data-failed-warning]').textContent(), 'Transcription failed');
  assert.equal(await entry.locator('[data-history-text]').textContent(), 'Transcription failed — click retry to re-process');
  const reads = (await calls(page)).filter((c) => c.cmd === 'db_get_transcriptions');
  assert.deepEqual(reads.map((c) => [c.args.limit, c.args.offset]), [[51, 0]]);
});

test('with the account service out of reach a kept session shows its local history and says so; the notice goes when the service is back', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin, { responses: { hotkey_is_registered: { value: false }, hotkey_register: { value: null } } });
  const userId = account.user.id;
  // What an earlier run kept with the session.
  bridge.stores['.auth.dat'].user = { id: userId, email: account.user.email };
  bridge.database = { transcriptions: { a: row(userId, 'a', { formatted_text: 'Kept on this computer' }) } };
  const page = await open('/', {
    bridge,
    // The account answers are out of reach (the onboarding status already came through).
    beforeLoad: (p) => p.route(`${standin.url}/auth/**`, (route) => route.abort('connectionrefused')),
  });
  const notice = page.locator('[data-service-unreachable]');
  await notice.waitFor({ timeout: 15000 });
  assert.match(await notice.textContent(), /cannot reach its service.*history on this computer is still here/);
  await page.locator('[data-transcription-id="a"]').getByText('Kept on this computer').waitFor();

  await page.unroute(`${standin.url}/auth/**`);
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await notice.waitFor({ state: 'detached', timeout: 15000 });
  await page.locator('[data-transcription-id="a"]').waitFor();
});
