// The System settings page on the real program, against the stand-in service on the build's port:
// "Launch at login" writes and removes the autostart entry in a private configuration folder, and
// "Check" with "Early Access Updates" on reaches the update feed (the stand-in over https on the
// same port, trusted through SSL_CERT_FILE) with the beta channel header.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { makeTestCerts } from '../standin/lib/tls.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-system-'));
const dataHome = path.join(home, 'data');
const configHome = path.join(home, 'config');
const entry = path.join(configHome, 'autostart', 'Voxlane.desktop');
const FEED = '/api/updates/stable/linux-x86_64/2.24.3';
let s;
const { waitFor } = pageWaits(() => s);
let standin;
let account;

const pageText = () => s.execute(() => document.body.innerText);
const shows = (text) => waitFor(async () => (await pageText()).includes(text), `"${text}" on the page`);
const toggle = async (label) => {
  const control = await s.browser.$(`button[role="switch"][aria-label="${label}"]`);
  await control.waitForClickable({ timeout: 30000 });
  await control.click();
};
const switchIs = (label, checked) =>
  waitFor(
    () => s.execute((l) => document.querySelector(`button[role="switch"][aria-label="${l}"]`)?.getAttribute('aria-checked'), label)
      .then((state) => state === String(checked)),
    `"${label}" ${checked ? 'on' : 'off'}`,
  );
const feedRequests = async () =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.path === FEED);

export async function before() {
  const certs = makeTestCerts(path.join(home, 'certs'));
  standin = await launchStandin({
    args: ['--port', process.env.VOXLANE_STANDIN_PORT, '--tls', '--cert', certs.localhost, '--plain-too'],
  });
  account = await standin.account({ email: 'sys@example.com', name: 'Sam' });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: {
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: configHome,
      SSL_CERT_FILE: certs.ca,
      NO_AT_BRIDGE: '1',
      VOXLANE_API_URL: standin.url,
    },
  });
  await s.switchTo('main');
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
  await s.navigate('app://localhost/settings/system');
  await shows('Early Access Updates');
}

export async function after() {
  await s?.close();
  await standin?.stop();
  fs.rmSync(home, { recursive: true, force: true });
}

test('the first opening turns start at sign-in on; "Launch at login" removes and restores the autostart entry', async () => {
  await waitFor(() => fs.existsSync(entry), `the autostart entry ${entry}`);
  await switchIs('Launch at login', true);
  const text = fs.readFileSync(entry, 'utf8');
  assert(/^Exec=.*voxlane/m.test(text), `the entry runs the program:\n${text}`);
  assertEqual(await s.execute(() => localStorage.getItem('system_settings')), null, 'nothing stored before a change');

  await toggle('Launch at login');
  await waitFor(() => !fs.existsSync(entry), 'the entry removed');
  await switchIs('Launch at login', false);
  assert((await s.execute(() => localStorage.getItem('system_settings'))).startsWith('{"launchAtLogin":false,'));
  await toggle('Launch at login');
  await waitFor(() => fs.existsSync(entry), 'the entry back');
});

test('Check with "Early Access Updates" on reaches the feed with the beta channel header', async () => {
  // The splash asked the feed at start, on the stable channel.
  await waitFor(async () => (await feedRequests()).length >= 1, 'the start-up check');
  const first = await feedRequests();
  assert(first.every((e) => e.headers['x-update-channel'] === undefined), 'no channel header at start');

  await toggle('Early Access Updates');
  await switchIs('Early Access Updates', true);
  const check = await s.browser.$('//button[normalize-space()="Check"]');
  await check.click();
  await shows("You're up to date");
  const requests = await feedRequests();
  assertEqual(requests.length, first.length + 1, 'one more feed request');
  assertEqual(requests.at(-1).headers['x-update-channel'], 'beta');
  assert(requests.at(-1).headers['user-agent']?.startsWith('voxlane-updater/'), 'the program asked');
});
