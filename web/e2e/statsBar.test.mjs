// The home statistics strip in Chromium: the real session and community providers against the
// stand-in, the local figures from the fake bridge.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const HARNESS = '/e2e/stats-harness.html';

// The pills as "value label" texts, the separators, the icons; null while the strip shows nothing.
const strip = (page) =>
  page.evaluate(() => {
    const bar = document.querySelector('[data-stats-bar]');
    if (!bar) return null;
    return {
      pills: [...bar.querySelectorAll('[data-stat-chip]')].map((chip) =>
        [...chip.querySelectorAll(':scope > span')].map((part) => part.textContent).join(' '),
      ),
      separators: [...bar.children].filter((child) => child.textContent === '|').length,
      icons: [...bar.querySelectorAll('svg')].map((svg) => [...svg.classList].find((name) => name !== 'lucide' && name.startsWith('lucide-'))),
    };
  });
const pills = async (page) => (await strip(page))?.pills ?? null;
const placeholders = (page) => page.locator('[data-stats-placeholder] > span').count();
const statsCalls = async (page) => (await calls(page)).filter((c) => c.cmd === 'db_get_dashboard_stats').map((c) => c.args.userId);
const harness = (page, script) => page.evaluate(script);
const showing = (page, expected, what = `the figures ${JSON.stringify(expected)}`) =>
  eventually(async () => JSON.stringify(await pills(page)) === JSON.stringify(expected), what);
const stats = (days_active, total_words, avg_wpm) => ({ value: { days_active, total_words, avg_wpm } });

// Records every set of figures the strip shows from now on.
const watch = (page) =>
  page.evaluate(() => {
    window.__seen = [];
    const note = () => {
      const bar = document.querySelector('[data-stats-bar]');
      const text = bar ? [...bar.querySelectorAll('[data-stat-chip]')].map((chip) => chip.textContent).join(' / ') : null;
      if (window.__seen.at(-1) !== text) window.__seen.push(text);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const seen = (page) => page.evaluate(() => window.__seen);

async function member(standin, account, totalWords) {
  const call = async (method, path, body) => {
    const response = await fetch(`${standin.url}${path}`, {
      method,
      headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    assert.equal(response.status, 200, `${method} ${path}`);
  };
  await call('POST', '/api/community/join', { username: 'ada_w' });
  await call('POST', '/api/community/sync-stats', { total_words: totalWords, avg_wpm: 1 });
}

test('a user without dictations sees zeros; the saved time opens the statistics page', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin);
  const page = await open(HARNESS, { bridge });
  await showing(page, ['0 days', '0 words', '0 WPM', '0s saved']);
  assert.deepEqual(await strip(page), {
    pills: ['0 days', '0 words', '0 WPM', '0s saved'],
    separators: 3,
    icons: ['lucide-calendar', 'lucide-text-align-start', 'lucide-zap', 'lucide-clock'],
  });
  assert.deepEqual(await statsCalls(page), [account.user.id]);
  await page.getByRole('button', { name: 'View statistics' }).click();
  await eventually(async () => (await page.getByTestId('path').textContent()) === '/statistics', 'the statistics route');
});

test('the word count is raised to the community profile\'s; days and speed stay local', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin, { responses: { db_get_dashboard_stats: stats(12, 10_000, 87) } });
  await member(standin, account, 12_000);
  const page = await open(HARNESS, { bridge });
  await showing(page, ['12 days', '12,000 words', '87 WPM', '4h saved']);
  // Without the profile the local count shows.
  const other = await signedIn(standin, { email: 'eli@example.com', responses: { db_get_dashboard_stats: stats(2, 1_000_000, 40) } });
  const second = await open(HARNESS, { bridge: other.bridge });
  await showing(second, ['2 days', '1.0M words', '40 WPM', '333h 20m saved']);
});

test('a new refresh key, a new profile word count and a new user reload the figures, without placeholders', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin, { responses: { db_get_dashboard_stats: stats(1, 5_000, 60) } });
  await member(standin, account, 9_000);
  const page = await open(HARNESS, { bridge });
  await showing(page, ['1 day', '9,000 words', '60 WPM', '3h saved']);
  const loads = (await statsCalls(page)).length;

  await page.evaluate(() => window.__fakeBridge.script('db_get_dashboard_stats', { value: { days_active: 2, total_words: 5_050, avg_wpm: 61 }, delayMs: 600 }));
  await watch(page);
  await harness(page, () => window.__statsHarness.bump());
  await showing(page, ['2 days', '9,000 words', '61 WPM', '3h saved']);
  assert.equal((await statsCalls(page)).length, loads + 1);
  assert.equal(await placeholders(page), 0);
  assert.ok(!(await seen(page)).includes(null), `the strip never emptied: ${JSON.stringify(await seen(page))}`);

  // The sync sends the local 5,050 words; the profile's count drops to them and the strip reloads.
  const result = await harness(page, () => window.__statsHarness.syncStats());
  assert.equal(result.success, true);
  await showing(page, ['2 days', '5,050 words', '61 WPM', '1h 41m saved']);
  assert.equal((await statsCalls(page)).length, loads + 3, 'one read for the sync, one for the strip');

  await harness(page, () => window.__statsHarness.logout());
  const eli = await standin.account({ email: 'eli@example.com' });
  await harness(page, () => window.__statsHarness.login('eli@example.com', 'Passw0rd!'));
  await eventually(async () => (await statsCalls(page)).at(-1) === eli.user.id, 'a read for the new user');
});

test('an answer that a newer load overtook is dropped', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, {
    responses: { db_get_dashboard_stats: [{ ...stats(7, 700, 70), delayMs: 800 }, { ...stats(8, 800, 80), delayMs: 2500 }] },
  });
  const page = await open(HARNESS, { bridge });
  await eventually(async () => (await statsCalls(page)).length === 1, 'the first read');
  await watch(page);
  await harness(page, () => window.__statsHarness.bump());
  // The first answer comes back while the second read is still out, and is never shown.
  await showing(page, ['8 days', '800 words', '80 WPM', '16m saved']);
  assert.deepEqual((await seen(page)).filter(Boolean), ['8days / 800words / 80WPM / 16msaved']);
});

test('a failed first load shows nothing until a later load succeeds; a failed reload keeps the figures', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, {
    responses: {
      db_get_dashboard_stats: [{ error: 'database is locked', delayMs: 1500 }, stats(3, 75, 20), { error: 'database is locked' }],
    },
  });
  const page = await open(HARNESS, { bridge });
  await eventually(async () => (await placeholders(page)) === 3, 'three placeholders');
  await eventually(async () => (await placeholders(page)) === 0, 'the placeholders gone');
  assert.equal(await strip(page), null);
  assert.ok(page.consoleLines.some((line) => line.startsWith('error: [StatsBar] Failed to load stats: database is locked')), page.consoleLines.join('\n'));

  await harness(page, () => window.__statsHarness.bump());
  await showing(page, ['3 days', '75 words', '20 WPM', '1m 30s saved']);
  await harness(page, () => window.__statsHarness.bump());
  await eventually(async () => page.consoleLines.filter((line) => line.includes('[StatsBar] Failed to load stats:')).length === 2, 'the second failure');
  assert.deepEqual(await pills(page), ['3 days', '75 words', '20 WPM', '1m 30s saved']);
});

test('after sign-out the strip shows nothing', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { responses: { db_get_dashboard_stats: stats(4, 49, 30) } });
  const page = await open(HARNESS, { bridge });
  await showing(page, ['4 days', '49 words', '30 WPM', '59s saved']);
  await harness(page, () => window.__statsHarness.logout());
  await eventually(async () => (await strip(page)) === null && (await placeholders(page)) === 0, 'an empty strip');
  assert.equal(await harness(page, () => window.__statsHarness.status), 'unauthenticated');
});
