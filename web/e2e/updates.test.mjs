// The update check of every start (the splash screen, on the page's fake clock where time matters)
// and the update provider (the response-header observer, the tray's event, install and dismiss),
// against the fake bridge and the stand-in.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';

// On the development server: these tests time the application's own splash from the page's first
// frame, and the build's first-frame loader starts the application's code on an animation frame or a
// timer (which a clock paused before the load never runs). The build's hand-over has its own test.
export const development = true;

const argsOf = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const splash = (page) => page.evaluate(() => document.querySelector('[data-splash]')?.dataset.splash ?? 'gone');
const splashIs = (page, phase) => eventually(async () => (await splash(page)) === phase, `the splash ${phase}`);
const release = (version, rid = 7) => ({ value: { rid, version } });
// The page starts on a paused clock; the test moves it with runFor.
const START = new Date('2026-01-05T09:00:00Z').getTime();
const withClock = async (page) => {
  await page.clock.install({ time: START });
  await page.clock.pauseAt(START + 1_000);
};
// The splash has set its timer once the installer-volume question, asked from the same commit's
// effects, has gone out.
const mounted = (page) => eventually(async () => (await argsOf(page, 'check_dmg_mounted')).length === 1, 'the first effects');
// Moves the paused clock on, letting each step's answers settle before the next timers are due.
const advance = async (page, ms) => {
  for (let left = ms; left > 0; left -= Math.min(left, 100)) await page.clock.runFor(Math.min(left, 100));
};

async function openSplash(open, responses, { beforeLoad, seed } = {}) {
  return open('/auth/get-started', {
    bridge: { responses },
    beforeLoad: async (page) => {
      if (seed) await page.addInitScript((values) => Object.entries(values).forEach(([k, v]) => localStorage.setItem(k, v)), seed);
      await beforeLoad?.(page);
    },
  });
}

test('the splash covers the mounted application, checks once, and fades out when nothing is found', async ({ open }) => {
  const page = await openSplash(open, { 'plugin:updater|check': { value: null, delayMs: 2_000 } });
  assert.equal(await splash(page), 'checking');
  assert.ok(await page.getByText('Checking for updates...').count());
  // The application is mounted beneath it meanwhile (the gates have sent the signed-out user on).
  await page.locator('[data-splash-content] h1').waitFor({ state: 'attached' });
  assert.equal(await splash(page), 'checking');
  await splashIs(page, 'gone');
  assert.deepEqual(await argsOf(page, 'plugin:updater|check'), [{ headers: [] }]);
  assert.deepEqual((await argsOf(page, 'check_dmg_mounted')).length, 1);
  assert.ok([null, ''].includes(await page.locator('[data-splash-content]').getAttribute('style')));
});

test('a failed check is logged and lets the application appear: ready, fade-out 300 ms later, done at 800 ms', async ({ open }) => {
  const page = await openSplash(open, { 'plugin:updater|check': { error: 'Could not reach the update feed' } }, {
    beforeLoad: withClock,
  });
  await mounted(page);
  // The check goes out at 200 ms and its answer is due at once.
  await advance(page, 201);
  await splashIs(page, 'ready');
  assert.ok(page.consoleLines.some((line) => line.startsWith('error: [SplashScreen] Update check failed: Could not reach the update feed')));
  await advance(page, 290);
  assert.equal(await splash(page), 'ready');
  await advance(page, 20);
  await splashIs(page, 'fade-out');
  await advance(page, 470);
  assert.equal(await splash(page), 'fade-out');
  await advance(page, 30);
  await splashIs(page, 'gone');
});

test('a check that never answers gives up after 10 s; its late answer is dropped', async ({ open }) => {
  const page = await openSplash(open, { 'plugin:updater|check': { ...release('9.0.0'), delayMs: 60_000 } }, {
    beforeLoad: withClock,
  });
  await mounted(page);
  await advance(page, 200 + 9_900);
  assert.equal(await splash(page), 'checking');
  await mounted(page);
  // The check goes out at 200 ms and its answer is due at once.
  await advance(page, 201);
  await splashIs(page, 'ready');
  assert.ok(page.consoleLines.some((line) => line.includes('[SplashScreen] Update check failed:') && line.includes('10 s')));
  await advance(page, 60_000);
  await splashIs(page, 'gone');
  assert.deepEqual(await argsOf(page, 'plugin:updater|download_and_install'), []);
  assert.deepEqual(await argsOf(page, 'plugin:process|restart'), []);
});

test('a found update downloads with its progress, then the program restarts with the splash still up', async ({ open }) => {
  const page = await openSplash(open, {
    'plugin:updater|check': release('2.25.0'),
    'plugin:updater|download_and_install': { value: null, delayMs: 60_000 },
    'plugin:process|restart': { value: null },
  }, { beforeLoad: withClock, seed: { system_settings: '{"betaUpdates":true}' } });
  await mounted(page);
  await advance(page, 201);
  const [download] = await eventually(() => argsOf(page, 'plugin:updater|download_and_install').then((a) => a.length && a), 'the download');
  assert.equal(download.rid, 7);
  assert.deepEqual(await argsOf(page, 'plugin:updater|check'), [{ headers: [['X-Update-Channel', 'beta']] }]);
  await splashIs(page, 'downloading');
  await page.getByText('Downloading update... 0%').waitFor();
  const fire = (payload) => page.evaluate(([channel, event]) => window.__fakeBridge.fireHere(channel, event), [download.channel, payload]);
  await fire({ event: 'Started', data: { contentLength: 2000 } });
  await fire({ event: 'Progress', data: { chunkLength: 500 } });
  await page.getByText('Downloading update... 25%').waitFor();
  await fire({ event: 'Progress', data: { chunkLength: 1499 } });
  await page.getByText('Downloading update... 100%').waitFor();
  await fire({ event: 'Finished' });
  await advance(page, 60_000);
  await eventually(async () => (await argsOf(page, 'plugin:process|restart')).length === 1, 'the restart');
  assert.equal(await splash(page), 'downloading');
});

test('a download without a length stays at 0 %', async ({ open }) => {
  const page = await openSplash(open, {
    'plugin:updater|check': release('2.25.0'),
    'plugin:updater|download_and_install': { value: null, delayMs: 600_000 },
  });
  const [download] = await eventually(() => argsOf(page, 'plugin:updater|download_and_install').then((a) => a.length && a), 'the download');
  await page.evaluate((channel) => {
    window.__fakeBridge.fireHere(channel, { event: 'Started', data: {} });
    window.__fakeBridge.fireHere(channel, { event: 'Progress', data: { chunkLength: 4096 } });
  }, download.channel);
  await page.getByText('Downloading update... 0%').waitFor();
});

// The provider alone, in the harness page.
const state = async (page) => JSON.parse(await page.getByTestId('update').textContent());
const stateIs = (page, wanted, what) =>
  eventually(async () => {
    const now = await state(page);
    return Object.entries(wanted).every(([key, value]) => JSON.stringify(now[key]) === JSON.stringify(value)) && now;
  }, what);

async function openHarness(open, responses = {}) {
  const page = await open('/e2e/update-harness.html', { bridge: { responses: { 'plugin:app|version': { value: '2.24.9' }, ...responses } } });
  await page.getByTestId('update').waitFor();
  await eventually(() => page.evaluate(() => window.__fakeBridge.listenerCount('check-for-updates') === 1), 'the tray listener');
  return page;
}

test('the response observer announces only a newer X-Latest-App-Version, and nothing after dismiss until a check finds one', async ({ open, standin }) => {
  const page = await openHarness(open, { 'plugin:updater|check': [{ value: null }, release('2.26.0', 4)] });
  const answerWith = async (version) => {
    await standin.setScenario({ latestAppVersion: version });
    assert.equal(await page.evaluate((url) => window.__updateHarness.fetch(url), `${standin.url}/api/notes`), 401);
  };
  await eventually(async () => {
    await answerWith('2.24.9');
    return true;
  }, 'a first answer');
  for (const version of ['2.24.9', '2.24.3', '2.24.9-beta']) await answerWith(version);
  assert.equal((await state(page)).updateAvailable, false);
  await answerWith('2.24.10');
  await stateIs(page, { updateAvailable: true, updateVersion: '2.24.10', handle: null }, 'the announcement');

  await page.getByRole('button', { name: 'dismiss' }).click();
  await stateIs(page, { updateAvailable: false }, 'the dismissal');
  await answerWith('2.25.0');
  assert.deepEqual(await state(page).then((s) => [s.updateAvailable, s.updateVersion]), [false, '2.24.10']);

  // The tray's item: a check that finds nothing changes nothing ...
  await page.evaluate(() => window.__fakeBridge.fire('check-for-updates'));
  await eventually(async () => (await argsOf(page, 'plugin:updater|check')).length === 1, 'the first check');
  await stateIs(page, { isChecking: false, updateAvailable: false }, 'nothing found');
  // ... one that finds an update announces it and lets the observer speak again.
  await page.evaluate(() => window.__fakeBridge.fire('check-for-updates'));
  await stateIs(page, { updateAvailable: true, updateVersion: '2.26.0', handle: '2.26.0' }, 'the found update');
  await answerWith('2.27.0');
  await stateIs(page, { updateVersion: '2.27.0', handle: '2.26.0' }, 'the header after the check');
});

test('install from a header alone checks first, then downloads to 100 % and restarts; a failed check gives up quietly', async ({ open, standin }) => {
  const page = await openHarness(open, {
    'plugin:updater|check': [{ error: 'feed down' }, release('2.25.0', 9)],
    'plugin:updater|download_and_install': { value: null, delayMs: 1_000 },
    'plugin:process|restart': { value: null },
  });
  await standin.setScenario({ latestAppVersion: '2.25.0' });
  await eventually(async () => {
    await page.evaluate((url) => window.__updateHarness.fetch(url), `${standin.url}/api/notes`);
    return (await state(page)).updateAvailable;
  }, 'the announcement');

  await page.getByRole('button', { name: 'install' }).click();
  await eventually(() => page.consoleLines.some((line) => line.startsWith('error: [UpdateContext] Check before install failed: feed down')), 'the failure log');
  await stateIs(page, { isDownloading: false, updateAvailable: true }, 'ready for another try');
  assert.deepEqual(await argsOf(page, 'plugin:updater|download_and_install'), []);

  await page.getByRole('button', { name: 'install' }).click();
  const [download] = await eventually(() => argsOf(page, 'plugin:updater|download_and_install').then((a) => a.length && a), 'the download');
  assert.equal(download.rid, 9);
  await page.evaluate((channel) => {
    window.__fakeBridge.fireHere(channel, { event: 'Started', data: {} });
    window.__fakeBridge.fireHere(channel, { event: 'Finished' });
  }, download.channel);
  await stateIs(page, { isDownloading: true, downloadProgress: 100 }, 'the finished download');
  await eventually(async () => (await argsOf(page, 'plugin:process|restart')).length === 1, 'the restart');
});
