// The local service against an attacker and a fault injector: the real service on a real data
// folder, started as scripts/run starts it, on 127.0.0.1 only. Each case says what it sends and
// what the service must answer; after every case the service still answers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startLocalService } from '../../service/lib/start.mjs';
import { runNative } from '../standin/test/native_client.mjs';

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-service-attacks-'));
after(() => fs.rmSync(root, { recursive: true, force: true }));

const PASSWORD = 'Secret123';

// One request with full control of its head (Host, Origin, Content-Type): { status, headers, body }.
function request(base, method, target, { headers = {}, body, token } = {}) {
  const url = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: '127.0.0.1', port: url.port, method, path: target, agent: false,
      headers: { host: url.host, ...(token ? { authorization: `Bearer ${token}` } : {}), ...headers },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const data = Buffer.concat(chunks);
        let parsed = data.toString('utf8');
        try {
          parsed = JSON.parse(parsed);
        } catch {
          // not JSON
        }
        resolve({ status: res.statusCode, headers: res.headers, body: parsed, bytes: data });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const json = (value) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });

// Raw bytes on a fresh connection; resolves with what came back before the service closed it.
function raw(base, bytes) {
  const { port } = new URL(base);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => socket.write(bytes));
    let text = '';
    socket.on('data', (d) => (text += d));
    socket.on('end', () => resolve(text));
    socket.on('close', () => resolve(text));
    socket.on('error', reject);
    socket.setTimeout(10000, () => socket.destroy(new Error('no answer within 10 s')));
  });
}

// A running service with its printed lines; `code(pattern)` waits for the newest printed code.
async function start(dir) {
  const printed = [];
  const waiters = [];
  const service = await startLocalService({
    dir, port: 0, stderr: 'pipe',
    onLine: (line) => {
      printed.push(line);
      for (const w of waiters.splice(0)) w();
    },
  });
  const code = async (prefix, from = 0) => {
    const deadline = Date.now() + 15000;
    for (;;) {
      const line = printed.slice(from).findLast((l) => l.startsWith(prefix));
      if (line) return line.match(/: (\d{6})$/)[1];
      if (Date.now() > deadline) throw new Error(`no "${prefix}" line within 15 s: ${printed.join(' | ')}`);
      await new Promise((r) => {
        waiters.push(r);
        setTimeout(r, 200);
      });
    }
  };
  return { ...service, printed, code };
}

// A verified account: { email, user, access_token, refresh_token }.
async function account(s, email) {
  const from = s.printed.length;
  const reg = await request(s.url, 'POST', '/auth/register', json({ email, password: PASSWORD }));
  assert.equal(reg.status, 200, JSON.stringify(reg.body));
  const code = await s.code(`Verification code for ${email}`, from);
  assert.equal((await request(s.url, 'POST', '/auth/verify-email', json({ email, code }))).body.success, true);
  const me = await request(s.url, 'GET', '/auth/me', { token: reg.body.access_token });
  return { email, user: me.body, ...reg.body };
}

// A multipart upload as the program sends it.
function recordingForm(userId, bytes, transcriptionId = 'rec-1') {
  const boundary = 'voxlaneboundary';
  const field = (name, value) => `--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`;
  const head = field('user_id', userId) + field('transcription_id', transcriptionId) + field('audio_duration_ms', '1000') + field('privacy_mode', 'false') +
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="recording.wav"\r\nContent-Type: audio/wav\r\n\r\n`;
  return { headers: { 'content-type': `multipart/form-data; boundary=${boundary}` }, body: Buffer.concat([Buffer.from(head), bytes, Buffer.from(`\r\n--${boundary}--\r\n`)]) };
}

async function alive(s, who) {
  const res = await request(s.url, 'POST', '/api/notes', { token: who.access_token, ...json({ content: 'still here' }) });
  assert.equal(res.status, 200, `the service no longer takes a note: ${res.status} ${JSON.stringify(res.body)}`);
}

describe('service attack cases', () => {
  let s;
  let ana;
  let bo;
  before(async () => {
    s = await start(path.join(root, 'attacks'));
    ana = await account(s, 'ana@example.com');
    bo = await account(s, 'bo@example.com');
  });
  after(() => s?.stop());

  test('service: malformed requests answer 400 and the service goes on', async () => {
    const cases = [
      ['a broken percent escape in a path', 'GET /api/notes/%E0%A4%A HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n\r\n', /^HTTP\/1\.1 400/],
      ['an absolute target with a broken host', 'GET http://[::1 HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n\r\n', /^HTTP\/1\.1 400/],
      ['a request line that is not HTTP', 'HELLO\r\n\r\n', /^HTTP\/1\.1 400/],
      ['a broken escape on the socket path', 'GET /ws/%E0%A4%A?token=x HTTP/1.1\r\nHost: HOST\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n', /^HTTP\/1\.1 (400|404)/],
    ];
    const host = new URL(s.url).host;
    for (const [what, text, expected] of cases) {
      const answer = await raw(s.url, text.replaceAll('HOST', host));
      assert.match(answer, expected, what);
      await alive(s, ana);
    }
  });

  test('service: bodies are bounded, typed and nested at most 64 deep', async () => {
    const deep = (n) => '['.repeat(n) + ']'.repeat(n);
    const mib = 1024 * 1024;
    const cases = [
      ['JSON nested 20,000 deep', 'POST', '/api/transcriptions', { headers: { 'content-type': 'application/json' }, body: `{"id":"t1","raw_text":${deep(20000)}}` }, 400],
      ['JSON nested 65 deep', 'POST', '/api/transcriptions', { headers: { 'content-type': 'application/json' }, body: `{"x":${deep(64)}}` }, 400],
      ['JSON nested 64 deep', 'POST', '/api/transcriptions', { headers: { 'content-type': 'application/json' }, body: `{"id":"t2","x":${deep(63)}}` }, 200],
      ['JSON that does not parse', 'POST', '/api/transcriptions', { headers: { 'content-type': 'application/json' }, body: '{"id":' }, 400],
      ['JSON sent as text/plain', 'POST', '/api/notes', { headers: { 'content-type': 'text/plain' }, body: '{"content":"x"}' }, 415],
      ['JSON with no type', 'POST', '/auth/login', { body: JSON.stringify({ email: 'ana@example.com', password: PASSWORD }) }, 415],
      ['a form where JSON is due', 'POST', '/api/notes', recordingForm('x', Buffer.alloc(4)), 415],
      ['JSON over 1 MiB', 'POST', '/api/transcriptions', json({ id: 't3', raw_text: 'x'.repeat(mib) }), 413],
      ['a note of 2 MiB and one byte', 'POST', '/api/notes', json({ content: 'x'.repeat(2 * mib + 1) }), 413, 'Note is too long to sync'],
      ['a note of 2 MiB', 'POST', '/api/notes', json({ content: 'é'.repeat(mib) }), 200],
      ['a pushed note over 2 MiB', 'POST', '/api/notes/sync', json({ notes: [{ id: 'n1', content: 'x' }, { id: 'n2', content: 'x'.repeat(2 * mib + 1) }] }), 413, 'Note is too long to sync'],
      ['a notes body over 16 MiB', 'POST', '/api/notes/sync', json({ notes: Array.from({ length: 9 }, (_, i) => ({ id: `m${i}`, content: 'x'.repeat(2 * mib - 100) })) }), 413],
    ];
    for (const [what, method, route, options, status, detail] of cases) {
      const res = await request(s.url, method, route, { token: ana.access_token, ...options });
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.body).slice(0, 200)}`);
      if (detail) assert.equal(res.body.detail, detail, what);
    }
    // Nothing of the refused pushes was kept.
    const notes = await request(s.url, 'GET', '/api/notes?limit=100', { token: ana.access_token });
    assert.ok(!notes.body.notes.some((n) => n.id === 'n1' || n.id.startsWith('m')), 'a refused push left notes');
    await alive(s, ana);
  });

  test('service: only its own address is served and only the app page gets CORS', async () => {
    const { port } = new URL(s.url);
    const hosts = [[`127.0.0.1:${port}`, 200], [`localhost:${port}`, 200], [`[::1]:${port}`, 200], [`evil.example:${port}`, 403],
      [`127.0.0.1:${Number(port) + 1}`, 403], ['127.0.0.1', 403]];
    for (const [host, status] of hosts)
      assert.equal((await request(s.url, 'GET', '/auth/me', { token: ana.access_token, headers: { host } })).status, status, host);
    const origins = [['app://localhost', 'app://localhost'], ['https://evil.example', undefined], ['app://localhost.evil', undefined], ['null', undefined]];
    for (const [origin, allowed] of origins)
      for (const [method, route] of [['GET', '/api/notes'], ['GET', '/auth/me'], ['OPTIONS', '/api/notes'], ['OPTIONS', '/auth/login']]) {
        const res = await request(s.url, method, route, { token: ana.access_token, headers: { origin } });
        assert.equal(res.headers['access-control-allow-origin'], allowed, `${origin} ${method} ${route}`);
      }
  });

  test('service: recordings are reached only by their signed-in owner', async () => {
    const wav = Buffer.alloc(102400, 7);
    const noToken = await request(s.url, 'POST', '/storage/audio', recordingForm(ana.user.id, wav));
    assert.equal(noToken.status, 401);
    // A body that would be huge is refused by its token before it is read.
    assert.equal((await request(s.url, 'POST', '/storage/audio', { headers: { 'content-type': 'multipart/form-data; boundary=x', 'content-length': String(200 * 1024 * 1024) }, body: 'x' })).status, 401);
    assert.equal((await request(s.url, 'POST', '/storage/audio', { token: bo.access_token, ...recordingForm(ana.user.id, wav) })).status, 403, "an upload naming another user");
    assert.equal((await request(s.url, 'POST', '/storage/audio', { token: 'junk', ...recordingForm(ana.user.id, wav) })).status, 401);
    const up = await request(s.url, 'POST', '/storage/audio', { token: ana.access_token, ...recordingForm(ana.user.id, wav) });
    assert.equal(up.status, 200, JSON.stringify(up.body));
    const id = up.body.id;
    const cases = [
      ['info without a token', 'GET', `/storage/audio/${id}`, null, 401],
      ['download without a token', 'GET', `/storage/audio/${id}/download?user_id=${ana.user.id}`, null, 401],
      ["info with another user's token", 'GET', `/storage/audio/${id}`, bo, 404],
      ["download with another user's token naming the owner", 'GET', `/storage/audio/${id}/download?user_id=${ana.user.id}`, bo, 404],
      ["delete with another user's token naming the owner", 'DELETE', `/storage/audio/${id}?user_id=${ana.user.id}`, bo, 404],
      ['the owner reads it', 'GET', `/storage/audio/${id}/download?user_id=${ana.user.id}`, ana, 200],
      ['the owner deletes it', 'DELETE', `/storage/audio/${id}?user_id=${ana.user.id}`, ana, 200],
      ['then it is gone', 'GET', `/storage/audio/${id}/download?user_id=${ana.user.id}`, ana, 404],
    ];
    for (const [what, method, route, who, status] of cases) {
      const res = await request(s.url, method, route, { token: who?.access_token });
      assert.equal(res.status, status, what);
      if (what === 'the owner reads it') assert.equal(res.bytes.length, wav.length);
    }
    // Its bytes left the disk with it.
    const files = path.join(s.dir, 'recordings');
    assert.ok(!fs.readdirSync(files).some((name) => fs.statSync(path.join(files, name)).size === wav.length), 'the deleted recording is still on disk');
  });

  test('service: the recognition socket takes only a current token', async () => {
    for (const token of ['junk', bo.refresh_token]) {
      const events = await runNative(s.url, { token, untilAuthReply: true });
      assert.match(events[0], /^text:\{"type":"auth_error"/, `token ${token}`);
    }
    const web = await new Promise((resolve) => {
      const req = http.get({ host: '127.0.0.1', port: new URL(s.url).port, path: '/ws/transcribe?token=junk', headers: { connection: 'Upgrade', upgrade: 'websocket', 'sec-websocket-version': '13', 'sec-websocket-key': 'dGhlIHNhbXBsZSBub25jZQ==' } });
      req.on('response', (res) => resolve(res.statusCode));
      req.on('upgrade', () => resolve(101));
    });
    assert.equal(web, 401);
  });

  test('service: an address not verified may only verify, read itself and sign out', async () => {
    const from = s.printed.length;
    const reg = await request(s.url, 'POST', '/auth/register', json({ email: 'cy@example.com', password: PASSWORD }));
    const token = reg.body.access_token;
    const cases = [
      ['read itself', 'GET', '/auth/me', undefined, 200],
      ['write a note', 'POST', '/api/notes', { content: 'x' }, 401],
      ['list transcriptions', 'GET', '/api/transcriptions', undefined, 401],
      ['change its profile', 'PUT', '/auth/profile', { name: 'x' }, 403],
      ['change its address', 'POST', '/auth/request-email-change', { new_email: 'dy@example.com', password: PASSWORD }, 403],
    ];
    for (const [what, method, route, body, status] of cases)
      assert.equal((await request(s.url, method, route, { token, ...(body ? json(body) : {}) })).status, status, what);
    await s.code('Verification code for cy@example.com', from);
    assert.equal((await request(s.url, 'POST', '/auth/logout', { token })).status, 200);
  });

  test('service: codes are single use, expire after 5 wrong tries, and attempts are limited', async () => {
    const dee = await account(s, 'dee@example.com');
    let from = s.printed.length;
    await request(s.url, 'POST', '/auth/forgot-password', json({ email: dee.email }));
    const code = await s.code('Password reset code for dee@example.com', from);
    const wrong = String((Number(code) + 1) % 1_000_000).padStart(6, '0');
    assert.equal((await request(s.url, 'POST', '/auth/reset-password', json({ email: dee.email, code }))).status, 422, 'a reset without a new password');
    for (let i = 0; i < 5; i++)
      assert.equal((await request(s.url, 'POST', '/auth/reset-password', json({ email: dee.email, code: wrong, new_password: 'Other4567' }))).body.success, false);
    assert.equal((await request(s.url, 'POST', '/auth/reset-password', json({ email: dee.email, code, new_password: 'Other4567' }))).body.success, false, 'the right code after 5 wrong tries');
    // A new code works once, ends every session of the account and needs a valid password.
    from = s.printed.length;
    await request(s.url, 'POST', '/auth/forgot-password', json({ email: dee.email }));
    const second = await s.code('Password reset code for dee@example.com', from);
    assert.equal((await request(s.url, 'POST', '/auth/reset-password', json({ email: dee.email, code: second, new_password: 'short' }))).status, 422);
    assert.equal((await request(s.url, 'POST', '/auth/reset-password', json({ email: dee.email, code: second, new_password: 'Other4567' }))).body.success, true);
    assert.equal((await request(s.url, 'POST', '/auth/reset-password', json({ email: dee.email, code: second, new_password: 'Third4567' }))).body.success, false, 'a code used twice');
    assert.equal((await request(s.url, 'POST', '/auth/refresh', json({ refresh_token: dee.refresh_token }))).status, 401, 'a refresh token from before the reset');
    assert.equal((await request(s.url, 'GET', '/api/notes', { token: dee.access_token })).status, 401, 'an access token from before the reset');
    // Wrong passwords (with the wrong codes above, ten failures of the address in all) are answered,
    // then the address waits, even for the right one.
    let refusedAt = null;
    for (let i = 0; i < 10 && refusedAt === null; i++) {
      const status = (await request(s.url, 'POST', '/auth/login', json({ email: dee.email, password: `Wrong${i}abc` }))).status;
      if (status === 429) refusedAt = i;
      else assert.equal(status, 401);
    }
    assert.ok(refusedAt !== null, 'ten wrong passwords and no limit');
    const limited = await request(s.url, 'POST', '/auth/login', json({ email: dee.email, password: 'Other4567' }));
    assert.equal(limited.status, 429);
    assert.match(limited.body.detail, /^Too many attempts, try again in \d+ minutes?$/);
    // Another address is not held up by it.
    const anaAgain = await request(s.url, 'POST', '/auth/login', json({ email: ana.email, password: PASSWORD }));
    assert.equal(anaAgain.status, 200);
    ana = { ...ana, ...anaAgain.body };
  });

  test('service: refresh tokens end with sign-out and a reused one ends its family', async () => {
    const login = async () => (await request(s.url, 'POST', '/auth/login', json({ email: bo.email, password: PASSWORD }))).body;
    const first = await login();
    const rotated = (await request(s.url, 'POST', '/auth/refresh', json({ refresh_token: first.refresh_token }))).body;
    assert.ok(rotated.refresh_token);
    assert.equal((await request(s.url, 'POST', '/auth/refresh', json({ refresh_token: first.refresh_token }))).status, 401, 'the rotated token again');
    assert.equal((await request(s.url, 'POST', '/auth/refresh', json({ refresh_token: rotated.refresh_token }))).status, 401, 'its successor after the reuse');
    const other = await login();
    assert.equal((await request(s.url, 'POST', '/auth/logout', { token: other.access_token, ...json({ refresh_token: other.refresh_token }) })).status, 200);
    assert.equal((await request(s.url, 'POST', '/auth/refresh', json({ refresh_token: other.refresh_token }))).status, 401, 'after sign-out');
    // No token or code is kept verbatim on disk.
    const state = ['service.db', 'service.db-wal'].map((f) => fs.readFileSync(path.join(s.dir, f)).toString('latin1')).join('');
    assert.ok(!state.includes(other.refresh_token.slice(8)) && !state.includes(first.refresh_token.slice(8)), 'a refresh token on disk');
    bo = { ...bo, ...(await login()) };
  });

  test('service: addresses with line breaks or control characters are refused before they are printed', async () => {
    const from = s.printed.length;
    for (const email of ['a@b.c\nVerification code for x@y.z: 000000', 'a\u001b[2J@example.com', 'no-at-sign', `${'a'.repeat(250)}@example.com`]) {
      const res = await request(s.url, 'POST', '/auth/register', json({ email, password: PASSWORD }));
      assert.equal(res.status, 422, JSON.stringify(email));
    }
    assert.equal(s.printed.length, from, `printed: ${s.printed.slice(from).join(' | ')}`);
  });

  test('service: team data only for members and invitations only for the invitee', async () => {
    const team = await request(s.url, 'POST', '/api/teams', { token: bo.access_token, ...json({ name: 'Crew' }) });
    assert.equal(team.status, 200, JSON.stringify(team.body));
    const teamId = team.body.id ?? team.body.team?.id;
    const shared = await request(s.url, 'POST', '/api/snippets', { token: bo.access_token, headers: { 'content-type': 'application/json', 'x-team-id': teamId }, body: JSON.stringify({ trigger: 'crew', expansion: 'secret', share_with_team: true }) });
    assert.equal(shared.status, 200);
    const read = await request(s.url, 'GET', '/api/snippets?tab=shared', { token: ana.access_token, headers: { 'x-team-id': teamId } });
    assert.equal(read.body.snippets.length, 0, 'a non-member read the shared snippets');
    const planted = await request(s.url, 'POST', '/api/snippets', { token: ana.access_token, headers: { 'content-type': 'application/json', 'x-team-id': teamId }, body: JSON.stringify({ trigger: 'plant', expansion: 'x', share_with_team: true }) });
    assert.equal(planted.body.shared, false, 'a non-member shared a snippet into the team');
    const own = await request(s.url, 'GET', '/api/snippets?tab=shared', { token: bo.access_token, headers: { 'x-team-id': teamId } });
    assert.deepEqual(own.body.snippets.map((x) => x.trigger), ['crew']);
    const invite = await request(s.url, 'POST', `/api/teams/${teamId}/invitations`, { token: bo.access_token, ...json({ emails: [ana.email] }) });
    assert.equal(invite.status, 200, JSON.stringify(invite.body));
    const mine = await request(s.url, 'GET', '/api/teams/invitations/mine', { token: ana.access_token });
    const token = mine.body[0].token;
    assert.match(token, /^[A-Za-z0-9_-]{22}$/, 'an invitation token of 128 random bits');
    assert.equal((await request(s.url, 'GET', `/api/teams/invitations/${token}/info`)).status, 404, 'the details without a token');
    assert.equal((await request(s.url, 'GET', `/api/teams/invitations/${token}/info`, { token: bo.access_token })).status, 404, "the details with another's token");
    assert.equal((await request(s.url, 'GET', `/api/teams/invitations/${token}/info`, { token: ana.access_token })).body.email, ana.email);
  });
});

// The full-disk cases need a small file system of their own: mounting one needs root.
const root_ = process.getuid?.() === 0;
describe('service full disk', { skip: root_ ? false : 'needs root to mount a 1 MB tmpfs (CI runs as root)' }, () => {
  const mount = path.join(root, 'small');
  let s;
  let ana;
  before(async () => {
    fs.mkdirSync(mount);
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', mount]);
    s = await start(path.join(mount, 'data'));
    ana = await account(s, 'ana@example.com');
    // Room that the recording case gives back.
    fs.writeFileSync(path.join(mount, 'filler'), Buffer.alloc(600 * 1024));
  });
  after(async () => {
    await s?.stop();
    execFileSync('umount', ['-l', mount]);
  });

  test('service: a full disk answers 507, applies nothing and loses nothing', async () => {
    const answered = [];
    let full = null;
    for (let i = 0; i < 120 && !full; i++) {
      const res = await request(s.url, 'POST', '/api/notes', { token: ana.access_token, ...json({ id: `note-${i}`, content: `${i} `.padEnd(20000, 'x') }) });
      if (res.status === 200) answered.push(`note-${i}`);
      else full = { i, res };
    }
    assert.ok(full, 'the disk never filled');
    assert.equal(full.res.status, 507, JSON.stringify(full.res.body));
    assert.match(full.res.body.detail, /disk is full/);
    // Still answering, and the refused note is nowhere, in memory or on disk.
    const listed = await request(s.url, 'GET', '/api/notes?limit=500', { token: ana.access_token });
    assert.equal(listed.status, 200);
    assert.deepEqual(listed.body.notes.map((n) => n.id).sort(), [...answered].sort());
    assert.deepEqual(fs.readdirSync(s.dir).filter((n) => n.endsWith('.tmp')), [], 'a failed save left its file');
    // Recognition writes nothing to disk, so the recognition socket still answers a recording.
    const events = await runNative(s.url, { token: ana.access_token, audio: Buffer.alloc(1200 * 1024) });
    assert.match(events.at(-1), /^text:\{"type":"transcription","text":"","is_final":true/, events.join(' | '));
    // A recording refused on the full disk and sent again once there is room reads back whole.
    const wav = Buffer.alloc(102400, 3);
    const refused = await request(s.url, 'POST', '/storage/audio', { token: ana.access_token, ...recordingForm(ana.user.id, wav) });
    assert.equal(refused.status, 507);
    fs.rmSync(path.join(mount, 'filler'));
    const stored = await request(s.url, 'POST', '/storage/audio', { token: ana.access_token, ...recordingForm(ana.user.id, wav) });
    assert.equal(stored.status, 200, JSON.stringify(stored.body));
    const back = await request(s.url, 'GET', `/storage/audio/${stored.body.id}/download`, { token: ana.access_token });
    assert.equal(back.bytes.length, wav.length);
    assert.ok(back.bytes.equals(wav), 'the recording read back is not the one sent');
    const recordings = (await request(s.url, 'GET', '/api/notes?limit=1', { token: ana.access_token })).status;
    assert.equal(recordings, 200);
    await s.stop();
    // After a restart every answered note is there.
    s = await start(s.dir);
    const login = await request(s.url, 'POST', '/auth/login', json({ email: ana.email, password: PASSWORD }));
    assert.equal(login.status, 200, 'the account is gone after a restart');
    ana = { ...ana, ...login.body };
    const again = await request(s.url, 'GET', '/api/notes?limit=500', { token: ana.access_token });
    assert.deepEqual(again.body.notes.map((n) => n.id).sort(), [...answered].sort());
  });
});

// A fault inside a handler: the service itself, in this process, with one route that throws.
test('service: an exception in a handler answers 500 for that request alone and keeps nothing of it', async () => {
  const { Service } = await import('../../service/lib/service.mjs');
  const service = new Service({ port: 0, data: { dir: path.join(root, 'faults'), print: () => {} } });
  service.routes.unshift({
    method: 'POST', path: '/api/notes',
    when: (req) => req.headers['x-fault'] === 'yes',
    handle: () => {
      // A change half made, then a fault.
      service.accounts.users.set('user-half', { id: 'user-half', email: 'half@example.com' });
      throw new Error('a fault in the handler');
    },
  });
  const url = await service.start();
  try {
    const fault = await request(url, 'POST', '/api/notes', { headers: { 'content-type': 'application/json', 'x-fault': 'yes' }, body: '{}' });
    assert.equal(fault.status, 500);
    assert.deepEqual(fault.body, { detail: 'Internal server error' });
    assert.equal(service.accounts.users.has('user-half'), false, 'the half-made change stayed');
    const after = await request(url, 'POST', '/auth/register', json({ email: 'after@example.com', password: PASSWORD }));
    assert.equal(after.status, 200);
  } finally {
    await service.stop();
  }
});
