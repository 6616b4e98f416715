// The home page's statistics strip and the statistics page on the real program, from one known set of
// dictations in the real database and on the stand-in service, before and after one is deleted and
// another edited: both pages give the same words, speed and time saved, the page says what it counts,
// and its chart's axis reads five different, correct values.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-statistics-'));
const words = (n) => Array.from({ length: n }, (_, i) => `word${i}`).join(' ');
// [id, words, seconds]: 28 words, 24 of them timed over 15 seconds (96 a minute), 34 s of typing saved.
const ROWS = [
  ['stat-a', 10, 5],
  ['stat-b', 6, 4],
  ['stat-c', 4, 0],
  ['stat-d', 8, 6],
];
let s;
let standin;
let account;

const waitFor = (condition, what, timeout = 30000) =>
  s.browser.waitUntil(condition, { timeout, interval: 100, timeoutMsg: `timed out waiting for ${what}` });
// The strip's text without its blanks, e.g. "1day|28words|96WPM|34ssaved".
const stripText = () => s.execute(() => document.querySelector('[data-stats-bar]')?.textContent.replace(/\s+/g, '') ?? null);
const cards = () => s.execute(() => [...document.querySelectorAll('[data-summary-value]')].map((el) => el.textContent));
const axis = () => s.execute(() => [...document.querySelectorAll('svg[role="img"] [data-grid-line]')].map((g) => g.getAttribute('data-grid-line')));

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'figures@example.com', onboarded: true });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
  await signInAndReload(s, account, { page: 'HomePage' });
}

export async function after() {
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

async function bothPages(what) {
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitFor(async () => /^1days?\|28words\|96WPM\|34ssaved$/.test((await stripText()) ?? ''), `the home strip ${what}`);
  await s.navigate('app://localhost/statistics', { page: 'StatisticsPage' });
  await waitFor(async () => JSON.stringify(await cards()) === JSON.stringify(['34s', '28', '4', '96']), `the statistics cards ${what}`);
  const source = await s.execute(() => document.querySelector('[data-statistics-source]')?.textContent ?? '');
  assert(/the service/.test(source) && /home page/.test(source), `the page says what it counts ${what}: "${source}"`);
  const labels = await axis();
  assertEqual(labels, ['0', '15s', '30s', '45s', '1m'], `the chart's axis ${what}`);
}

test('home and /statistics give one set of figures for the same dictations, also after a deletion and an edit', async () => {
  const when = new Date().toISOString();
  for (const [id, n, seconds] of ROWS)
    await s.call('db_save_transcription', { transcription: {
      id, user_id: account.user.id, raw_text: words(n), formatted_text: words(n), timestamp: when, duration_seconds: seconds } });
  // The home page's start sync gives the service its copies.
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitFor(async () => (await standin.data(account.user.id)).transcriptions.length === ROWS.length, 'the service holding the rows');
  await bothPages('at first');

  assert(await s.call('db_delete_transcription', { userId: account.user.id, id: 'stat-d' }), 'the deletion');
  assert(await s.call('db_update_transcription_text', { userId: account.user.id, id: 'stat-b', editedText: 'two words' }), 'the edit');
  await bothPages('after a deletion and an edit');
});
