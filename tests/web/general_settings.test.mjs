// The General settings page on the real program: a hotkey saved there is grabbed on the X server, a
// chord another X client holds is refused with the previous hotkey still in force, a paste shortcut
// set there is in force again after a restart, and "Use fn" turns on the Fn-key mode, whose Alt with
// Insert records a voice note. Keys typed into the page come from
// WebKitWebDriver; the presses the grabs receive come from XTest (key-driver).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startSession } from '../e2e/lib/driver.mjs';
import { holdAndSpeak, KeyDriver, MicFeed } from '../e2e/lib/dictation.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-general-'));
let s;
const { waitFor } = pageWaits(() => s);
let standin;
let account;
let keys;
let grabber;
let mic;
const NOTE_TEXT = 'Buy oat milk on the way home.';

const byTestId = (id) => s.browser.$(`[data-testid="${id}"]`);
const textOf = (id) => s.execute((name) => document.querySelector(`[data-testid="${name}"]`)?.textContent ?? null, id);
const click = async (id) => {
  const element = await byTestId(id);
  await element.waitForClickable({ timeout: 30000 });
  await element.click();
};
const storedSettings = async () => JSON.parse((await s.call('db_get_setting', { key: 'app_settings' })) ?? '{}');

async function launch() {
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
}

async function openGeneralPage() {
  await s.navigate('app://localhost/settings/general');
  await waitFor(() => s.execute(() => document.querySelector('[data-testid="hotkey-button"]') !== null), 'the General page');
}

// Captures a chord in the recording hotkey's field and saves it.
async function captureHotkey(chord) {
  await click('hotkey-button');
  await (await byTestId('hotkey-capture')).waitForExist({ timeout: 30000 });
  await s.browser.keys(chord);
  await click('hotkey-save');
}

// One XTest press of `key` must reach the program's grab as `hotkey-down`.
async function pressGivesHotkeyDown(key) {
  await s.record('hotkey-down');
  await keys.down(key);
  try {
    await s.waitForEvents('hotkey-down', 1, 20000);
  } finally {
    await keys.up(key);
  }
}

function holdChord(modifiers, key) {
  const child = spawn(process.env.VOXLANE_KEY_GRABBER, [modifiers, key], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    lines.once('line', (line) => (line === 'grabbed' ? resolve(child) : reject(new Error(`key-grabber: ${line}`))));
    child.once('exit', (code) => reject(new Error(`key-grabber exited with ${code}`)));
  });
}

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  await standin.setScenario({ transcribe: { default: { text: NOTE_TEXT } } });
  account = await standin.account({ email: 'keys@example.com', name: 'Kim' });
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
  await launch();
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
  await openGeneralPage();
}

export async function after() {
  grabber?.stdin.end();
  await mic?.stop();
  await keys?.stop();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('a shortcut saved on the General page is registered: an XTest press gives hotkey-down', async () => {
  await captureHotkey(['F8']);
  await waitFor(async () => (await textOf('hotkey-button')) === 'F8', 'the saved shortcut on the card');
  assertEqual((await storedSettings()).hotkey.hotkey, 'F8');
  assertEqual(await s.call('hotkey_is_registered'), true);
  await pressGivesHotkeyDown('F8');
});

test('a chord another X client holds is refused and the previous hotkey still gives hotkey-down', async () => {
  grabber = await holdChord('control+shift', 'F10');
  await captureHotkey(['Control', 'Shift', 'F10']);
  await waitFor(async () => (await textOf('hotkey-error')) === 'Failed to register hotkey. Try a different key combination.', 'the error');
  assert(await s.execute(() => document.querySelector('[data-testid="hotkey-card"]').dataset.warning === 'true'), 'the yellow card');
  assertEqual((await storedSettings()).hotkey.hotkey, 'F8');
  assertEqual(await s.call('hotkey_is_registered'), true);
  await pressGivesHotkeyDown('F8');
  await click('hotkey-cancel');
  await waitFor(() => s.execute(() => document.querySelector('[data-testid="hotkey-registered"]') !== null), 'the green check');
});

test('a paste shortcut set on the page is in force after a restart', async () => {
  await click('paste-button');
  await (await byTestId('paste-capture')).waitForExist({ timeout: 30000 });
  await s.browser.keys(['Control', 'Alt', 'p']);
  await waitFor(async () => (await s.execute(() => document.querySelector('[data-testid="paste-capture"]').value)) === 'Ctrl+Alt+P', 'the captured shortcut');
  await click('paste-save');
  await waitFor(async () => (await textOf('paste-button')) === 'Ctrl Alt P', 'the new shortcut on the card');
  assertEqual((await storedSettings()).pasteShortcut, 'Ctrl+Alt+P');

  await s.close();
  await launch();
  // The main window's start-up hands the stored shortcut to the native side on its own.
  await waitFor(async () => (await s.call('clipboard_get_paste_shortcut')) === 'Ctrl+Alt+P', 'the stored shortcut in force');
  await s.record('voxlane-clipboard-empty');
  for (const key of ['Control_L', 'Alt_L', 'p']) await keys.down(key);
  for (const key of ['p', 'Alt_L', 'Control_L']) await keys.up(key);
  await s.waitForEvents('voxlane-clipboard-empty', 1, 20000);
  await openGeneralPage();
  await waitFor(async () => (await textOf('paste-button')) === 'Ctrl Alt P', 'the card after the restart');
});

test('"Use fn" on Linux turns the Fn-key mode on, and Alt with Insert records a voice note the Notes page lists', async () => {
  await openGeneralPage();
  await click('hotkey-use-fn');
  await waitFor(async () => (await textOf('hotkey-button')) === 'fn', 'the card showing fn');
  assertEqual((await storedSettings()).hotkey.hotkey, 'fn');
  assertEqual(await s.call('fn_key_is_active'), true);
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
  await s.record('notes-transcription-complete');
  await holdAndSpeak({ keys, mic, say: 'buy oat milk on the way home', with: ['Alt_L'] });
  await s.waitForEvents('notes-transcription-complete', 1, 30000);
  await s.navigate('app://localhost/notes');
  await waitFor(
    () => s.execute((text) => [...document.querySelectorAll('[data-note]')].some((card) => card.textContent.includes(text)), NOTE_TEXT),
    'the voice note on the Notes page',
  );
});
