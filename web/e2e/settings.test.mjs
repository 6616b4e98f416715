// The settings overview, the General page and the hotkey dialog against the fake bridge and the
// stand-in service: the save's calls in order, the previous hotkey registered again when a new one
// does not take, the paste shortcut kept across a reload, the microphone choice and the interface
// language signed out and in.
import assert from 'node:assert/strict';
import { calls, eventually, pathOf, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const section = (hotkey) => ({ hotkey, doubleTapEnabled: true, doubleTapThresholdMs: 300 });
const devices = [
  { name: 'Built-in Microphone', isDefault: true },
  { name: 'USB Headset', isDefault: false },
];
// What the General page's native commands answer unless a test says otherwise.
const nativeAnswers = {
  hotkey_is_registered: { value: true },
  hotkey_update_config: { value: null },
  audio_list_devices: { value: devices },
  audio_set_device: { value: null },
  get_vibe_coding_enabled: { value: true },
  set_vibe_coding_enabled: { value: null },
  clipboard_get_paste_shortcut: { value: 'Ctrl+Alt+V' },
  clipboard_update_config: { value: null },
};

const appSettings = async (page) => JSON.parse((await page.evaluate(() => window.__fakeBridge.settings())).app_settings ?? '{}');
const callsOf = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const commands = async (page) => (await calls(page)).map((c) => c.cmd);
const caps = (locator) => locator.locator('[data-slot="key-cap"]').allTextContents();
const profileRequests = async (standin) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.method === 'PUT' && e.path === '/auth/profile').map((e) => JSON.parse(e.body));

// platform: the web view's platform text, when not this machine's own (Linux).
async function openGeneral(open, standin, { responses = {}, settings, platform } = {}) {
  const { account, bridge } = await signedIn(standin, { responses: { ...nativeAnswers, ...responses }, settings });
  const beforeLoad = platform
    ? (p) => p.addInitScript((text) => Object.defineProperty(Navigator.prototype, 'platform', { get: () => text }), platform)
    : undefined;
  const page = await open('/settings/general', { bridge, beforeLoad });
  await page.getByRole('heading', { name: 'General' }).waitFor();
  return { page, account };
}

test('the overview lists the settings pages in order and the Team entry leads to creating a team', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/settings', { bridge });
  await page.locator('[data-page="SettingsPage"] nav button').first().waitFor();
  const ids = await page.locator('[data-nav]').evaluateAll((buttons) => buttons.map((b) => b.dataset.nav));
  assert.deepEqual(ids, ['account', 'team', 'notifications', 'general', 'system', 'languages', 'vibeCoding', 'privacy', 'experimental']);
  assert.equal(await page.locator('[data-nav="general"]').innerText(), 'General\nKeyboard shortcuts, microphone, and languages');
  await page.locator('[data-nav="team"]').click();
  await eventually(async () => pathOf(page) === '/teams/create', 'the team creation page');
  await page.goto('/settings');
  await page.locator('[data-nav="general"]').click();
  await page.getByRole('heading', { name: 'General' }).waitFor();
  await page.getByRole('button', { name: 'Back' }).click();
  await eventually(async () => pathOf(page) === '/settings', 'back on the overview');
});

test('the dialog: a refused hotkey registers the previous one again and stores nothing; the next save stores and closes a second later', async ({ open }) => {
  const page = await open('/e2e/settings-harness.html', {
    bridge: {
      settings: { app_settings: JSON.stringify({ hotkey: section('Control+Shift+D') }) },
      responses: { hotkey_update_config: { value: null }, hotkey_is_registered: [{ value: false }, { value: true }] },
    },
  });
  await page.getByRole('button', { name: 'open dialog' }).click();
  const dialog = page.getByTestId('hotkey-capture-modal');
  await eventually(async () => JSON.stringify(await caps(page.getByTestId('current-shortcut'))) === '["Ctrl","Shift","D"]', 'the current shortcut');
  await page.getByRole('button', { name: 'Click to record new shortcut' }).click();
  // Escape is recorded, and closes nothing; the next press replaces it.
  await page.keyboard.press('Escape');
  assert.deepEqual(await caps(page.getByTestId('capture-area')), ['Esc']);
  await page.keyboard.press('Control+Shift+KeyR');
  assert.deepEqual(await caps(page.getByTestId('capture-area')), ['Ctrl', 'Shift', 'R']);
  await page.getByRole('button', { name: 'Save shortcut' }).click();
  await page.getByRole('alert').filter({ hasText: 'Failed to register this hotkey.' }).waitFor();
  assert.deepEqual(await callsOf(page, 'hotkey_update_config'), [{ config: section('Control+Shift+R') }, { config: section('Control+Shift+D') }]);
  assert.deepEqual((await appSettings(page)).hotkey, section('Control+Shift+D'));
  assert.deepEqual(await caps(page.getByTestId('capture-area')), ['Ctrl', 'Shift', 'R']);

  await page.getByRole('button', { name: 'Save shortcut' }).click();
  await page.getByText('Shortcut saved successfully!').waitFor();
  const order = (await commands(page)).filter((c) => c.startsWith('hotkey_') || c === 'db_set_setting');
  assert.deepEqual(order, ['hotkey_update_config', 'hotkey_is_registered', 'hotkey_update_config', 'hotkey_update_config', 'hotkey_is_registered', 'db_set_setting']);
  assert.deepEqual((await appSettings(page)).hotkey, section('Control+Shift+R'));
  await dialog.waitFor({ state: 'detached', timeout: 5000 });
  const log = await page.evaluate(() => window.__hotkeyHarness);
  assert.deepEqual(log.saved.map((s) => s.hotkey), ['Control+Shift+R']);
  assert.equal(log.closed.length, 1);
  assert.ok(log.closed[0] - log.saved[0].at >= 950, `closed ${log.closed[0] - log.saved[0].at} ms after the save`);
});

test('General: Insert with its check; Ctrl+Shift+Space saved in order; a refused chord turns the card yellow and keeps the capture open', async ({ open, standin }) => {
  const { page } = await openGeneral(open, standin);
  const card = page.getByTestId('hotkey-card');
  assert.equal(await page.getByTestId('hotkey-button').innerText(), 'Insert');
  await page.getByTestId('hotkey-registered').waitFor();

  await page.getByTestId('hotkey-button').click();
  await eventually(() => page.evaluate(() => document.activeElement?.dataset.testid === 'hotkey-capture'), 'the focused field');
  await page.keyboard.press('Control+Shift+Space');
  assert.equal(await page.getByTestId('hotkey-capture').inputValue(), 'Control+Shift+Space');
  const before = (await calls(page)).length;
  await page.getByTestId('hotkey-save').click();
  await eventually(async () => (await page.getByTestId('hotkey-button').count()) === 1, 'the capture to end');
  assert.equal(await page.getByTestId('hotkey-button').innerText(), 'Ctrl+Shift+Space');
  const saved = (await calls(page)).slice(before).filter((c) => c.cmd.startsWith('hotkey_') || c.cmd === 'db_set_setting');
  assert.deepEqual(saved.map((c) => c.cmd), ['hotkey_update_config', 'hotkey_is_registered', 'db_set_setting']);
  assert.deepEqual(saved[0].args, { config: section('Control+Shift+Space') });
  assert.deepEqual((await appSettings(page)).hotkey, section('Control+Shift+Space'));

  // The native side refuses the next chord; the previous one is registered again.
  await page.evaluate(() => window.__fakeBridge.script('hotkey_is_registered', [{ value: false }, { value: true }]));
  await page.getByTestId('hotkey-button').click();
  await page.keyboard.press('Control+d');
  assert.equal(await page.getByTestId('hotkey-capture').inputValue(), 'Control+d');
  await page.getByTestId('hotkey-save').click();
  await page.getByTestId('hotkey-error').waitFor();
  assert.equal(await page.getByTestId('hotkey-error').innerText(), 'Failed to register hotkey. Try a different key combination.');
  await page.getByText('Try: Ctrl+Space, F13, or Ctrl+Shift+D').waitFor();
  assert.equal(await card.getAttribute('data-warning'), 'true');
  await page.getByTestId('hotkey-unregistered').waitFor();
  assert.equal(await page.getByTestId('hotkey-capture').inputValue(), 'Control+d');
  assert.deepEqual((await callsOf(page, 'hotkey_update_config')).slice(-2), [
    { config: section('Control+d') },
    { config: section('Control+Shift+Space') },
  ]);
  assert.deepEqual((await appSettings(page)).hotkey, section('Control+Shift+Space'));
  // The cross ends the capture, and the status is read again: the previous hotkey is in force.
  await page.getByTestId('hotkey-cancel').click();
  await page.getByTestId('hotkey-registered').waitFor();
  assert.equal(await card.getAttribute('data-warning'), null);
  assert.equal(await page.getByTestId('hotkey-button').innerText(), 'Ctrl+Shift+Space');
});

test('"Use fn" and the capture\'s "fn" button: offered on Linux, where they start the Fn-key mode; not on Windows', async ({ open, standin }) => {
  for (const [platform, offered] of [['Linux x86_64', 1], ['Win32', 0]]) {
    const { page } = await openGeneral(open, standin, {
      platform,
      responses: { hotkey_unregister: { value: null }, fn_key_start: { value: null }, fn_key_is_active: { value: true } },
    });
    await page.getByTestId('hotkey-registered').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Use fn' }).count(), offered, platform);
    await page.getByTestId('hotkey-button').click();
    await page.getByTestId('hotkey-capture').waitFor();
    assert.equal(await page.getByTestId('hotkey-fn').count(), offered, platform);
    if (!offered) continue;
    await page.getByTestId('hotkey-fn').click();
    await eventually(async () => (await page.getByTestId('hotkey-button').count()) === 1, 'the capture to end');
    assert.equal(await page.getByTestId('hotkey-button').innerText(), 'fn');
    assert.deepEqual((await calls(page)).map((c) => c.cmd).filter((c) => c === 'hotkey_unregister' || c === 'fn_key_start'), ['hotkey_unregister', 'fn_key_start']);
    assert.equal((await appSettings(page)).hotkey.hotkey, 'fn');
    assert.equal(await page.getByRole('button', { name: 'Use fn' }).count(), 0);
  }
});

test('General: the paste capture takes every press of the window, is stored, and is applied again after a reload', async ({ open, standin }) => {
  const { page } = await openGeneral(open, standin);
  assert.equal(await page.getByTestId('paste-button').innerText(), 'Ctrl Alt V');
  await page.evaluate(() => {
    window.__seenKeys = [];
    document.addEventListener('keydown', (event) => window.__seenKeys.push(event.key));
  });
  await page.getByTestId('paste-button').click();
  await page.keyboard.press('Control+Alt+KeyP');
  assert.equal(await page.getByTestId('paste-capture').inputValue(), 'Ctrl+Alt+P');
  assert.deepEqual(await page.evaluate(() => window.__seenKeys), []);
  await page.getByTestId('paste-save').click();
  await eventually(async () => (await page.getByTestId('paste-button').count()) === 1, 'the capture to end');
  assert.equal(await page.getByTestId('paste-button').innerText(), 'Ctrl Alt P');
  assert.deepEqual(await callsOf(page, 'clipboard_update_config'), [{ config: { enabled: true, customHotkey: 'Ctrl+Alt+P' } }]);
  assert.equal((await appSettings(page)).pasteShortcut, 'Ctrl+Alt+P');
  // The window-wide listener went with the capture.
  await page.keyboard.press('KeyX');
  assert.deepEqual(await page.evaluate(() => window.__seenKeys), ['x']);

  // A capture left by leaving the page takes nothing afterwards either.
  await page.getByTestId('paste-button').click();
  await page.getByRole('button', { name: 'Back' }).click();
  await page.locator('[data-page="SettingsPage"]').waitFor();
  await page.keyboard.press('KeyY');
  assert.deepEqual(await page.evaluate(() => window.__seenKeys), ['x', 'y']);

  // After a reload the start-up hands the stored shortcut over once, before the page reads it.
  await page.evaluate(() => window.__fakeBridge.script('clipboard_get_paste_shortcut', { value: 'Ctrl+Alt+P' }));
  await page.goto('/settings/general');
  await page.getByTestId('paste-button').waitFor();
  assert.deepEqual(await callsOf(page, 'clipboard_update_config'), [{ config: { enabled: true, customHotkey: 'Ctrl+Alt+P' } }]);
  const seen = await commands(page);
  assert.ok(seen.indexOf('clipboard_update_config') < seen.indexOf('clipboard_get_paste_shortcut'), JSON.stringify(seen));
});

test('General: a refused paste shortcut keeps the shown one in force and stores nothing', async ({ open, standin }) => {
  const { page } = await openGeneral(open, standin, { responses: { clipboard_update_config: { error: 'Failed to register paste hotkey: taken' } } });
  await page.getByTestId('paste-button').click();
  await page.keyboard.press('Control+Shift+KeyQ');
  await page.getByTestId('paste-save').click();
  await eventually(async () => (await page.getByTestId('paste-button').count()) === 1, 'the capture to end');
  assert.equal(await page.getByTestId('paste-button').innerText(), 'Ctrl Alt V');
  assert.equal((await appSettings(page)).pasteShortcut, undefined);
  assert.ok(page.consoleLines.some((line) => line.includes('Failed to set paste shortcut:')));
  // The native side gave the shown chord up before it tried the new one: it is registered again.
  assert.deepEqual((await callsOf(page, 'clipboard_update_config')).map((args) => args.config.customHotkey), ['Ctrl+Shift+Q', 'Ctrl+Alt+V']);
});

test('General: a stored microphone that is gone shows the default and stores nothing; choosing the default stores null', async ({ open, standin }) => {
  const settings = { app_settings: JSON.stringify({ audio: { selectedMicrophoneName: 'Gone Microphone' } }) };
  const { page } = await openGeneral(open, standin, { settings });
  const picker = page.getByTestId('microphone-picker');
  assert.equal(await picker.innerText(), 'Built-in Microphone (Default)');
  assert.deepEqual(await callsOf(page, 'audio_set_device'), []);
  assert.equal((await appSettings(page)).audio.selectedMicrophoneName, 'Gone Microphone');

  await picker.click();
  await page.locator('[data-device="USB Headset"]').click();
  await eventually(async () => (await appSettings(page)).audio.selectedMicrophoneName === 'USB Headset', 'the stored device');
  assert.equal(await picker.innerText(), 'USB Headset');
  await picker.click();
  await page.locator('[data-device="Built-in Microphone"]').click();
  await eventually(async () => (await appSettings(page)).audio.selectedMicrophoneName === null, 'null stored for the default');
  assert.deepEqual(await callsOf(page, 'audio_set_device'), [{ name: 'USB Headset' }, { name: 'Built-in Microphone' }]);

});

test('General: a stored microphone that is listed is selected and sent again; a failed listing skips the switch but not the paste shortcut', async ({ open, standin }) => {
  const settings = { app_settings: JSON.stringify({ audio: { selectedMicrophoneName: 'USB Headset' } }) };
  const { page } = await openGeneral(open, standin, { settings, responses: { get_vibe_coding_enabled: { value: false } } });
  assert.equal(await page.getByTestId('microphone-picker').innerText(), 'USB Headset');
  // The development build mounts the page twice (React's strict mode), so the load may run twice.
  const sent = await callsOf(page, 'audio_set_device');
  assert.ok(sent.length >= 1 && sent.every((args) => args.name === 'USB Headset'), JSON.stringify(sent));
  assert.equal(await page.getByTestId('code-context-switch').getAttribute('aria-checked'), 'false');

  const failed = await openGeneral(open, standin, {
    responses: { audio_list_devices: { error: 'no audio host' }, get_vibe_coding_enabled: { value: false }, clipboard_get_paste_shortcut: { value: 'Ctrl+Shift+P' } },
  });
  assert.equal(await failed.page.getByTestId('microphone-picker').innerText(), '(Default)');
  assert.equal(await failed.page.getByTestId('code-context-switch').getAttribute('aria-checked'), 'true');
  assert.deepEqual(await callsOf(failed.page, 'get_vibe_coding_enabled'), []);
  assert.equal(await failed.page.getByTestId('paste-button').innerText(), 'Ctrl Shift P');
});

test('General: the code-context switch flips at once and back when the native side refuses', async ({ open, standin }) => {
  const { page } = await openGeneral(open, standin, { responses: { set_vibe_coding_enabled: [{ value: null }, { error: 'Failed to save vibe coding setting: disk full', held: true }] } });
  const toggle = page.getByTestId('code-context-switch');
  await page.getByText('All data stays on your device.').waitFor();
  await toggle.click();
  assert.equal(await toggle.getAttribute('aria-checked'), 'false');
  assert.equal(await page.getByTestId('code-context-info').count(), 0);
  await toggle.click();
  assert.equal(await toggle.getAttribute('aria-checked'), 'true');
  await eventually(() => page.evaluate(() => window.__fakeBridge.release('set_vibe_coding_enabled')), 'the refusal on its way');
  await eventually(async () => (await toggle.getAttribute('aria-checked')) === 'false', 'the switch flipped back');
  assert.deepEqual(await callsOf(page, 'set_vibe_coding_enabled'), [{ enabled: false }, { enabled: true }]);
});

test('the interface language signed in: texts, <html lang>, storage, the local setting and the profile; the language in force sends nothing', async ({ open, standin }) => {
  const { page, account } = await openGeneral(open, standin);
  await page.getByTestId('language-picker').click();
  await page.locator('[data-language="en"]').click();
  await page.getByTestId('language-picker').click();
  await page.locator('[data-language="de"]').click();
  await page.getByRole('heading', { name: 'Allgemein' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
  assert.equal(await page.evaluate(() => localStorage.getItem('ui_language')), 'de');
  assert.equal((await page.evaluate(() => window.__fakeBridge.settings())).ui_language, 'de');
  await eventually(async () => (await profileRequests(standin)).length === 1, 'the profile update');
  assert.deepEqual(await profileRequests(standin), [{ language: 'de' }]);
  const me = await fetch(`${standin.url}/auth/me`, { headers: { Authorization: `Bearer ${account.access_token}` } });
  assert.equal((await me.json()).language, 'de');
  assert.equal(await page.getByTestId('language-picker').innerText(), 'DE');
});

test('the interface language signed out: texts and storage change, nothing goes to the service', async ({ open, standin }) => {
  const page = await open('/e2e/settings-harness.html', { bridge: { responses: { auth_set_token: { value: null } } } });
  await eventually(async () => (await page.getByTestId('auth-status').innerText()) === 'unauthenticated', 'signed out');
  await page.getByTestId('language-picker').click();
  assert.deepEqual(await page.locator('[data-language]').evaluateAll((rows) => rows.map((r) => r.textContent)), [
    'English',
    'German',
    'Portuguese (Portugal)',
  ]);
  await page.locator('[data-language="pt"]').click();
  await eventually(async () => (await page.getByTestId('language-picker').innerText()) === 'PT', 'the short code');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'pt');
  assert.equal(await page.evaluate(() => localStorage.getItem('ui_language')), 'pt');
  await eventually(async () => (await page.evaluate(() => window.__fakeBridge.settings())).ui_language === 'pt', 'the local setting');
  await page.getByRole('button', { name: 'open dialog' }).click();
  await page.getByText('Alterar atalho de teclado').waitFor();
  assert.deepEqual(await profileRequests(standin), []);
});
