// The local service (scripts/local-service --data DIR), started as scripts/run starts it: its state survives a
// restart, a damaged state file is set aside and reported, the mailed codes are printed, and it
// listens on 127.0.0.1 only, with no control API.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { startLocalService } from '../../../service/lib/start.mjs';
import { readTestToken } from '../../../service/lib/token.mjs';

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-local-service-test-'));
after(() => fs.rmSync(root, { recursive: true, force: true }));

// A service on its own folder with the printed lines collected; `nextLine(pattern, from)` waits for
// one at index `from` or later.
async function start(dir, options = {}) {
  const printed = [];
  const waiters = [];
  const service = await startLocalService({
    dir, port: 0, stderr: 'pipe', ...options,
    onLine: (line) => {
      printed.push(line);
      for (const w of waiters.splice(0)) w();
    },
  });
  const nextLine = async (pattern, from = 0, timeoutMs = 15000) => {
    const search = () => printed.slice(from).find((l) => pattern.test(l));
    let timer;
    const deadline = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no line ${pattern} within ${timeoutMs} ms: ${printed.join(' | ')}`)), timeoutMs);
    });
    try {
      while (!search()) await Promise.race([new Promise((r) => waiters.push(r)), deadline]);
    } finally {
      clearTimeout(timer);
    }
    return search();
  };
  const call = async (method, route, { token, json, body, headers = {} } = {}) => {
    const res = await fetch(service.url + route, {
      method,
      headers: { ...(json ? { 'content-type': 'application/json' } : {}), ...(token ? { authorization: `Bearer ${token}` } : {}), origin: 'app://localhost', ...headers },
      body: json ? JSON.stringify(json) : body,
    });
    const text = await res.text();
    let parsed = text;
    try {
      parsed = JSON.parse(text);
    } catch {
      // a text answer
    }
    return { status: res.status, body: parsed };
  };
  return { ...service, printed, nextLine, call };
}

const codeOf = (line) => line.match(/: (\d{6})$/)[1];

test('a registration, its code, a note and a recording survive a restart; the user stays signed in', async () => {
  const dir = path.join(root, 'restart');
  let s = await start(dir);
  const email = 'ana@example.com';
  const reg = await s.call('POST', '/auth/register', { json: { email, password: 'Secret123', name: 'Ana' } });
  assert.equal(reg.status, 200);
  const code = codeOf(await s.nextLine(new RegExp(`^Verification code for ${email}: \\d{6}$`)));
  assert.equal((await s.call('POST', '/auth/verify-email', { json: { email, code } })).body.success, true);
  const token = reg.body.access_token;
  const note = { id: 'note-1', content: 'Buy bread', created_at: '2026-01-02T10:00:00Z', modified_at: '2026-01-02T10:00:00Z' };
  assert.equal((await s.call('POST', '/api/notes', { token, json: note })).status, 200);
  assert.equal((await s.call('POST', '/api/onboarding/complete', { token, json: { step: 7 } })).status, 200);
  const wav = Buffer.from('RIFF....WAVEfmt recorded bytes');
  const form = new FormData();
  form.append('user_id', readTestToken(token).sub);
  form.append('privacy_mode', 'false');
  form.append('file', new Blob([wav], { type: 'audio/wav' }), 'recording.wav');
  const upload = await fetch(`${s.url}/storage/audio`, { method: 'POST', body: form, headers: { authorization: `Bearer ${token}` } });
  assert.equal(upload.status, 200);
  const audioId = (await upload.json()).id;
  await s.stop();

  s = await start(dir);
  const me = await s.call('GET', '/auth/me', { token });
  assert.equal(me.status, 200, 'the old access token still signs in');
  assert.equal(me.body.email, email);
  assert.equal(me.body.email_verified, true);
  assert.equal(me.body.passwordHash, undefined);
  assert.deepEqual((await s.call('GET', '/api/onboarding/status', { token })).body, { completed: true, current_step: 7 });
  const notes = await s.call('GET', '/api/notes', { token });
  assert.ok(JSON.stringify(notes.body).includes('Buy bread'), JSON.stringify(notes.body));
  const userId = me.body.id;
  const download = await fetch(`${s.url}/storage/audio/${audioId}/download?user_id=${userId}`, { headers: { authorization: `Bearer ${token}` } });
  assert.equal(download.status, 200);
  assert.deepEqual(Buffer.from(await download.arrayBuffer()), wav);
  const login = await s.call('POST', '/auth/login', { json: { email, password: 'Secret123' } });
  assert.equal(login.status, 200, 'the password still signs in');
  assert.equal((await s.call('POST', '/auth/login', { json: { email, password: 'wrong' } })).status, 401);
  await s.stop();

  // Private to the user: the folders 0700, the files 0600, and no password in clear text.
  for (const [file, mode] of [[dir, 0o700], [path.join(dir, 'blobs'), 0o700], [path.join(dir, 'state.json'), 0o600], ...fs.readdirSync(path.join(dir, 'blobs')).map((f) => [path.join(dir, 'blobs', f), 0o600])])
    assert.equal(fs.statSync(file).mode & 0o777, mode, file);
  assert.equal(fs.readdirSync(path.join(dir, 'blobs')).length, 1);
  assert.ok(!fs.readFileSync(path.join(dir, 'state.json'), 'utf8').includes('Secret123'));
});

test('a damaged state file is set aside with a message and the service starts empty', async () => {
  const dir = path.join(root, 'damaged');
  let s = await start(dir);
  await s.call('POST', '/auth/register', { json: { email: 'bo@example.com', password: 'Secret123' } });
  await s.stop();
  const cases = [
    ['half a file', (text) => text.slice(0, text.length / 2)],
    ['another JSON document', () => '{"hello":"world"}'],
  ];
  for (const [what, damage] of cases) {
    const damaged = damage(fs.readFileSync(path.join(dir, 'state.json'), 'utf8'));
    fs.writeFileSync(path.join(dir, 'state.json'), damaged);
    s = await start(dir);
    assert.equal((await s.call('POST', '/auth/check-email', { json: { email: 'bo@example.com' } })).body.exists, false, what);
    await s.stop();
    const aside = fs.readdirSync(dir).filter((f) => f.startsWith('state.json.damaged-'));
    assert.equal(aside.length, 1, what);
    assert.equal(fs.readFileSync(path.join(dir, aside[0]), 'utf8'), damaged, `${what}: kept as it was`);
    assert.match(s.stderrText(), new RegExp(`the state file ${path.join(dir, 'state.json')} is damaged .*set aside as ${path.join(dir, aside[0])}`), what);
    fs.rmSync(path.join(dir, aside[0]));
    // Put an account back for the next case.
    s = await start(dir);
    await s.call('POST', '/auth/register', { json: { email: 'bo@example.com', password: 'Secret123' } });
    await s.stop();
  }
});

test('every mailed code is printed as one line', async () => {
  const s = await start(path.join(root, 'codes'));
  try {
    const email = 'cy@example.com';
    const { body: pair } = await s.call('POST', '/auth/register', { json: { email, password: 'Secret123' } });
    const cases = [
      ['verification', () => s.call('POST', '/auth/resend-verification', { json: { email } }), `Verification code for ${email}`],
      ['reset', () => s.call('POST', '/auth/forgot-password', { json: { email } }), `Password reset code for ${email}`],
      ['e-mail change', () => s.call('POST', '/auth/request-email-change', { token: pair.access_token, json: { new_email: 'cy2@example.com', password: 'Secret123' } }), 'E-mail change code for cy2@example.com'],
    ];
    for (const [what, ask, prefix] of cases) {
      const from = s.printed.length;
      await ask();
      await s.nextLine(new RegExp(`^${prefix}: \\d{6}$`), from);
      assert.equal(s.printed.slice(from).length, 1, what);
    }
    const reset = codeOf(s.printed.findLast((l) => l.startsWith('Password reset code')));
    assert.equal((await s.call('POST', '/auth/reset-password', { json: { email, code: reset, new_password: 'Other4567' } })).body.success, true);
  } finally {
    await s.stop();
  }
});

test('it listens on 127.0.0.1 only and offers no control API and no provider sign-in', async () => {
  const s = await start(path.join(root, 'listen'));
  try {
    const { port, hostname } = new URL(s.url);
    assert.equal(hostname, '127.0.0.1');
    // Every listening TCP socket of the port, IPv4 and IPv6, from the kernel's tables.
    const listening = ['/proc/net/tcp', '/proc/net/tcp6']
      .flatMap((f) => (fs.existsSync(f) ? fs.readFileSync(f, 'utf8').split('\n').slice(1) : []))
      .map((l) => l.trim().split(/\s+/))
      .filter((c) => c.length > 3 && c[3] === '0A' && parseInt(c[1].split(':')[1], 16) === Number(port))
      .map((c) => c[1].split(':')[0]);
    assert.deepEqual(listening, ['0100007F']);
    for (const route of ['/_standin/log', '/_standin/mailbox?email=a@b.c', '/_standin/scenario'])
      assert.equal((await s.call('GET', route)).status, 404, route);
    assert.equal((await s.call('POST', '/_standin/accounts', { json: { email: 'x@example.com' } })).status, 404);
    const page = await s.call('GET', '/auth/google/redirect?session_id=abc');
    assert.match(page.body, /offers e-mail sign-in only/);
    assert.equal((await s.call('GET', '/auth/microsoft/poll?session_id=abc')).body.status, 'error');
    assert.equal((await s.call('GET', '/api/updates/stable/linux/1.0.0')).status, 204);
  } finally {
    await s.stop();
  }
});
