// A page of each window plays "/sounds/error.wav" from the program's embedded files through its
// feedback unit without any click (the overlay is never clicked before it plays), and the sound reaches the null sink.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { monitorSink } from '../e2e/lib/sink_monitor.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-sounds-'));
let s;

const waitFor = (condition, what, timeout = 30000) =>
  s.browser.waitUntil(condition, { timeout, interval: 50, timeoutMsg: `timed out waiting for ${what}` });

const monitor = (name) => monitorSink(dir, name);

// Plays the error sound through the page's own feedback unit, without a gesture: whether the file
// played (false when the webview refused it or it failed to load).
const playInPage = () =>
  s.browser.executeAsync((done) => {
    const poll = () => {
      const play = window.__voxlaneAutomation?.playFileSound;
      if (play) play('error').then(done, (e) => done(`failed: ${e}`));
      else setTimeout(poll, 25);
    };
    poll();
  });

export async function before() {
  s = await startSession({ program: process.env.VOXLANE_BIN, env: { XDG_DATA_HOME: dir, NO_AT_BRIDGE: '1' } });
}

export async function after() {
  await s?.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

for (const label of ['main', 'overlay']) {
  test(`the ${label} window plays /sounds/error.wav without a gesture and the sink hears it`, async () => {
    await s.switchTo(label);
    const mic = monitor(label);
    try {
      await waitFor(() => mic.recordedSeconds() > 0.2, 'the monitor to record');
      const before = mic.length();
      const played = await playInPage();
      assertEqual(played, true);
      await waitFor(() => mic.loudSamples(before) > 4800, 'the sound on the null sink');
      assert(mic.loudSamples(before) > 4800);
    } finally {
      mic.stop();
    }
  });
}
