// The statistics page against the stand-in's stored transcriptions and team figures, on a fixed
// clock (Wednesday 11 March 2026, 14:30 in Berlin): the presets, the custom range dialog, the team
// scopes and the ranking, and a failure.
import assert from 'node:assert/strict';
import { eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const NOW = new Date('2026-03-11T13:30:00Z');
const ZONE = 'Europe/Berlin';
const words = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

// Stores records for an account as its desktop would have synced them: [local time, words, seconds].
async function store(standin, account, records) {
  const transcriptions = records.map(([at, n, duration], i) => ({
    id: `${account.user.id}-${i}`,
    raw_text: 'raw',
    formatted_text: words(n),
    timestamp: new Date(`${at}+01:00`).toISOString(),
    duration_seconds: duration,
    source: 'desktop',
  }));
  const response = await fetch(`${standin.url}/api/transcriptions/sync`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ transcriptions }),
  });
  assert.equal(response.status, 200);
}

// The user's own history: 200 words in three dictations this month, 120 of them today.
const OWN = [
  ['2026-03-11T09:00:00', 120, 60],
  ['2026-03-10T10:00:00', 30, 0],
  ['2026-03-02T10:00:00', 50, 30],
  ['2026-02-20T10:00:00', 200, 100],
];

async function openPage(open, bridge) {
  const page = await open('/statistics', { bridge, timezoneId: ZONE, beforeLoad: (p) => p.clock.setFixedTime(NOW) });
  await page.locator('[data-page="StatisticsPage"]').waitFor();
  return page;
}

const cards = (page) => page.locator('[data-summary-value]').allTextContents();
const showsCards = (page, expected) =>
  eventually(async () => JSON.stringify(await cards(page)) === JSON.stringify(expected), `the cards ${expected.join(', ')}`);
const rangeButton = (page) => page.locator('[data-range-menu] > button');
const choose = async (page, name) => {
  await rangeButton(page).click();
  await page.getByRole('menuitemradio', { name, exact: true }).click();
};
const chart = (page) =>
  page.evaluate(() => {
    const svg = document.querySelector('svg[role="img"]');
    if (!svg) return null;
    return {
      axis: [...svg.querySelectorAll('[data-grid-line]')].map((g) => g.getAttribute('data-grid-line')),
      days: [...svg.querySelectorAll('[data-day]')].map((g) => g.getAttribute('data-day')),
      labels: [...svg.querySelectorAll('[data-day-label]')].map((t) => t.textContent),
      today: [...svg.querySelectorAll('rect[data-today]')].map((r) => r.closest('[data-day]').getAttribute('data-day')),
      tips: [...svg.querySelectorAll('rect')].filter((r) => Number(r.getAttribute('height')) > 0).map((r) => r.textContent),
    };
  });

test('the presets count the stored records of their range into the cards and the chart', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin);
  await store(standin, account, OWN);
  const page = await openPage(open, bridge);
  assert.equal(await page.getByRole('heading', { name: 'Statistics' }).count(), 1);
  assert.equal(await rangeButton(page).textContent(), 'This month');
  // 170 timed words over 1.5 minutes: 113 a minute; the untimed 30 words count everywhere else.
  await showsCards(page, ['4m', '200', '3', '113']);
  assert.deepEqual(await chart(page), {
    axis: ['0', '1m 15s', '2m 30s', '3m 45s', '5m'],
    days: Array.from({ length: 11 }, (_, i) => `2026-03-${String(i + 1).padStart(2, '0')}`),
    labels: ['Mar 1', 'Mar 3', 'Mar 5', 'Mar 7', 'Mar 9', 'Mar 11'],
    today: ['2026-03-11'],
    tips: ['Mar 2 — 1m', 'Mar 10 — 36s', 'Mar 11 — 2m 24s'],
  });
  // No team: the figures are the user's own and nothing asks for team statistics.
  assert.equal(await page.locator('[data-scope-selector]').count(), 0);

  const cases = [
    ['This week', ['3m', '150', '2', '120'], 3],
    ['Today', ['2m 24s', '120', '1', '120'], 1],
    ['Last 30 days', ['8m', '400', '4', '117'], 30],
    ['Last 7 days', ['3m', '150', '2', '120'], 7],
  ];
  for (const [name, expected, dayCount] of cases) {
    await choose(page, name);
    assert.equal(await rangeButton(page).textContent(), name);
    await showsCards(page, expected);
    assert.equal((await chart(page)).days.length, dayCount, name);
  }
  const lists = await standin.log();
  assert.ok(lists.some((e) => e.kind === 'request' && e.path === '/api/transcriptions'));
  assert.ok(!lists.some((e) => e.kind === 'request' && e.path.endsWith('/stats')));

  // The list closes on Escape and on a press outside; the current preset carries the check.
  await rangeButton(page).click();
  assert.equal(await page.getByRole('menuitemradio', { name: 'Last 7 days', checked: true }).count(), 1);
  await page.keyboard.press('Escape');
  assert.equal(await page.getByRole('menu').count(), 0);
  await rangeButton(page).click();
  await page.getByRole('heading', { name: 'Statistics' }).click();
  assert.equal(await page.getByRole('menu').count(), 0);
});

test('the custom range dialog: picking days, Apply only with both ends, Escape and the backdrop cancel', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin);
  await store(standin, account, OWN);
  const page = await openPage(open, bridge);
  await showsCards(page, ['4m', '200', '3', '113']);
  const dialog = page.getByRole('dialog');
  const summary = dialog.locator('[data-picker-summary]');
  const apply = dialog.getByRole('button', { name: 'Apply' });
  const day = (d) => dialog.locator(`[data-calendar-month="March 2026"] [data-day="2026-3-${d}"]`);
  const inRange = () => dialog.locator('[data-calendar-month="March 2026"] [data-in-range]:not([data-outside])').allTextContents();

  await choose(page, 'Custom range...');
  assert.deepEqual(await dialog.locator('[data-calendar-month]').evaluateAll((m) => m.map((e) => e.dataset.calendarMonth)), ['March 2026', 'April 2026']);
  assert.equal(await summary.textContent(), 'Mar 1, 2026 – Mar 11, 2026');
  assert.equal(await apply.isEnabled(), true);

  await day(4).click();
  assert.equal(await summary.textContent(), 'Select end date');
  assert.equal(await apply.isDisabled(), true);
  await day(6).hover();
  assert.deepEqual(await inRange(), ['4', '5', '6']);
  await day(2).click(); // before the start: the new start
  assert.equal(await summary.textContent(), 'Select end date');
  await day(10).click();
  assert.equal(await summary.textContent(), 'Mar 2, 2026 – Mar 10, 2026');
  assert.deepEqual(await inRange(), ['2', '3', '4', '5', '6', '7', '8', '9', '10']);
  await apply.click();
  assert.equal(await dialog.count(), 0);
  assert.equal(await rangeButton(page).textContent(), 'Mar 2 – Mar 10');
  await showsCards(page, ['1m 36s', '80', '2', '100']);

  // Escape, the backdrop and Cancel change nothing; the dialog starts again from the current range.
  for (const dismiss of [
    () => page.keyboard.press('Escape'),
    () => page.mouse.click(5, 5),
    () => dialog.getByRole('button', { name: 'Cancel' }).click(),
    () => dialog.getByRole('button', { name: 'Close' }).click(),
  ]) {
    await choose(page, 'Custom range...');
    assert.equal(await summary.textContent(), 'Mar 2, 2026 – Mar 10, 2026');
    await day(11).click();
    await dismiss();
    assert.equal(await dialog.count(), 0);
    assert.equal(await rangeButton(page).textContent(), 'Mar 2 – Mar 10');
  }

  // A faint day of the neighbouring month, a month back, and one day as the whole range.
  await choose(page, 'Custom range...');
  await dialog.getByRole('button', { name: 'Previous month' }).click();
  assert.deepEqual(await dialog.locator('[data-calendar-month]').evaluateAll((m) => m.map((e) => e.dataset.calendarMonth)), ['February 2026', 'March 2026']);
  const faint = dialog.locator('[data-calendar-month="February 2026"] [data-day="2026-3-1"]');
  assert.equal(await faint.getAttribute('data-outside'), 'true');
  await dialog.locator('[data-calendar-month="February 2026"] [data-day="2026-2-20"]').click();
  await faint.click();
  await apply.click();
  assert.equal(await rangeButton(page).textContent(), 'Feb 20 – Mar 1');
  await showsCards(page, ['4m', '200', '1', '120']);
  await choose(page, 'Custom range...');
  await day(11).click();
  await day(11).click();
  await apply.click();
  assert.equal(await rangeButton(page).textContent(), 'Mar 11 – Mar 11');
  await showsCards(page, ['2m 24s', '120', '1', '120']);
});

test('a team: the range\'s team figures, the scope selector, a member chosen by its row, names as text, a failure', async ({ open, standin }) => {
  const { bridge, account } = await signedIn(standin, { email: 'dana@example.com' });
  const kim = await standin.account({ email: 'kim@example.com' });
  await standin.account({ email: 'lee@example.com' });
  await store(standin, account, OWN);
  await store(standin, kim, [['2026-03-11T08:00:00', 300, 90], ['2026-02-11T08:00:00', 999, 90]]);
  await standin.teams({
    teams: [{
      id: 'crew', name: 'Crew', created_at: '2026-01-01T00:00:00Z', statsFromRecords: true,
      members: [
        { email: 'dana@example.com', role: 'owner', name: 'Dana' },
        { email: 'kim@example.com', role: 'member', name: '<b>Kim</b>' },
        { email: 'lee@example.com', role: 'member' },
      ],
    }],
  });
  const page = await openPage(open, bridge);
  const selector = page.locator('[data-scope-selector] > button');
  const rows = page.locator('[data-contributor]');
  await showsCards(page, ['10m', '500', '4', '113']);
  // Every request for them names the range (the development build mounts the page twice).
  const statsQueries = async () => [
    ...new Set((await standin.log()).filter((e) => e.kind === 'request' && e.method === 'GET' && e.path === '/api/teams/crew/stats').map((e) => e.query)),
  ];
  assert.deepEqual(await statsQueries(), [
    `start_date=${encodeURIComponent('2026-02-28T23:00:00.000Z')}&end_date=${encodeURIComponent('2026-03-11T22:59:59.999Z')}`,
  ]);
  assert.equal(await selector.textContent(), 'Whole team');
  assert.deepEqual(await page.locator('[data-top-contributors] h2').allTextContents(), ['Top contributors']);
  assert.deepEqual(await rows.allInnerTexts().then((t) => t.map((s) => s.replace(/\s+/g, ' '))), [
    '1. <b>Kim</b> 300 words 6m',
    '2. You — Dana 200 words 4m',
  ]);
  assert.equal(await page.locator('b').count(), 0, 'a service name is text, never markup');

  // The list: the whole team, the user, then the others by name (the nameless first); Escape keeps it.
  await selector.click();
  assert.deepEqual(await page.getByRole('menuitemradio').allTextContents(), ['Whole team', 'You — Dana', 'lee@example.com', '<b>Kim</b>']);
  await page.keyboard.press('Escape');
  assert.equal(await page.getByRole('menu').count(), 1);
  await page.getByRole('heading', { name: 'Statistics' }).click();
  assert.equal(await page.getByRole('menu').count(), 0);

  // Kim's row: Kim's figures, no own speed, the ranking gone.
  await rows.filter({ hasText: 'Kim' }).click();
  assert.equal(await selector.textContent(), '<b>Kim</b>');
  await showsCards(page, ['6m', '300', '1', '—']);
  assert.equal(await page.locator('[data-top-contributors]').count(), 0);
  await selector.click();
  await page.getByRole('menuitemradio', { name: 'You — Dana' }).click();
  await showsCards(page, ['4m', '200', '3', '113']);

  // A failed request: its text in the error box, zero cards, the empty chart, no ranking; the
  // next change tries again.
  await standin.setScenario({ 'GET /api/teams/:teamId/stats': { attempts: [{ status: 500, body: { detail: '<i>Stats down</i>' } }] } });
  await selector.click();
  await page.getByRole('menuitemradio', { name: 'Whole team' }).click();
  await page.getByRole('alert').filter({ hasText: 'API Error 500: <i>Stats down</i>' }).waitFor();
  await showsCards(page, ['0s', '0', '0', '—']);
  assert.equal(await page.locator('[data-chart-empty]').textContent(), 'No data for this range yet.');
  assert.equal(await page.locator('[data-top-contributors]').count(), 0);
  assert.equal(await page.locator('i').count(), 0);
  await choose(page, 'Today');
  await showsCards(page, ['8m 24s', '420', '2', '120']);
  assert.equal(await page.getByRole('alert').count(), 0);
});
