// The System settings page against the fake bridge: start at sign-in at the first opening, the
// record written in field order, the update check's channel header and the reset.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const record = (page) => page.evaluate(() => localStorage.getItem('system_settings'));
const argsOf = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const switchState = (page, name) => page.getByRole('switch', { name, exact: true }).getAttribute('aria-checked');

async function openSystem(open, standin, { responses = {}, seed, settings } = {}) {
  const { bridge } = await signedIn(standin, {
    settings,
    responses: {
      'plugin:autostart|is_enabled': { value: false },
      'plugin:autostart|enable': { value: null },
      'plugin:autostart|disable': { value: null },
      ...responses,
    },
  });
  const page = await open('/settings/system', {
    bridge,
    beforeLoad: seed
      ? (p) => p.addInitScript((values) => {
          if (sessionStorage.getItem('seeded')) return;
          sessionStorage.setItem('seeded', '1');
          for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
        }, seed)
      : undefined,
  });
  await page.getByRole('heading', { name: 'System', exact: true }).waitFor({ timeout: 15000 });
  return page;
}

test('the first opening turns start at sign-in on and stores nothing; no dock row, no visibility call', async ({ open, standin }) => {
  const page = await openSystem(open, standin);
  assert.equal(await switchState(page, 'Launch at login'), 'true');
  assert.equal((await argsOf(page, 'plugin:autostart|enable')).length, 1);
  assert.equal(await record(page), null);
  assert.equal(await page.getByText('Show in dock').count(), 0);
  await page.getByText('Current version: 2.24.3').waitFor();

  // Each switch writes the whole record; only start at sign-in reaches the desktop.
  await page.getByRole('switch', { name: 'Sound effects' }).click();
  await eventually(async () => (await record(page))?.includes('"soundEffects":false'), 'the record');
  assert.equal(
    await record(page),
    '{"launchAtLogin":true,"showDictationBar":true,"showInDock":true,"showInMenuBar":true,"soundEffects":false,' +
      '"muteMusicDuringDictation":false,"autoDictionary":true,"smartFormatting":true,"emailSignatureDetection":false,"betaUpdates":false}',
  );
  await page.getByRole('switch', { name: 'Launch at login' }).click();
  await eventually(async () => (await argsOf(page, 'plugin:autostart|disable')).length === 1, 'the disable');
  assert.ok((await record(page)).startsWith('{"launchAtLogin":false,'));
  assert.equal((await argsOf(page, 'app_apply_visibility_config')).length, 0);
});

test('a stored record keeps its unknown fields, and the switch shows the desktop state, not the stored one', async ({ open, standin }) => {
  const page = await openSystem(open, standin, {
    seed: { system_settings: '{"future":{"x":1},"launchAtLogin":true,"smartFormatting":false}' },
  });
  assert.equal(await switchState(page, 'Launch at login'), 'false');
  assert.equal(await switchState(page, 'Smart formatting'), 'false');
  assert.equal((await argsOf(page, 'plugin:autostart|enable')).length, 0);
  await page.getByRole('switch', { name: 'Auto-dictionary' }).click();
  await eventually(async () => (await record(page)).includes('"autoDictionary":false'), 'the record');
  assert.ok((await record(page)).endsWith('"betaUpdates":false,"future":{"x":1}}'), await record(page));
});

test('a damaged record reads as the defaults and counts as stored', async ({ open, standin }) => {
  const page = await openSystem(open, standin, { seed: { system_settings: '{"betaUpdates":' } });
  await page.getByText('Current version: 2.24.3').waitFor();
  assert.equal(await switchState(page, 'Launch at login'), 'false');
  assert.equal(await switchState(page, 'Early Access Updates'), 'false');
  assert.equal((await argsOf(page, 'plugin:autostart|enable')).length, 0);
  assert.deepEqual(page.consoleLines.filter((line) => line.startsWith('pageerror')), []);
});

test('Check asks the beta channel once Early Access is on and reports what it found', async ({ open, standin }) => {
  const page = await openSystem(open, standin, {
    responses: { 'plugin:updater|check': [{ value: null }, { value: null }, { value: { rid: 3, version: '2.25.0' }, held: true }, { error: 'offline' }] },
  });
  const check = page.getByRole('button', { name: 'Check', exact: true });
  await check.click();
  await page.getByText("You're up to date").waitFor();
  await page.getByRole('switch', { name: 'Early Access Updates' }).click();
  await check.click();
  // While checking, the button shows a spinner and is disabled.
  await eventually(() => page.locator('[data-update-status="checking"]').count(), 'the checking state');
  await eventually(() => page.evaluate(() => window.__fakeBridge.release('plugin:updater|check')), 'the check on its way');
  await page.getByText('Version 2.25.0 is available').waitFor();
  assert.equal(await page.getByRole('button', { name: /install/i }).count(), 0);
  await check.click();
  await page.getByText('Could not check for updates').waitFor();
  const checks = (await argsOf(page, 'plugin:updater|check')).map((args) => args.headers);
  // The splash's own check came first, without the channel.
  assert.deepEqual(checks.slice(-3), [[], [['X-Update-Channel', 'beta']], [['X-Update-Channel', 'beta']]]);
});

test('the reset dialog closes only by Cancel; Reset App removes the three records and reloads', async ({ open, standin }) => {
  const page = await openSystem(open, standin, {
    settings: { app_settings: '{"hotkey":{"hotkey":"F9"}}', ui_language: 'de' },
    seed: {
      system_settings: '{"betaUpdates":true}',
      dictation_languages: '["fr"]',
      dictation_auto_detect: 'false',
      experimental_settings: '{"codeContext":false}',
    },
  });
  const dialog = page.getByRole('dialog');
  await page.getByRole('button', { name: 'Reset', exact: true }).click();
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 5);
  assert.ok(await dialog.isVisible(), 'Escape and a click beside it leave it open');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });

  await page.getByRole('button', { name: 'Reset', exact: true }).click();
  const reloaded = page.waitForEvent('load', { timeout: 15000 });
  await dialog.getByRole('button', { name: 'Reset App' }).click();
  await reloaded;
  await page.getByRole('heading', { name: 'System', exact: true }).waitFor({ timeout: 15000 });
  const left = await page.evaluate(() => ({ ...localStorage }));
  assert.equal(left.system_settings, undefined);
  assert.equal(left.dictation_languages, undefined);
  assert.equal(left.dictation_auto_detect, 'false');
  // A record the reset does not own stays (the header rewrites `theme` from the page's own theme).
  assert.equal(left.experimental_settings, '{"codeContext":false}');
  const settings = await page.evaluate(() => window.__fakeBridge.settings());
  assert.equal(settings.app_settings, undefined);
  assert.equal(settings.ui_language, 'de');
  // After the reload the page applies its first opening again.
  assert.equal(await switchState(page, 'Early Access Updates'), 'false');
  assert.equal(await switchState(page, 'Launch at login'), 'true');
});
