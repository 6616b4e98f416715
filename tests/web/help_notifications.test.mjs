// The help page's mail link and the notification sound on the real program, against the stand-in
// service (a test build whose web interface names its address) and the test desktop's PulseAudio.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { installLinkRecorder } from '../e2e/lib/link_recorder.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { monitorSink } from '../e2e/lib/sink_monitor.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const EMAIL = 'helped@example.com';
let dataHome;
let recorder;
let s;
const { waitFor, pageShown } = pageWaits(() => s);
let standin;
let account;


// The playback streams on the sound server, each as its property block.
const sinkInputs = () =>
  execFileSync('pactl', ['list', 'sink-inputs'], { encoding: 'utf8' })
    .split(/^Sink Input #/m)
    .slice(1);
const fromWebView = (block) => /application\.process\.binary = "WebKitWebProces/.test(block);

const signIn = (who) => signInAndReload(s, who);

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: EMAIL, name: 'Hal' });
  dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-help-'));
  recorder = installLinkRecorder({ dataHome });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
}

export async function after() {
  recorder?.remove();
  await s?.close();
  await standin?.stop();
  if (dataHome) fs.rmSync(dataHome, { recursive: true, force: true });
}

test('signing in with unread notifications plays the notification sound on the sound server', async () => {
  await standin.notifications({ email: EMAIL, count: 3 });
  const sink = monitorSink(dataHome, 'notification-sound');
  try {
    await waitFor(() => sink.recordedSeconds() > 0.2, 'the sink monitor recording');
    assertEqual(sink.loudSamples(), 0, 'nothing heard before the sign-in');
    await signIn(account);
    await pageShown('HomePage');
    await waitFor(
      () => s.execute(() => document.querySelector('[data-testid="notification-badge"]')?.textContent === '3'),
      'the badge "3"',
    );
    // The program's own player plays it (at least 50 ms of sound); the page opens no stream itself.
    await waitFor(() => sink.loudSamples() > 2400, 'the notification sound on the sink', 15000);
    assertEqual(sinkInputs().filter(fromWebView).length, 0, 'no playback stream of the web view');
  } finally {
    sink.stop();
  }
});

test('the help page\'s mail link reaches the mail handler and the view stays on /help', async () => {
  await s.navigate('app://localhost/help');
  await pageShown('HelpPage');
  const link = await s.browser.$('a[href^="mailto:"]');
  assertEqual(await link.getAttribute('href'), 'mailto:support@voxlane.app');
  await link.click();
  assertEqual(await recorder.waitFor(1), ['mailto:support@voxlane.app']);
  assertEqual(await s.execute(() => location.pathname), '/help');
  assert(await s.execute(() => document.querySelector('[data-page="HelpPage"]') !== null), 'the help page is still shown');
  const keys = await s.execute(() => [...document.querySelectorAll('[data-slot="key-cap"]')].map((k) => k.textContent));
  // The Open Settings row names no key.
  assertEqual(keys, ['Insert', 'Escape']);
});
