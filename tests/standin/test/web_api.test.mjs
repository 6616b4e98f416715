// The web interface's service routes: stores that agree between create, list and get, scripted
// answers, the current-token rule, CORS, uploads with the owner check, and the redacted log.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { tokenDigest } from '../../../service/lib/token.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());
beforeEach(async () => standin.reset());

const call = async (method, path, { token, body, headers = {} } = {}) => {
  const res = await fetch(`${standin.url}${path}`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), ...(body ? { 'content-type': 'application/json' } : {}), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {}
  return { status: res.status, text, json, headers: res.headers };
};
const signIn = (email = 'dana@example.com') => standin.account({ email });

test('dictionary and snippets: tabs by the X-Team-ID of the create and the list, 409 on duplicates', async () => {
  const { access_token: dana } = await signIn();
  const { access_token: eli } = await signIn('eli@example.com');
  const team = { 'x-team-id': 'crew' };
  const add = (token, path, body, headers) => call('POST', path, { token, body, headers });
  const word = (w, share, replacement = null) => ({ word: w, replacement, category: 'custom', share_with_team: share });
  assert.equal((await add(dana, '/api/dictionary', word('Mine', false), team)).status, 200);
  assert.equal((await add(dana, '/api/dictionary', word('Ours', true), team)).status, 200);
  assert.equal((await add(eli, '/api/dictionary', word('Theirs', true), team)).status, 200);
  assert.equal((await add(eli, '/api/dictionary', word('Lonely', true))).status, 200); // no team: not shared
  const words = async (token, tab, headers) =>
    (await call('GET', `/api/dictionary?tab=${tab}`, { token, headers })).json.entries.map((e) => e.word);
  assert.deepEqual(await words(dana, 'all', team), ['Mine', 'Ours', 'Theirs']);
  assert.deepEqual(await words(dana, 'personal', team), ['Mine']);
  assert.deepEqual(await words(dana, 'shared', team), ['Ours', 'Theirs']);
  assert.deepEqual(await words(dana, 'shared'), []);
  assert.deepEqual(await words(eli, 'personal'), ['Lonely']);

  const duplicate = await add(dana, '/api/dictionary', word('Mine', false));
  assert.deepEqual([duplicate.status, duplicate.json], [409, { detail: 'Entry already exists' }]);
  assert.equal((await add(dana, '/api/dictionary', word('Mine', false, 'mein'))).status, 200); // a rule differs
  const rule = (await call('GET', '/api/dictionary?search=mein', { token: dana })).json.entries[0];
  assert.equal((await call('PUT', `/api/dictionary/${rule.id}`, { token: dana, body: { word: 'Mine', replacement: null, category: 'custom' } })).status, 409);

  const snippet = (trigger) => ({ trigger, expansion: 'x', share_with_team: false });
  const first = await add(dana, '/api/snippets', snippet('My Email'));
  assert.equal((await add(dana, '/api/snippets', snippet(' my email '))).status, 409);
  assert.equal((await add(eli, '/api/snippets', snippet('my email'))).status, 200);
  const other = await add(dana, '/api/snippets', snippet('home'));
  assert.equal((await call('PUT', `/api/snippets/${other.json.id}`, { token: dana, body: { trigger: 'MY EMAIL', expansion: 'y' } })).status, 409);
  assert.equal((await call('PUT', `/api/snippets/${first.json.id}`, { token: dana, body: { trigger: 'My Email', expansion: 'y' } })).status, 200);
});

test('transcriptions: create, paged list with since, get, patch, delete and the bulk push agree', async () => {
  const { access_token: token } = await signIn();
  for (const [id, timestamp] of [['a', '2026-01-01T00:00:00Z'], ['b', '2026-01-02T00:00:00Z'], ['c', '2026-01-03T00:00:00Z']]) {
    const created = await call('POST', '/api/transcriptions', { token, body: { id, raw_text: 'r', formatted_text: `Text ${id}`, timestamp, source: 'desktop' } });
    assert.equal(created.status, 200);
    assert.equal(created.json.source, undefined);
    assert.ok(created.json.created_at);
  }
  const first = await call('GET', '/api/transcriptions?limit=2&offset=0', { token });
  assert.deepEqual([first.json.transcriptions.map((t) => t.id), first.json.has_more], [['c', 'b'], true]);
  const rest = await call('GET', '/api/transcriptions?limit=2&offset=2', { token });
  assert.deepEqual([rest.json.transcriptions.map((t) => t.id), rest.json.has_more], [['a'], false]);
  const mark = new Date().toISOString();
  await new Promise((r) => setTimeout(r, 5));
  assert.equal((await call('PATCH', '/api/transcriptions/a', { token, body: { edited_text: 'Edited' } })).json.edited_text, 'Edited');
  const since = await call('GET', `/api/transcriptions?since=${encodeURIComponent(mark)}`, { token });
  assert.deepEqual(since.json.transcriptions.map((t) => t.id), ['a']);
  const pushed = await call('POST', '/api/transcriptions/sync', { token, body: { transcriptions: [{ id: 'a', raw_text: 'x' }, { id: 'd', raw_text: 'y', timestamp: '2026-01-04' }, { raw_text: 'no id' }] } });
  assert.deepEqual(pushed.json, { synced: 2, created: 1, updated: 1, failed: 1, errors: ['A record without an id'] });
  assert.equal((await call('GET', '/api/transcriptions/d', { token })).json.raw_text, 'y');
  assert.equal((await call('DELETE', '/api/transcriptions/d', { token })).status, 200);
  assert.deepEqual((await call('GET', '/api/transcriptions/d', { token })).json, { detail: 'Transcription not found' });
  // Another user sees none of it.
  const other = (await signIn('eli@example.com')).access_token;
  assert.deepEqual((await call('GET', '/api/transcriptions', { token: other })).json, { transcriptions: [], has_more: false });
});

test('notes keep a deletion visible to a later pull; the dictionary learns and undoes; snippets search', async () => {
  const { access_token: token } = await signIn();
  await call('POST', '/api/notes', { token, body: { id: 'n1', content: 'Buy milk', created_at: '2026-01-01T00:00:00Z' } });
  const mark = new Date().toISOString();
  await new Promise((r) => setTimeout(r, 5));
  await call('DELETE', '/api/notes/n1', { token });
  const pulled = await call('GET', `/api/notes?since=${encodeURIComponent(mark)}&limit=100&offset=0`, { token });
  assert.deepEqual(pulled.json.notes.map((n) => [n.id, n.is_deleted]), [['n1', true]]);
  assert.deepEqual((await call('POST', '/api/notes/sync', { token, body: { notes: [{ id: 'n2', content: 'x' }] } })).json.created, 1);

  const learned = await call('POST', '/api/dictionary/learn', { token, body: { original_word: 'voxlain', corrected_word: 'Voxlane', confidence: 0.9 } });
  assert.equal(learned.json.learned, true);
  const same = await call('POST', '/api/dictionary/learn', { token, body: { original_word: 'a', corrected_word: 'a', confidence: 0.9 } });
  assert.equal(same.json.learned, false);
  await call('POST', '/api/dictionary', { token, body: { word: 'Kubernetes', replacement: null, category: 'custom', share_with_team: false } });
  const listed = await call('GET', '/api/dictionary?search=vox&limit=50&offset=0', { token, headers: { 'x-team-id': 'team-1' } });
  assert.deepEqual([listed.json.total, listed.json.entries[0].source], [1, 'auto_learned']);
  assert.equal((await call('POST', `/api/dictionary/undo/${learned.json.entry_id}`, { token })).status, 200);
  assert.equal((await call('GET', '/api/dictionary', { token })).json.total, 1);

  await call('POST', '/api/snippets', { token, body: { trigger: 'my address', expansion: '1 Main St', share_with_team: false } });
  assert.deepEqual((await call('GET', '/api/snippets?search=main', { token })).json.snippets.map((s) => s.trigger), ['my address']);
});

test('community: profile after joining, a taken name, likes that toggle and rankings by score', async () => {
  const dana = (await signIn()).access_token;
  const eli = (await signIn('eli@example.com')).access_token;
  assert.equal((await call('GET', '/api/community/profile', { token: dana })).status, 404);
  const joined = await call('POST', '/api/community/join', { token: dana, body: { username: 'dana_w' } });
  assert.equal(joined.json.profile.username, 'dana_w');
  assert.equal((await call('POST', '/api/community/join', { token: eli, body: { username: 'DANA_W' } })).status, 409);
  assert.deepEqual((await call('GET', '/api/community/check-username/dana_w', { token: eli })).json, { available: false });
  await call('POST', '/api/community/join', { token: eli, body: { username: 'eli' } });
  const stats = await call('POST', '/api/community/sync-stats', { token: eli, body: { total_words: 500, avg_wpm: 120 } });
  assert.equal(stats.json.new_position, 1);
  const like = () => call('POST', `/api/community/like/${joined.json.profile.id}`, { token: eli });
  assert.deepEqual((await like()).json, { liked: true, total_likes: 1 });
  assert.deepEqual((await like()).json, { liked: false, total_likes: 0 });
  const ranks = await call('GET', '/api/community/rankings', { token: dana });
  assert.deepEqual(ranks.json.rankings.map((r) => [r.username, r.position]), [['eli', 1], ['dana_w', 2]]);
  assert.equal(ranks.json.user_position, 2);
});

test('community: an uploaded picture is kept, served back without a token and given to the profile the join makes', async () => {
  const dana = await signIn();
  const form = new FormData();
  const bytes = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
  form.append('file', new Blob([bytes], { type: 'image/jpeg' }), 'profile.jpg');
  const upload = await fetch(`${standin.url}/api/community/upload-image`, {
    method: 'POST', headers: { authorization: `Bearer ${dana.access_token}` }, body: form,
  });
  const { image_url } = await upload.json();
  assert.equal(image_url, `/storage/community/${dana.user.id}.jpg`);
  const served = await fetch(`${standin.url}${image_url}`, { headers: { origin: 'http://127.0.0.1:5173' } });
  assert.equal(served.headers.get('content-type'), 'image/jpeg');
  assert.equal(served.headers.get('access-control-allow-origin'), 'http://127.0.0.1:5173');
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), bytes);
  const joined = await call('POST', '/api/community/join', { token: dana.access_token, body: { username: 'dana_w' } });
  assert.equal(joined.json.profile.image, image_url);
  assert.equal((await fetch(`${standin.url}/storage/community/nobody.jpg`)).status, 404);
  const empty = await call('POST', '/api/community/upload-image', { token: dana.access_token, headers: { 'content-type': 'multipart/form-data; boundary=x' }, body: undefined });
  assert.equal(empty.status, 422);
});

test('scripted answers: JSON with and without detail, plain text, empty, 204 and a delay', async () => {
  const { access_token: token } = await signIn();
  await standin.setScenario({
    'GET /api/notes': {
      attempts: [
        { status: 404, body: { detail: 'Gone' } },
        { status: 422, body: { detail: [{ loc: ['query'], msg: 'bad' }] } },
        { status: 502, body: 'Bad Gateway' },
        { status: 500, body: '' },
        { status: 204 },
        { delayMs: 150 },
      ],
    },
  });
  const answers = [];
  for (let i = 0; i < 5; i++) {
    const r = await call('GET', '/api/notes', { token });
    answers.push([r.status, r.text, r.headers.get('content-type')]);
  }
  assert.deepEqual(answers, [
    [404, '{"detail":"Gone"}', 'application/json'],
    [422, '{"detail":[{"loc":["query"],"msg":"bad"}]}', 'application/json'],
    [502, 'Bad Gateway', 'text/plain; charset=utf-8'],
    [500, '', null],
    [204, '', null],
  ]);
  const started = Date.now();
  const slow = await call('GET', '/api/notes', { token });
  assert.ok(Date.now() - started >= 140);
  assert.deepEqual(slow.json, { notes: [], has_more: false });
});

test('only the current access token passes, and an expired access is refused until the refresh', async () => {
  const first = await signIn();
  assert.equal((await call('GET', '/api/snippets', {})).status, 401);
  assert.equal((await call('GET', '/api/snippets', { token: await standin.token(first.user.id) })).status, 401);
  await fetch(`${standin.url}/_standin/expire-access`, { method: 'POST', body: '{}' });
  assert.deepEqual((await call('GET', '/api/snippets', { token: first.access_token })).json, { detail: 'Invalid or expired token' });
  const renewed = await call('POST', '/auth/refresh', { body: { refresh_token: first.refresh_token } });
  assert.equal((await call('GET', '/api/snippets', { token: renewed.json.access_token })).status, 200);
  // The token before the refresh is no longer the current one.
  assert.equal((await call('GET', '/api/snippets', { token: first.access_token })).status, 401);
});

test('CORS: the page origins get their answers and preflights, others do not', async () => {
  for (const origin of ['app://localhost', 'http://127.0.0.1:5173']) {
    const pre = await call('OPTIONS', '/api/transcriptions', { headers: { origin, 'access-control-request-method': 'PATCH' } });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), origin);
    assert.equal(pre.headers.get('access-control-allow-headers'), 'Content-Type, Authorization, X-Voxlane-Client, X-Team-ID');
    assert.match(pre.headers.get('access-control-allow-methods'), /PATCH/);
    assert.equal((await call('GET', '/api/notes', { headers: { origin } })).headers.get('access-control-allow-origin'), origin);
  }
  const foreign = await call('OPTIONS', '/api/notes', { headers: { origin: 'https://evil.example' } });
  assert.equal(foreign.headers.get('access-control-allow-origin'), null);
});

test('audio storage: the web form, info, download and delete for the owner only', async () => {
  const { access_token: token, user } = await signIn();
  const f = new FormData();
  f.append('file', new Blob([Buffer.from('RIFF....WAVEfmt ')], { type: 'audio/wav' }), 'recording.wav');
  f.append('user_id', user.id);
  f.append('transcription_id', 'tx-9');
  f.append('audio_duration_ms', '1500');
  f.append('privacy_mode', 'false');
  const up = await fetch(`${standin.url}/storage/audio`, { method: 'POST', body: f, headers: { authorization: `Bearer ${token}`, origin: 'app://localhost' } });
  assert.equal(up.headers.get('access-control-allow-origin'), 'app://localhost');
  const uploaded = await up.json();
  assert.equal(uploaded.file_path, `audio/${user.id}/tx-9.wav`);
  const log = await standin.log();
  assert.deepEqual(log.filter((e) => e.kind === 'violation'), []);

  const info = await call('GET', '/storage/audio/tx-9', { token });
  assert.deepEqual([info.json.is_expired, info.json.is_deleted], [false, false]);
  assert.equal((await call('GET', `/storage/audio/tx-9/download?user_id=someone-else`, { token })).status, 403);
  const download = await call('GET', `/storage/audio/${uploaded.id}/download?user_id=${user.id}`, { token });
  assert.deepEqual([download.status, download.text, download.headers.get('content-type')], [200, 'RIFF....WAVEfmt ', 'audio/wav']);
  assert.equal((await call('DELETE', `/storage/audio/tx-9?user_id=someone-else`, { token })).status, 403);
  assert.equal((await call('DELETE', `/storage/audio/tx-9?user_id=${user.id}`, { token })).json.success, true);
  assert.equal((await call('GET', '/storage/audio/tx-9', { token })).json.is_deleted, true);
  assert.equal((await call('GET', `/storage/audio/tx-9/download?user_id=${user.id}`, { token })).status, 404);
  assert.equal((await call('GET', '/storage/audio/nothing', { token })).status, 404);
});

test('the log redacts the Authorization header and the token in addresses', async () => {
  const { access_token: token } = await signIn();
  await call('GET', `/api/notes?limit=1&token=${encodeURIComponent(token)}`, { token });
  const entry = (await standin.log()).find((e) => e.kind === 'request' && e.path === '/api/notes');
  assert.equal(entry.headers.authorization, 'Bearer [redacted]');
  assert.equal(entry.query, 'limit=1&token=[redacted]');
  assert.equal(entry.authTokenSha256, tokenDigest(token));
  const lines = (await standin.log()).map((e) => JSON.stringify(e)).join('\n');
  assert.ok(!lines.includes(token));
});
