// The main window's community requests on the real program, against the stand-in service on
// 127.0.0.1: the webview's CORS preflight from the app origin, then the profile request with the
// session's bearer token and the client identification.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { tokenDigest } from '../standin/lib/token.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-community-'));
let s;
let standin;
let account;

const PROFILE = '/api/community/profile';

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'ada@example.com', name: 'Ada' });
  const joined = await fetch(`${standin.url}/api/community/join`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'ada_w' }),
  });
  assertEqual(joined.status, 200);
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('the profile request passes the preflight from app://localhost with the token and the client header', async () => {
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
  await s.browser.refresh();
  await s.waitForBridge();

  await standin.waitForLog((e) => e.kind === 'request' && e.path === PROFILE && e.method === 'GET', { timeoutMs: 30000 });
  const log = await standin.log();
  // Each request's answer is the next response on its connection.
  const answerTo = (request) => log.slice(log.indexOf(request) + 1).find((e) => e.kind === 'response' && e.conn === request.conn);
  const profileRequests = log.filter((e) => e.kind === 'request' && e.path === PROFILE);

  const preflight = profileRequests.find((e) => e.method === 'OPTIONS');
  assert(preflight, `a preflight for the profile: ${JSON.stringify(profileRequests.map((e) => e.method))}`);
  assertEqual(preflight.headers.origin, 'app://localhost');
  assertEqual(preflight.headers['access-control-request-method'], 'GET');
  const asked = preflight.headers['access-control-request-headers'].split(',').map((h) => h.trim().toLowerCase()).sort();
  assertEqual(asked, ['authorization', 'content-type', 'x-voxlane-client']);
  assert(answerTo(preflight)?.status < 300, `the preflight is allowed: ${JSON.stringify(answerTo(preflight))}`);

  const get = profileRequests.find((e) => e.method === 'GET');
  assert(log.indexOf(preflight) < log.indexOf(get), 'the preflight comes first');
  assertEqual(get.headers.origin, 'app://localhost');
  assertEqual([get.authScheme, get.authTokenSha256 === tokenDigest(account.access_token)], ['Bearer', true]);
  const client = Object.fromEntries(get.headers['x-voxlane-client'].split(';').map((pair) => pair.trim().split('=')));
  assertEqual(client, { platform: 'desktop', channel: 'dmg', version: client.version, os: 'linux' });
  assertEqual(answerTo(get)?.status, 200);
});
