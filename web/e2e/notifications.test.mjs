// The notifications: the bell's badge and sound, the dropdown's pages and marks, and the preferences
// page, against the stand-in's "/api/notifications" and the fake bridge.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const EMAIL = 'notified@example.com';
const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 15000 });
const badge = (page) => page.getByTestId('notification-badge');
const badgeIs = (page, text) =>
  eventually(async () => ((await badge(page).count()) ? await badge(page).textContent() : null) === text, `the badge ${text}`);
const rows = (page) => page.locator('[data-notification-id]');
const requests = async (standin, method, prefix) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.method === method && e.path.startsWith(prefix));

async function openApp(open, standin, { path = '/', seed, sound, scenario } = {}) {
  const { bridge } = await signedIn(standin, { email: EMAIL });
  if (seed) await standin.notifications({ email: EMAIL, ...seed });
  if (scenario) await standin.setScenario(scenario);
  const page = await open(path, {
    bridge,
    beforeLoad: async (p) => {
      if (sound !== undefined) await p.addInitScript((v) => localStorage.setItem('voxlane:notification-sound', v), sound);
    },
  });
  return { page };
}

// The notification sound goes to the program's own player through the bridge.
const soundsPlayed = async (page) =>
  (await calls(page)).filter((c) => c.cmd === 'audio_feedback_play' && c.args?.sound === 'notification').length;

for (const { name, sound, plays } of [
  { name: 'the key missing', sound: undefined, plays: true },
  { name: '"true"', sound: 'true', plays: true },
  { name: '"false"', sound: 'false', plays: false },
]) {
  test(`signing in with 3 unread shows the badge; the sound with ${name} ${plays ? 'plays' : 'stays silent'}`, async ({ open, standin }) => {
    const { page } = await openApp(open, standin, { seed: { count: 3 }, sound });
    await shown(page, 'HomePage');
    await badgeIs(page, '3');
    const polls = await requests(standin, 'GET', '/api/notifications/unread-count');
    assert.equal(polls.length >= 1, true);
    if (plays) await eventually(async () => (await soundsPlayed(page)) === 1, 'the notification sound');
    else {
      // Settled: a later poll of the page's own state, then still no sound asked for.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      assert.equal(await soundsPlayed(page), 0);
    }
  });
}

test('the badge shows "99+" above 99, and a signed-out window shows none', async ({ open, standin }) => {
  const { page } = await openApp(open, standin, { seed: { count: 100, read: false } });
  await badgeIs(page, '99+');
  const signedOut = await open('/auth/get-started');
  await signedOut.getByRole('button').first().waitFor();
  assert.equal(await badge(signedOut).count(), 0);
});

test('the dropdown pages by 20 up to the total, shows titles as text, and "Load more" goes once the list is whole', async ({ open, standin }) => {
  const { page } = await openApp(open, standin, {
    seed: { notifications: [{ id: 'n-0', title: '<img src=x onerror="window.__hit=1">', body: '<b>bold</b>' }, ...Array.from({ length: 44 }, () => ({}))] },
  });
  await badgeIs(page, '45');
  await page.getByRole('button', { name: 'Notifications' }).click();
  await eventually(async () => (await rows(page).count()) === 20, '20 rows');
  assert.equal(await rows(page).first().locator('span.block').first().textContent(), '<img src=x onerror="window.__hit=1">');
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  const more = page.getByRole('button', { name: 'Load more' });
  await more.click();
  await eventually(async () => (await rows(page).count()) === 40, '40 rows');
  await more.click();
  await eventually(async () => (await rows(page).count()) === 45, '45 rows');
  assert.equal(await more.count(), 0);
  const pages = (await requests(standin, 'GET', '/api/notifications')).filter((e) => e.path === '/api/notifications');
  assert.deepEqual(pages.map((e) => e.query), ['limit=20&offset=0', 'limit=20&offset=20', 'limit=20&offset=40']);
  assert.equal(await rows(page).first().locator('span.block').last().textContent(), 'Just now');

  // A mouse-down on the bell is not outside: the bell's own click closes it.
  await page.getByRole('button', { name: 'Notifications' }).click();
  assert.equal(await page.getByTestId('notifications-dropdown').count(), 0);
  await page.getByRole('button', { name: 'Notifications' }).click();
  await page.getByTestId('notifications-dropdown').waitFor();
  await page.mouse.click(300, 400);
  assert.equal(await page.getByTestId('notifications-dropdown').count(), 0);
});

test('an unread row lowers the badge before the mark is answered; a read row does nothing', async ({ open, standin }) => {
  const { page } = await openApp(open, standin, {
    seed: { notifications: [{ id: 'a/b c' }, { id: 'n-2' }, { id: 'n-3', read: true }] },
    scenario: { 'POST /api/notifications/:id/read': { default: { delayMs: 2000 } } },
  });
  await badgeIs(page, '2');
  await page.getByRole('button', { name: 'Notifications' }).click();
  await eventually(async () => (await rows(page).count()) === 3, 'the rows');
  await page.locator('[data-notification-id="a/b c"]').click();
  await badgeIs(page, '1');
  const marks = await eventually(async () => {
    const sent = await requests(standin, 'POST', '/api/notifications/');
    return sent.length > 0 && sent;
  }, 'the mark');
  assert.deepEqual(marks.map((e) => e.path), ['/api/notifications/a%2Fb%20c/read']);
  // Still unread on the service: its answer has not come.
  assert.equal((await standin.notificationsOf(EMAIL)).notifications[0].read, false);
  assert.equal(await page.locator('[data-notification-id="a/b c"]').getAttribute('data-read'), 'true');
  await page.locator('[data-notification-id="n-3"]').click();
  await eventually(async () => (await standin.notificationsOf(EMAIL)).notifications[0].read, 'the stored mark');
  assert.equal((await requests(standin, 'POST', '/api/notifications/')).length, 1);
  await badgeIs(page, '1');
});

test('a refused mark shows the service state again; "Mark all as read" empties the badge', async ({ open, standin }) => {
  const { page } = await openApp(open, standin, {
    seed: { count: 3 },
    scenario: { 'POST /api/notifications/:id/read': { default: { status: 500, body: 'oops' } } },
  });
  await badgeIs(page, '3');
  await page.getByRole('button', { name: 'Notifications' }).click();
  await eventually(async () => (await rows(page).count()) === 3, 'the rows');
  await rows(page).first().click();
  // The first page again, with the service's own count.
  await eventually(async () => (await requests(standin, 'GET', '/api/notifications')).filter((e) => e.path === '/api/notifications').length === 2, 'the reload');
  await badgeIs(page, '3');
  await page.getByRole('button', { name: 'Mark all as read' }).click();
  await eventually(async () => (await badge(page).count()) === 0, 'no badge');
  await eventually(async () => (await standin.notificationsOf(EMAIL)).notifications.every((n) => n.read), 'all read on the service');
});

test('the preferences page: defaults for unlisted types, one PUT per switch with the changed channel only', async ({ open, standin }) => {
  const { page } = await openApp(open, standin, {
    path: '/settings/notifications',
    seed: { count: 0, preferences: [{ type: 'word_milestone', email: false, in_app: true }] },
  });
  await shown(page, 'NotificationSettingsPage');
  const email = (label) => page.getByRole('switch', { name: `Email - ${label}`, exact: true });
  await email('Tips & tutorials').waitFor();
  assert.equal(await email('Word count milestones').getAttribute('aria-checked'), 'false');
  assert.equal(await email('Tips & tutorials').getAttribute('aria-checked'), 'true');
  assert.equal(await page.getByRole('switch', { name: 'In-App - Tips & tutorials' }).count(), 0);
  // Not a community member: no community section and no community offers; the team section shows.
  assert.equal(await page.getByText('Position changes').count(), 0);
  assert.equal(await page.getByText('Community offers').count(), 0);
  await page.getByRole('heading', { name: 'Team' }).waitFor();

  await email('Tips & tutorials').click();
  await page.getByRole('switch', { name: 'In-App - New members' }).click();
  await eventually(async () => (await requests(standin, 'PUT', '/api/notifications/preferences')).length === 2, 'two PUTs');
  const bodies = (await requests(standin, 'PUT', '/api/notifications/preferences')).map((e) => JSON.parse(e.body));
  assert.deepEqual(bodies, [
    { preferences: [{ type: 'email_tips', email: false }] },
    { preferences: [{ type: 'team_join', in_app: false }] },
  ]);
  assert.equal(await email('Tips & tutorials').getAttribute('aria-checked'), 'false');

  // The sound switch is the provider's, stored at once.
  await page.getByRole('switch', { name: 'Notification sound' }).click();
  assert.equal(await page.evaluate(() => localStorage.getItem('voxlane:notification-sound')), 'false');
});

test('a refused preference change reloads the service\'s preferences', async ({ open, standin }) => {
  const { page } = await openApp(open, standin, {
    path: '/settings/notifications',
    seed: { count: 0 },
    scenario: { 'PUT /api/notifications/preferences': { default: { status: 503, body: { detail: 'busy' } } } },
  });
  await shown(page, 'NotificationSettingsPage');
  const tips = page.getByRole('switch', { name: 'Email - Tips & tutorials' });
  await tips.waitFor();
  const reads = async () => (await requests(standin, 'GET', '/api/notifications/preferences')).length;
  const before = await reads();
  await tips.click();
  await eventually(async () => (await reads()) === before + 1, 'the reload');
  await eventually(async () => (await tips.getAttribute('aria-checked')) === 'true', 'the service state');
});
