// The overlay window on the real program, signed in against the stand-in: a "recording" state from
// the main page maps it at the bottom centre without taking the focus from the window in front and
// its page draws the pill, "hidden" unmaps it; a page cannot send a native event; and the sound a
// toast names follows the sound switch (heard on the null sink's monitor).
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { activeWindow, startPasteTarget } from '../e2e/lib/dictation.mjs';
import { startSession } from '../e2e/lib/driver.mjs';
import { monitorSink } from '../e2e/lib/sink_monitor.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const run = promisify(execFile);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-overlay-'));
let s;
const { waitFor } = pageWaits(() => s);
let standin;
let target;

const emitFromMain = (event, payload) =>
  s.browser.executeAsync((e, p, done) => window.__VOXLANE__.emit(e, p).then(() => done('sent'), (err) => done(String(err))), event, payload);

// The X windows of the program with their map state and place on the screen.
async function programWindows() {
  const { stdout } = await run('xdotool', ['search', '--class', 'voxlane']).catch(() => ({ stdout: '' }));
  const out = [];
  for (const id of stdout.split('\n').filter(Boolean)) {
    const info = await run('xwininfo', ['-id', id]).then((r) => r.stdout, () => '');
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
    out.push({ id: Number(id), x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'),
      height: num('Height'), viewable: /Map State: IsViewable/.test(info), name: /"(.*)"/.exec(info)?.[1] ?? '' });
  }
  return out;
}
const overlayWindow = async () => (await programWindows()).find((w) => w.viewable && w.name !== 'Voxlane' && w.width === 400);

async function screenSize() {
  const { stdout } = await run('xwininfo', ['-root']);
  return { width: Number(/Width: (\d+)/.exec(stdout)[1]), height: Number(/Height: (\d+)/.exec(stdout)[1]) };
}

const errorToast = { type: 'error', message: 'Transcription failed', duration: 1000, sound: 'error' };
const setSoundEffects = (on) =>
  s.execute((value) => localStorage.setItem('system_settings', JSON.stringify({ soundEffects: value })), on);

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  const account = await standin.account({ email: 'overlay@example.com', name: 'Olive' });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dir, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  // The overlay's page loads after the main page's.
  await s.switchTo('overlay');
  await s.switchTo('main');
  await signInAndReload(s, account);
  await waitFor(async () => (await s.call('auth_is_authenticated')) === true, 'the native side signed in');
  target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Draft - Editor' });
  await target.activate();
}

export async function after() {
  await target?.stop();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}

test('"recording" from the main page maps the overlay at the bottom centre and draws the pill; "hidden" unmaps it', async () => {
  const screen = await screenSize();
  // The signed-in state reaches the overlay from the main window's session; until then the state
  // draws nothing, so it is sent again until the pill is there.
  await s.switchTo('overlay');
  await waitFor(async () => {
    await s.switchTo('main');
    await emitFromMain('overlay:recording-state', { state: 'recording', mode: 'toggle' });
    await s.switchTo('overlay');
    return s.execute(() => {
      const pill = document.querySelector('[data-testid="recording-pill"]');
      const box = pill?.getBoundingClientRect();
      return Boolean(box && box.width > 0 && box.height > 0 && box.bottom <= innerHeight);
    });
  }, 'the recording pill in the overlay page');
  const buttons = await s.execute(() =>
    [...document.querySelectorAll('[data-testid="recording-pill"] button')].map((b) => b.getAttribute('aria-label')));
  assertEqual(buttons, ['Cancel recording', 'Stop recording']);
  const shown = await waitFor(overlayWindow, 'the overlay window mapped').then(overlayWindow);
  assert(Math.abs(shown.x + shown.width / 2 - screen.width / 2) <= 1, `centred: ${JSON.stringify(shown)} on ${JSON.stringify(screen)}`);
  const gap = screen.height - (shown.y + shown.height);
  assert(gap >= 0 && gap <= screen.height / 5, `at the bottom: ${JSON.stringify(shown)} on ${JSON.stringify(screen)}`);
  assertEqual(await activeWindow(), target.windowId, 'the test window stays the active one');

  await s.switchTo('main');
  assertEqual(await emitFromMain('overlay:recording-state', { state: 'hidden', mode: 'hold' }), 'sent');
  await waitFor(async () => !(await overlayWindow()), 'the overlay window unmapped');
  assertEqual(await activeWindow(), target.windowId);
});

test('a page cannot send a native event: refused, and no listener of either window hears it', async () => {
  for (const label of ['main', 'overlay']) {
    await s.switchTo(label);
    assertEqual(await s.record('hotkey-down'), true);
    assertEqual(await s.record('notes-updated'), true);
  }
  await s.switchTo('main');
  const refused = await emitFromMain('hotkey-down', { eventType: 'hotkey-down', timestamp: Date.now(), hotkey: 'Insert' });
  assertEqual(refused, 'Event hotkey-down not allowed by ACL');
  const sendTo = await s.browser.executeAsync((done) =>
    window.__VOXLANE__.emit_to('overlay', 'hotkey-down', null).then(() => done('sent'), (e) => done(String(e))));
  assertEqual(sendTo, 'Event hotkey-down not allowed by ACL');
  // An allowed event sent afterwards arrives; anything sent before it would have arrived first.
  assertEqual(await emitFromMain('notes-updated', { marker: 1 }), 'sent');
  for (const label of ['main', 'overlay']) {
    await s.switchTo(label);
    assertEqual(await s.waitForEvents('notes-updated'), [{ marker: 1 }]);
    assertEqual(await s.recorded('hotkey-down'), [], label);
  }
  // The overlay's own share of the contract is its own: it may not drive itself.
  await s.switchTo('overlay');
  const fromOverlay = await s.browser.executeAsync((done) =>
    window.__VOXLANE__.emit('overlay:toast', { type: 'info', message: 'x' }).then(() => done('sent'), (e) => done(String(e))));
  assertEqual(fromOverlay, 'Event overlay:toast not allowed by ACL');
  await s.switchTo('main');
});

test('a toast\'s "error" sound is silent with sound effects off and heard on the null sink with them on', async () => {
  // Off before the overlay's page starts: it reads the switch at start.
  await s.switchTo('main');
  await setSoundEffects(false);
  await s.switchTo('overlay');
  await s.navigate();
  const toastShown = () => s.execute(() => document.querySelectorAll('[data-testid="overlay-toast"]').length > 0);
  const mic = monitorSink(dir, 'sounds');
  try {
    await waitFor(() => mic.recordedSeconds() > 0.2, 'the monitor to record');
    // The page's listeners are in place once a toast sent to it is drawn.
    const quiet = mic.length();
    await waitFor(async () => {
      await s.switchTo('main');
      await emitFromMain('overlay:toast', errorToast);
      await s.switchTo('overlay');
      return toastShown();
    }, 'the toast in the overlay');
    // Two seconds of monitor recording after the toast (the sound lasts about one).
    await waitFor(() => mic.length() - quiet > 2 * 48000 + 4800, 'two seconds of the monitor');
    assertEqual(mic.loudSamples(quiet), 0, 'no sound with effects off');

    // On again from the main window: the overlay follows the storage event.
    await s.switchTo('main');
    await setSoundEffects(true);
    const loud = mic.length();
    await waitFor(async () => {
      await emitFromMain('overlay:toast', errorToast);
      const end = Date.now() + 1500;
      while (Date.now() < end && mic.loudSamples(loud) <= 4800) await new Promise((r) => setTimeout(r, 100));
      return mic.loudSamples(loud) > 4800;
    }, 'the error sound on the null sink');
  } finally {
    mic.stop();
  }
});
