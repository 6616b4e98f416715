// --tls with certificates made at test time: a client that verifies host names accepts the
// localhost certificate from the test CA and refuses another host's and the untrusted CA's.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { makeTestCerts } from '../lib/tls.mjs';
import { runNative } from './native_client.mjs';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-tls-'));
let certs;
const servers = {};
before(async () => {
  certs = makeTestCerts(dir);
  for (const name of ['localhost', 'otherHost', 'untrusted'])
    servers[name] = await launchStandin({ args: ['--tls', '--cert', certs[name]] });
});
after(async () => {
  for (const s of Object.values(servers)) await s.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

const portOf = (s) => new URL(s.url).port;

// A GET over https to 127.0.0.1, checked against `host`; resolves with the status or the error code.
function get(server, host, ca) {
  return new Promise((resolve) => {
    const servername = host === '127.0.0.1' ? undefined : host;
    const req = https.request({ host: '127.0.0.1', servername, port: portOf(server), path: '/s2/favicons?domain=a&sz=64', ca },
      (res) => (res.resume(), resolve(res.statusCode)));
    req.on('error', (err) => resolve(err.code));
    req.end();
  });
}

test('https and wss: the test CA and host names decide', async () => {
  const ca = fs.readFileSync(certs.ca);
  const cases = [
    ['localhost', 'localhost', 200],
    ['localhost', '127.0.0.1', 200],
    ['otherHost', 'localhost', 'ERR_TLS_CERT_ALTNAME_INVALID'],
    ['untrusted', 'localhost', 'UNABLE_TO_VERIFY_LEAF_SIGNATURE'],
  ];
  for (const [server, host, expected] of cases) assert.equal(await get(servers[server], host, ca), expected, `${server} as ${host}`);
  // Without the test CA nothing of ours is trusted.
  assert.equal(await get(servers.localhost, 'localhost', undefined), 'UNABLE_TO_VERIFY_LEAF_SIGNATURE');
});

test('a whole session over wss with the test CA', async () => {
  const ca = fs.readFileSync(certs.ca);
  const url = `https://localhost:${portOf(servers.localhost)}`;
  // localhost may resolve to ::1 first, where nothing listens: the name goes to 127.0.0.1.
  const lookup = (host, options, cb) => cb(null, [{ address: '127.0.0.1', family: 4 }]);
  const events = await runNative(url, { wsOptions: { ca, lookup } });
  assert.deepEqual(events, ['text:{"type":"auth_ok"}', 'text:{"type":"transcription","text":"Hello from the stand-in.","is_final":true}']);
});

test('OpenSSL trusts the test CA through SSL_CERT_FILE, as the program does', () => {
  const cases = [
    ['localhost', 0],
    ['otherHost', 1],
    ['untrusted', 1],
  ];
  for (const [server, status] of cases) {
    const r = spawnSync('openssl', ['s_client', '-connect', `127.0.0.1:${portOf(servers[server])}`, '-servername', 'localhost',
      '-verify_hostname', 'localhost', '-verify_return_error', '-brief'],
    { input: '', env: { ...process.env, SSL_CERT_FILE: certs.ca, SSL_CERT_DIR: '/nonexistent' }, encoding: 'utf8' });
    assert.equal(r.status, status, `${server}: ${r.stderr}`);
  }
});
