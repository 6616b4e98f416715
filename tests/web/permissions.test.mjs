// The application gate's permission screen and the onboarding's permission step on the real
// program, against the stand-in service (a test build whose web interface names its address) and
// the test desktop's PulseAudio: the pipe-source microphone unloaded and loaded again with pactl.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-permissions-'));
let s;
const { waitFor, pathIs, pageShown } = pageWaits(() => s);
let standin;
let account;
// Whether the native side has the keyboard-capture commands (each emits `keyboard-initialized`).
let keyboardCapture = false;

const absent = (name) => s.execute((n) => document.querySelector(`[data-page="${n}"]`) === null, name);
const click = async (text) => {
  const button = await s.browser.$(`//button[normalize-space()="${text}"]`);
  await button.waitForEnabled({ timeout: 30000 });
  await button.click();
};
const pactl = (...args) => execFileSync('pactl', args, { encoding: 'utf8' });
const logText = () => {
  const find = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        const found = find(full);
        if (found) return found;
      } else if (entry.name === 'voxlane.log') return full;
    }
    return null;
  };
  const file = find(dataHome);
  return file ? fs.readFileSync(file, 'utf8') : '';
};
const warmups = () => logText().split('\n').filter((line) => line.includes('[Warmup] Permission-dependent warmup triggered from frontend')).length;

// The test microphone's module, as the test desktop loaded it; unloading it leaves no microphone
// (the null sink's monitor does not count as one).
let micModule;
function unloadMicrophone() {
  const line = pactl('list', 'short', 'modules').split('\n').find((l) => l.includes('module-pipe-source'));
  assert(line, 'the test microphone is loaded');
  const [index, , ...rest] = line.split('\t');
  micModule = rest.join(' ').trim();
  pactl('unload-module', index);
}
function loadMicrophone() {
  pactl('load-module', 'module-pipe-source', ...micModule.split(/\s+/));
  pactl('set-default-source', 'voxlane_mic');
}

const signIn = (who) => signInAndReload(s, who);

// A focus change the user would make: another window takes the focus, then the main window gets it back.
async function focusAwayAndBack() {
  await s.record('window:blur');
  const other = spawn(process.env.VOXLANE_PASTE_TARGET, ['Elsewhere'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    other.stdout.once('data', resolve);
    other.once('exit', (code) => reject(new Error(`paste-target exited with ${code}`)));
  });
  try {
    await s.waitForEvents('window:blur', 1);
    await s.call('focus_main_window');
  } finally {
    other.kill('SIGTERM');
  }
}

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'granted@example.com', name: 'Grace' });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
  const probe = await s.invoke('restart_keyboard_capture');
  keyboardCapture = probe.ok;
  if (!keyboardCapture) console.log(`     (keyboard-capture commands missing: ${probe.error}; their events are not checked)`);
}

export async function after() {
  if (micModule && !pactl('list', 'short', 'sources').includes('voxlane_mic')) loadMicrophone();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('a signed-in, onboarded user lands on "/" without the permissions page', async () => {
  await signIn(account);
  await s.record('keyboard-initialized');
  await pageShown('HomePage');
  await pathIs('/');
  assert(await absent('PermissionsPage'), 'no permissions page');
  if (keyboardCapture) {
    await s.waitForEvents('keyboard-initialized', 1);
    assertEqual((await s.recorded('keyboard-initialized')).length, 1);
  }
});

test('without a microphone a focus gain brings the permissions page; Allow with it back restores the page', async () => {
  await s.navigate('app://localhost/settings/general');
  await s.record('keyboard-initialized');
  await pageShown('GeneralSettingsPage');
  unloadMicrophone();
  await focusAwayAndBack();
  await pageShown('PermissionsPage');
  await pathIs('/settings/general');
  const before = warmups();
  loadMicrophone();
  await s.record('keyboard-initialized');
  await click('Allow');
  await pageShown('GeneralSettingsPage');
  await waitFor(() => warmups() > before, 'the warm-up line in the log');
  if (keyboardCapture) await s.waitForEvents('keyboard-initialized', 1);
});

test('the onboarding permissions step shows the granted rows and its Continue reaches the setup with the warm-up', async () => {
  const fresh = await standin.account({ email: 'fresh@example.com', onboarded: false });
  await signIn(fresh);
  await pathIs('/onboarding/theme');
  await s.navigate('app://localhost/onboarding/permissions');
  await waitFor(() => s.execute(() => document.body.textContent.includes('we value your privacy')), 'the granted heading');
  const before = warmups();
  await s.record('keyboard-initialized');
  await click('Continue');
  await pathIs('/onboarding/setup');
  await pageShown('OnboardingSetupPage');
  await waitFor(() => warmups() > before, 'the warm-up line in the log');
  if (keyboardCapture) await s.waitForEvents('keyboard-initialized', 1);
});
