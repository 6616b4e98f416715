// The local service (scripts/local-service --data DIR), started as scripts/run starts it: its state survives a
// restart, a damaged state file is set aside and reported, the mailed codes are printed, and it
// listens on 127.0.0.1 only, with no control API.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { startLocalService } from '../../service/lib/start.mjs';
import { readTestToken } from '../../service/lib/token.mjs';
import { Accounts } from '../../service/lib/auth.mjs';
import { LocalState } from '../../service/lib/local_state.mjs';
import { WebData } from '../../service/lib/web_api.mjs';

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
  const recordings = path.join(dir, 'recordings');
  const files = ['service.db', 'service.db-wal'].map((f) => path.join(dir, f)).filter((f) => fs.existsSync(f));
  for (const [file, mode] of [[dir, 0o700], [recordings, 0o700], ...files.map((f) => [f, 0o600]), ...fs.readdirSync(recordings).map((f) => [path.join(recordings, f), 0o600])])
    assert.equal(fs.statSync(file).mode & 0o777, mode, file);
  assert.equal(fs.readdirSync(recordings).length, 1);
  for (const file of files) assert.ok(!fs.readFileSync(file).toString('latin1').includes('Secret123'), file);
});

// A state file as the service before the database wrote it (the same code, local_state.mjs, with
// its accounts and stores): an account signed in, a note, a transcription and a recording.
function oldStateFile(dir) {
  const accounts = new Accounts();
  const webData = new WebData();
  const user = accounts.create({ email: 'old@example.com', password: 'Secret123', name: 'Old' });
  const tokens = accounts.issue(user);
  const stores = webData.of(user.id);
  stores.notes.set('note-old', { id: 'note-old', content: 'Kept from before', created_at: '2026-01-01T10:00:00Z', modified_at: '2026-01-01T10:00:00Z', is_deleted: false, updated_at: '2026-01-01T10:00:00Z' });
  for (let i = 0; i < 3; i++)
    stores.transcriptions.set(`t-${i}`, { id: `t-${i}`, raw_text: `words ${i}`, timestamp: `2026-01-0${i + 1}T09:00:00Z`, paste_count: 0, created_at: '2026-01-01T09:00:00Z', updated_at: '2026-01-01T09:00:00Z' });
  const wav = Buffer.from('RIFF old recording bytes');
  webData.audio.set('audio-old', { id: 'audio-old', file_path: `audio/${user.id}/t-0.wav`, file_size_bytes: wav.length, expires_at: null, privacy_mode: false, user_id: user.id, transcription_id: 't-0', data: wav, deleted: false });
  new LocalState(dir, () => {}).save({ secret: 'old-secret', accounts: accounts.toState(), webData: Object.fromEntries(['users', 'community', 'likes', 'pictures', 'audio', 'training', 'teams'].map((k) => [k, webData[k]])) });
  return { user, tokens, wav };
}

test('a state file of the last version is imported once, in full, and set aside', async () => {
  const dir = path.join(root, 'import');
  const old = oldStateFile(dir);
  for (const round of ['first start', 'second start']) {
    const s = await start(dir);
    const me = await s.call('GET', '/auth/me', { token: old.tokens.access_token });
    assert.equal(me.status, 200, `${round}: the old access token signs in`);
    const notes = await s.call('GET', '/api/notes', { token: old.tokens.access_token });
    assert.equal(notes.status, 200, `${round}: ${JSON.stringify(notes.body)}`);
    assert.deepEqual(notes.body.notes.map((n) => n.content), ['Kept from before'], round);
    const history = await s.call('GET', '/api/transcriptions?limit=2', { token: old.tokens.access_token });
    assert.deepEqual(history.body.transcriptions.map((t) => t.id), ['t-2', 't-1'], round);
    assert.equal(history.body.has_more, true, round);
    const download = await fetch(`${s.url}/storage/audio/audio-old/download`, { headers: { authorization: `Bearer ${old.tokens.access_token}` } });
    assert.deepEqual(Buffer.from(await download.arrayBuffer()), old.wav, round);
    await s.stop();
    assert.equal(fs.existsSync(path.join(dir, 'state.json')), false, `${round}: the state file is still in place`);
    assert.equal(fs.readdirSync(dir).filter((f) => f.startsWith('state.json.imported-')).length, 1, round);
  }
  // The old refresh token still refreshes (once), and the password still signs in.
  const s = await start(dir);
  try {
    assert.equal((await s.call('POST', '/auth/refresh', { json: { refresh_token: old.tokens.refresh_token } })).status, 200);
    assert.equal((await s.call('POST', '/auth/refresh', { json: { refresh_token: old.tokens.refresh_token } })).status, 401);
    assert.equal((await s.call('POST', '/auth/login', { json: { email: 'old@example.com', password: 'Secret123' } })).status, 200);
  } finally {
    await s.stop();
  }
});

test('a damaged state file is set aside with a message and the service starts empty', async () => {
  const dir = path.join(root, 'damaged');
  fs.mkdirSync(dir, { recursive: true });
  const damaged = '{"version":1,"secret":"x","accounts":{"users":';
  fs.writeFileSync(path.join(dir, 'state.json'), damaged);
  const s = await start(dir);
  assert.equal((await s.call('POST', '/auth/check-email', { json: { email: 'bo@example.com' } })).body.exists, false);
  await s.stop();
  const aside = fs.readdirSync(dir).filter((f) => f.startsWith('state.json.damaged-'));
  assert.equal(aside.length, 1);
  assert.equal(fs.readFileSync(path.join(dir, aside[0]), 'utf8'), damaged, 'kept as it was');
  assert.match(s.stderrText(), /the state file .*state\.json is damaged .*set aside as /);
});

test('changes that overlap (uploads waiting for their files) each keep their own across a restart', async () => {
  const dir = path.join(root, 'overlap');
  let s = await start(dir);
  try {
    const email = 'ov@example.com';
    const reg = await s.call('POST', '/auth/register', { json: { email, password: 'Secret123' } });
    const code = codeOf(await s.nextLine(new RegExp(`^Verification code for ${email}`)));
    await s.call('POST', '/auth/verify-email', { json: { email, code } });
    const token = reg.body.access_token;
    const userId = readTestToken(token).sub;
    const upload = (i) => {
      const form = new FormData();
      form.append('user_id', userId);
      form.append('transcription_id', `t-${i}`);
      form.append('privacy_mode', 'false');
      form.append('file', new Blob([Buffer.alloc(200_000, i)], { type: 'audio/wav' }), 'recording.wav');
      return fetch(`${s.url}/storage/audio`, { method: 'POST', body: form, headers: { authorization: `Bearer ${token}` } }).then(async (r) => ({ status: r.status, id: (await r.json()).id }));
    };
    const answers = await Promise.all(Array.from({ length: 6 }, (_, i) => (i % 2 ? s.call('POST', '/api/transcriptions', { token, json: { id: `t-${i}`, raw_text: `text ${i}`, timestamp: `2026-01-0${i + 1}T00:00:00Z` } }) : upload(i))));
    for (const a of answers) assert.equal(a.status, 200);
    await s.stop();
    s = await start(dir);
    const history = await s.call('GET', '/api/transcriptions', { token });
    assert.deepEqual(history.body.transcriptions.map((t) => t.id), ['t-5', 't-3', 't-1']);
    for (const [i, a] of answers.entries()) {
      if (i % 2) continue;
      const back = await fetch(`${s.url}/storage/audio/${a.id}/download`, { headers: { authorization: `Bearer ${token}` } });
      assert.equal(back.status, 200, `recording ${i}`);
      assert.ok(Buffer.from(await back.arrayBuffer()).equals(Buffer.alloc(200_000, i)), `recording ${i} read back`);
    }
  } finally {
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
      // Only a verified account may change its address.
      ['e-mail change', async () => {
        const code = codeOf(s.printed.findLast((l) => l.startsWith('Verification code')));
        assert.equal((await s.call('POST', '/auth/verify-email', { json: { email, code } })).body.success, true);
        return s.call('POST', '/auth/request-email-change', { token: pair.access_token, json: { new_email: 'cy2@example.com', password: 'Secret123' } });
      }, 'E-mail change code for cy2@example.com'],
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
