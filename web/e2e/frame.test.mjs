// The main window's frame: routes, theme, start-up calls and key caps.
import assert from 'node:assert/strict';
import { calls, emitted, eventually, hasDarkClass, pathOf, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

// Generous: a page held back by a test, or a cold development server on a busy machine, takes a while.
const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 60000 });

// A user amid the onboarding for the onboarding address, an onboarded one for the rest.
for (const { from, to, page: target, start, startPage, onboarded } of [
  { from: '/onboarding', to: '/onboarding/theme', page: null, start: '/onboarding/setup', startPage: 'OnboardingSetupPage', onboarded: false },
  { from: '/no/such/place', to: '/', page: 'HomePage', start: '/settings/general', startPage: 'GeneralSettingsPage', onboarded: true },
]) {
  test(`${from} redirects to ${to}, replacing the history entry`, async ({ open, standin }) => {
    const { bridge } = await signedIn(standin, { onboarded });
    const page = await open(start, { bridge });
    await shown(page, startPage);
    await page.goto(from);
    await eventually(async () => pathOf(page) === to, `the path ${to}`);
    if (target) await shown(page, target);
    await page.goBack();
    await shown(page, startPage);
    assert.equal(pathOf(page), start);
  });
}

test('an application path stays after a reload', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/invitations/abc123', { bridge });
  await shown(page, 'InvitationPage');
  await page.reload();
  await shown(page, 'InvitationPage');
  assert.equal(pathOf(page), '/invitations/abc123');
});

// The application script is held back by its source name, which only the development server serves.
test('a stored dark theme darkens the page before the application script runs', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  let release;
  let requested = false;
  const held = new Promise((resolve) => (release = resolve));
  const page = await open('/', {
    bridge,
    colorScheme: 'light',
    waitUntil: 'commit',
    beforeLoad: async (p) => {
      await p.addInitScript(() => localStorage.setItem('theme', 'dark'));
      await p.route('**/main.tsx', async (route) => {
        requested = true;
        await held;
        await route.continue();
      });
    },
  });
  try {
    // Parsed, with the application script asked for and held back.
    await eventually(
      async () => requested && (await page.evaluate(() => document.readyState)) === 'interactive',
      'the parsed page',
    );
    assert.equal(await hasDarkClass(page), true);
    assert.equal(await page.evaluate(() => document.getElementById('root').childElementCount), 0);
  } finally {
    release();
  }
  await shown(page, 'HomePage');
}, { development: true });

test('"system" follows the scheme and announces it; a fixed choice does not', async ({ open }) => {
  const system = await open('/', { colorScheme: 'light' });
  await eventually(async () => (await emitted(system, 'theme-changed')).length === 2, 'the two start-up events');
  assert.deepEqual(await emitted(system, 'theme-changed'), [{ theme: 'light' }, { theme: 'light' }]);
  await system.emulateMedia({ colorScheme: 'dark' });
  await eventually(() => hasDarkClass(system), 'the dark class');
  assert.deepEqual((await emitted(system, 'theme-changed')).at(-1), { theme: 'dark' });

  const fixed = await open('/', {
    colorScheme: 'light',
    bridge: { settings: { app_settings: JSON.stringify({ ui: { theme: 'light' } }) } },
  });
  await eventually(async () => (await emitted(fixed, 'theme-changed')).length === 2, 'the two start-up events');
  await fixed.emulateMedia({ colorScheme: 'dark' });
  // A settled page: a round trip through the page after the change has been dispatched.
  await fixed.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  assert.equal(await hasDarkClass(fixed), false);
  assert.equal((await emitted(fixed, 'theme-changed')).length, 2);
});

test('setTheme stores the choice beside the rest of the record and it holds after a reload', async ({ open }) => {
  const page = await open('/', {
    colorScheme: 'light',
    bridge: { settings: { app_settings: JSON.stringify({ hotkey: { hotkey: 'Alt+Space' }, extra: 7 }) } },
  });
  await eventually(() => page.evaluate(() => typeof window.__voxlaneAutomation?.setTheme === 'function'), 'setTheme');
  await page.evaluate(() => window.__voxlaneAutomation.setTheme('dark'));
  assert.equal(await hasDarkClass(page), true);
  const stored = await eventually(async () => {
    const record = JSON.parse((await page.evaluate(() => window.__fakeBridge.settings())).app_settings);
    return record.ui?.theme === 'dark' && record;
  }, 'the stored choice');
  assert.equal(stored.hotkey.hotkey, 'Alt+Space');
  assert.equal(stored.extra, 7);
  assert.deepEqual((await emitted(page, 'theme-changed')).at(-1), { theme: 'dark' });

  await page.reload();
  await eventually(async () => (await emitted(page, 'theme-changed')).length === 2, 'the start-up events');
  // The start applies the choice kept for the first paint, then the one read from the settings: no
  // passing light frame in between.
  assert.deepEqual(await emitted(page, 'theme-changed'), [{ theme: 'dark' }, { theme: 'dark' }]);
  assert.equal(await hasDarkClass(page), true);
});

for (const { name, bridge, logged } of [
  { name: 'answered', bridge: {}, logged: [] },
  {
    name: 'refused',
    bridge: { responses: { set_tutorial_mode: { error: 'busy' }, set_style_override: { error: 'busy', delayMs: 50 } } },
    logged: ['[Global] Failed to reset tutorial mode: busy', '[Global] Failed to reset the style override: busy'],
  },
]) {
  test(`start-up resets tutorial mode and the style override (${name})`, async ({ open, standin }) => {
    const session = (await signedIn(standin)).bridge;
    const page = await open('/', { bridge: { ...session, responses: { ...session.responses, ...bridge.responses } } });
    await shown(page, 'HomePage');
    await eventually(async () => (await calls(page)).filter((c) => c.cmd.startsWith('set_')).length === 2, 'both resets');
    const resets = (await calls(page)).filter((c) => c.cmd.startsWith('set_'));
    assert.deepEqual(resets, [
      { cmd: 'set_tutorial_mode', args: { enabled: false } },
      { cmd: 'set_style_override', args: { style: null } },
    ]);
    await eventually(
      () => logged.every((line) => page.consoleLines.some((seen) => seen === `error: ${line}`)),
      'the failure lines',
    );
  });
}

for (const { hotkey, caps } of [
  { hotkey: 'Insert', caps: ['Insert'] },
  { hotkey: '<img src=x onerror="window.__ran=1">', caps: ['<img src=x onerror="window.__ran=1">'] },
]) {
  test(`a <kbd> text shows ${JSON.stringify(hotkey)} as a key cap, as written`, async ({ open }) => {
    const page = await open(`/e2e/harness.html?hotkey=${encodeURIComponent(hotkey)}`);
    const hint = page.getByTestId('hint');
    await hint.locator('kbd').first().waitFor();
    assert.deepEqual(await hint.locator('kbd').allTextContents(), caps);
    assert.equal(await hint.locator('img').count(), 0);
    assert.equal(await hint.textContent(), `Hold ${hotkey} to dictate`);
    const cap = await hint.locator('kbd').evaluate((element) => getComputedStyle(element).borderTopStyle);
    assert.equal(cap, 'solid');
    assert.equal(await page.evaluate(() => window.__ran), undefined);
  });
}
