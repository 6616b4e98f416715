// The application chrome: the sidebar's collapse key, the narrow window's drawer, the header's dark
// switch and its user menu, against the fake bridge and the stand-in service.
import assert from 'node:assert/strict';
import { calls, emitted, eventually, hasDarkClass, pathOf, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 15000 });
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const sidebarState = (page) => page.locator('aside[data-sidebar]').getAttribute('data-sidebar');
const mainPadding = (page) => page.locator('[data-main-area]').evaluate((el) => getComputedStyle(el).paddingLeft);

for (const { name, value, state } of [
  { name: 'no value', value: null, state: 'expanded' },
  { name: '"true"', value: 'true', state: 'collapsed' },
  { name: 'an unknown value', value: 'yes', state: 'expanded' },
]) {
  test(`the sidebar starts from sidebar-collapsed (${name}) and writes its state at once`, async ({ open, standin }) => {
    const { bridge } = await signedIn(standin);
    const page = await open('/', {
      bridge,
      beforeLoad: (p) => value !== null && p.addInitScript((v) => localStorage.getItem('sidebar-collapsed') ?? localStorage.setItem('sidebar-collapsed', v), value),
    });
    await shown(page, 'HomePage');
    assert.equal(await sidebarState(page), state);
    await eventually(async () => (await stored(page, 'sidebar-collapsed')) === String(state === 'collapsed'), 'the written state');
  });
}

test('the toggle flips the sidebar, the main area follows, and the choice holds after a reload', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/', { bridge });
  await shown(page, 'HomePage');
  await page.getByRole('button', { name: 'Collapse sidebar' }).click();
  assert.equal(await sidebarState(page), 'collapsed');
  await eventually(async () => (await mainPadding(page)) === '64px', 'the collapsed padding');
  assert.equal(await stored(page, 'sidebar-collapsed'), 'true');
  assert.equal(await page.locator('aside[data-sidebar] img').getAttribute('src'), '/voxlane-icon.svg');
  await page.reload();
  await shown(page, 'HomePage');
  assert.equal(await sidebarState(page), 'collapsed');
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  await eventually(async () => (await mainPadding(page)) === '256px', 'the expanded padding');
  assert.equal(await stored(page, 'sidebar-collapsed'), 'false');
  // The version the framework reports, at the foot.
  await page.locator('aside[data-sidebar]').getByText('v2.24.3').waitFor();
});

test('the entries link their pages and mark the current one; the drag strips carry the marker', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/dictionary', { bridge });
  await shown(page, 'DictionaryPage');
  const sidebar = page.locator('aside[data-sidebar]');
  const current = await sidebar.locator('[aria-current="page"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-nav-path')));
  assert.deepEqual(current, ['/dictionary']);
  const paths = await sidebar.locator('a[data-nav-path]').evaluateAll((els) => els.map((e) => e.getAttribute('href')));
  assert.deepEqual(paths, ['/', '/dictionary', '/snippets', '/style', '/notes', '/statistics', '/settings', '/help']);
  await sidebar.getByRole('link', { name: 'Help' }).click();
  await shown(page, 'HelpPage');
  assert.equal(pathOf(page), '/help');
  const strips = await page.locator('[data-voxlane-drag-region]').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().height));
  assert.deepEqual(strips, [32, 32]);
});

test('a narrow window hides the sidebar and offers the drawer: Escape and the backdrop close it, the page behind does not scroll', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { responses: { 'plugin:app|version': { value: '3.1.4' } } });
  const page = await open('/', { bridge });
  await page.setViewportSize({ width: 700, height: 700 });
  await shown(page, 'HomePage');
  assert.equal(await page.locator('aside[data-sidebar]').isVisible(), false);
  assert.equal(await mainPadding(page), '0px');
  const menu = page.getByRole('button', { name: 'Toggle menu' });
  const drawer = page.locator('[data-drawer]');
  const overflow = () => page.evaluate(() => document.body.style.overflow);

  await menu.click();
  assert.equal(await drawer.getAttribute('data-drawer'), 'open');
  assert.equal(await overflow(), 'hidden');
  const nav = drawer.locator('aside');
  // The program's own version, as the sidebar shows it.
  await nav.getByText('v3.1.4').waitFor();
  assert.equal(await nav.getByText('Statistics').count(), 0);
  assert.deepEqual(await nav.locator('a[data-nav-path]').evaluateAll((els) => els.map((e) => e.getAttribute('href'))), ['/', '/dictionary', '/settings', '/help']);
  const soon = await nav.locator('[aria-disabled="true"]').evaluateAll((els) => els.map((e) => [e.getAttribute('data-nav-path'), e.textContent]));
  assert.deepEqual(soon, [['/snippets', 'SnippetsSoon'], ['/style', 'StyleSoon'], ['/notes', 'NotesSoon']]);
  await nav.getByText('Snippets').click();
  assert.equal(pathOf(page), '/');
  assert.equal(await drawer.getAttribute('data-drawer'), 'open');

  await page.keyboard.press('Escape');
  await eventually(async () => (await drawer.getAttribute('data-drawer')) === 'closed', 'closed by Escape');
  assert.equal(await overflow(), '');

  await menu.click();
  await page.mouse.click(680, 400); // the backdrop, beside the drawer
  await eventually(async () => (await drawer.getAttribute('data-drawer')) === 'closed', 'closed by the backdrop');

  await menu.click();
  await nav.getByRole('link', { name: 'Dictionary' }).click();
  await shown(page, 'DictionaryPage');
  await eventually(async () => (await drawer.getAttribute('data-drawer')) === 'closed', 'closed by the entry');
});

test('the dark switch writes the theme setting the System page shows, the class and theme-changed, and answers overlay:ready', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/', { bridge, colorScheme: 'light' });
  await shown(page, 'HomePage');
  await eventually(async () => (await stored(page, 'theme')) === 'system', 'the copy for the first paint');
  await page.getByRole('button', { name: 'Toggle theme' }).click();
  assert.equal(await hasDarkClass(page), true);
  assert.equal(await stored(page, 'theme'), 'dark');
  assert.deepEqual((await emitted(page, 'theme-changed')).at(-1), { theme: 'dark' });
  const setting = async () => JSON.parse((await page.evaluate(() => window.__fakeBridge.settings())).app_settings ?? '{}').ui?.theme;
  await eventually(async () => (await setting()) === 'dark', 'the stored setting');
  const before = (await emitted(page, 'theme-changed')).length;
  await page.evaluate(() => window.__fakeBridge.fireHere('overlay:ready', {}));
  await eventually(async () => (await emitted(page, 'theme-changed')).length === before + 1, 'the answer');
  assert.deepEqual((await emitted(page, 'theme-changed')).at(-1), { theme: 'dark' });

  // The System page shows the switch's choice; a restart paints dark from the first frame.
  await page.goto(new URL('/settings/system', page.url()).href);
  await page.locator('[data-page="SystemSettingsPage"]').waitFor({ state: 'attached', timeout: 15000 });
  await page.getByRole('button', { name: 'Dark', pressed: true }).waitFor();
  await page.addInitScript(() => {
    // Every change of the dark class from the first script on.
    window.__darkStates = [];
    new MutationObserver(() => {
      const dark = document.documentElement?.classList.contains('dark');
      if (dark !== undefined && window.__darkStates.at(-1) !== dark) window.__darkStates.push(dark);
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
  });
  await page.reload();
  await shown(page, 'SystemSettingsPage');
  await page.getByRole('button', { name: 'Dark', pressed: true }).waitFor();
  // The root element arrives bare; the head's script darkens it before the first paint, and nothing
  // lightens it again.
  assert.deepEqual(await page.evaluate(() => window.__darkStates), [false, true]);
});

test('Log out closes the menu first, then signs out through the session', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/help', { bridge });
  await shown(page, 'HelpPage');
  await standin.setScenario({ '/auth/logout': { default: { delayMs: 1500 } } });
  await page.getByRole('button', { name: 'User menu' }).click();
  // A mouse-down outside closes the menu.
  await page.mouse.click(400, 400);
  assert.equal(await page.getByRole('menu').count(), 0);
  await page.getByRole('button', { name: 'User menu' }).click();
  await page.getByRole('menuitem', { name: 'Log out' }).click();
  assert.equal(await page.getByRole('menu').count(), 0);
  // The service has the sign-out and holds its answer: the menu was gone before the sign-out completed.
  await standin.waitForLog((e) => e.kind === 'request' && e.path === '/auth/logout' && e.method === 'POST');
  assert.equal(pathOf(page), '/help');
  assert.ok((await page.evaluate(() => window.__fakeBridge.stores()))['.auth.dat']?.tokens, 'the tokens are still stored');
  await eventually(async () => pathOf(page) === '/auth/get-started', 'the sign-in page');
  const handed = (await calls(page)).filter((c) => c.cmd === 'auth_set_token').map((c) => c.args.token);
  assert.equal(handed.at(-1), null);
  assert.equal((await page.evaluate(() => window.__fakeBridge.stores()))['.auth.dat']?.tokens, undefined);
});

test('the user menu\'s Settings entry closes the menu and opens the settings', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/help', { bridge });
  await shown(page, 'HelpPage');
  await page.getByRole('button', { name: 'User menu' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await shown(page, 'SettingsPage');
  assert.equal(await page.getByRole('menu').count(), 0);
});

test('the header\'s update button speaks the interface language while it offers and installs an update', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, {
    responses: {
      'plugin:updater|check': { value: { rid: 7, version: '9.0.0' } },
      'plugin:updater|download_and_install': { value: null, delayMs: 60_000 },
    },
  });
  const page = await open('/', { bridge, beforeLoad: (p) => p.addInitScript(() => localStorage.setItem('ui_language', 'de')) });
  await shown(page, 'HomePage');
  await page.evaluate(() => window.__fakeBridge.fireHere('check-for-updates', {}));
  const button = page.getByRole('button', { name: 'Aktualisieren' });
  // The button pulses, so it is never still enough for a pointer click.
  await button.evaluate((b) => b.click());
  await page.getByRole('button', { name: 'Wird installiert...' }).waitFor();
});

// Read by the screens' source paths, which only the development server serves.
test('once the first screen is up and the program idle, the other screens\' code is fetched, so a first visit needs no fetch', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/', { bridge });
  await shown(page, 'HomePage');
  const fetched = (name) => page.evaluate((n) => performance.getEntriesByType('resource').some((e) => e.name.includes(`/pages/${n}`)), name);
  await eventually(async () => (await fetched('dictionary/DictionaryPage')) && (await fetched('style/StylePage')), 'the screens fetched ahead');
  await page.getByRole('link', { name: 'Dictionary' }).click();
  await shown(page, 'DictionaryPage');
  const after = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.includes('/pages/dictionary/DictionaryPage')).length);
  assert.equal(after, 1, 'the dictionary screen was fetched once, ahead of the visit');
}, { development: true });
