// The update feed route over https beside plain http on one port (--plain-too), its scenario, the
// channel header in the log, and the newest-version header on every answer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { makeTestCerts } from '../lib/tls.mjs';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-updates-'));
let certs;
let standin;
before(async () => {
  certs = makeTestCerts(dir);
  standin = await launchStandin({ args: ['--tls', '--cert', certs.localhost, '--plain-too'] });
});
after(async () => {
  await standin.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

const port = () => new URL(standin.url).port;

function secureGet(pathName, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = https.request({ host: '127.0.0.1', port: port(), path: pathName, headers, ca: fs.readFileSync(certs.ca) }, (res) => {
      let body = '';
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('one port answers https and plain http; the base URL is the plain one', async () => {
  await standin.reset();
  assert.match(standin.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.equal((await secureGet('/s2/favicons?domain=a&sz=64')).status, 200);
  assert.equal((await fetch(`${standin.url}/s2/favicons?domain=a&sz=64`)).status, 200);
  const requests = (await standin.log()).filter((e) => e.kind === 'request');
  assert.equal(requests.length, 2);
  assert.notEqual(requests[0].conn, requests[1].conn);
});

test('the feed answers nothing newer by default, a release when scripted, and logs the channel header', async () => {
  await standin.reset();
  const feed = '/api/updates/stable/linux-x86_64/2.24.3';
  const none = await secureGet(feed, { 'X-Update-Channel': 'beta' });
  assert.equal(none.status, 204);
  const release = { version: '2.25.0', url: 'https://127.0.0.1/p', signature: 's' };
  await standin.setScenario({ updates: { default: { status: 200, body: release } } });
  const offered = await secureGet(feed);
  assert.equal(offered.status, 200);
  assert.deepEqual(JSON.parse(offered.body), release);
  const channels = (await standin.log())
    .filter((e) => e.kind === 'request' && e.path === feed)
    .map((e) => e.headers['x-update-channel'] ?? null);
  assert.deepEqual(channels, ['beta', null]);
});

test('latestAppVersion adds the header to every answer, exposed to other origins, never to the control API', async () => {
  await standin.setScenario({ latestAppVersion: '2.25.0' });
  for (const route of ['/auth/me', '/no/such/route', '/api/notes']) {
    const answer = await fetch(`${standin.url}${route}`);
    assert.equal(answer.headers.get('x-latest-app-version'), '2.25.0', route);
    assert.equal(answer.headers.get('access-control-expose-headers'), 'X-Latest-App-Version', route);
  }
  const control = await fetch(`${standin.url}/_standin/scenario`);
  assert.equal(control.headers.get('x-latest-app-version'), null);
  await standin.reset();
  assert.equal((await fetch(`${standin.url}/auth/me`)).headers.get('x-latest-app-version'), null);
});
