// POST /storage/audio and GET /s2/favicons with fetch: the parts as logged, saved WAV bytes, the
// reply sequence, hangs and drops, favicon sizes, statuses and redirects.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { pcmToWav } from '../../../service/lib/recognize.mjs';
import { tokenDigest } from '../../../service/lib/token.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());

const wav = (pcm) => pcmToWav(pcm, 16000);

// The form as the program builds it; `retention` adds retention_days before the file.
function form(file, { retention, privacy = 'false' } = {}) {
  const f = new FormData();
  f.append('user_id', 'user-1');
  f.append('transcription_id', 'tx-42');
  f.append('audio_duration_ms', '1000');
  f.append('privacy_mode', privacy);
  if (retention !== undefined) f.append('retention_days', String(retention));
  f.append('file', new Blob([file], { type: 'audio/wav' }), 'recording.wav');
  return f;
}

const post = (body, token = 'tok-1') =>
  fetch(`${standin.url}/storage/audio`, { method: 'POST', body, headers: { authorization: `Bearer ${token}` } });

test('an upload: each part in order, the WAV saved byte for byte, the bearer token, the default reply', async () => {
  await standin.reset();
  const file = wav(crypto.randomBytes(32000));
  const res = await post(form(file, { retention: 14 }));
  assert.equal(res.status, 200);
  const reply = await res.json();
  assert.deepEqual(Object.keys(reply), ['id', 'file_path', 'file_size_bytes', 'expires_at', 'privacy_mode']);
  assert.equal(reply.file_path, 'audio/user-1/tx-42.wav');
  assert.equal(reply.file_size_bytes, 32044);
  assert.equal(reply.privacy_mode, false);
  const days = (Date.parse(reply.expires_at) - Date.now()) / 86_400_000;
  assert.ok(days > 13.9 && days <= 14);

  const log = await standin.log();
  const request = log.find((e) => e.kind === 'request');
  assert.deepEqual([request.authScheme, request.authTokenSha256], ['Bearer', tokenDigest('tok-1')]);
  const parts = log.filter((e) => e.kind === 'part');
  assert.deepEqual(parts.map((p) => [p.name, p.filename, p.type, p.length, p.value]), [
    ['user_id', null, null, 6, 'user-1'],
    ['transcription_id', null, null, 5, 'tx-42'],
    ['audio_duration_ms', null, null, 4, '1000'],
    ['privacy_mode', null, null, 5, 'false'],
    ['retention_days', null, null, 2, '14'],
    ['file', 'recording.wav', 'audio/wav', 32044, undefined],
  ]);
  const saved = fs.readFileSync(parts[5].saved);
  assert.ok(saved.equals(file));
  assert.equal(parts[5].sha256, crypto.createHash('sha256').update(file).digest('hex'));
  assert.deepEqual(log.filter((e) => e.kind === 'violation'), []);
});

test('uploads the program would not send are flagged', async () => {
  const cases = [
    ['no retention and privacy on: five parts, fine', form(wav(Buffer.alloc(4)), { privacy: 'true' }), 'tok', []],
    ['the file part under another name', (() => {
      const f = new FormData();
      ['user_id', 'transcription_id', 'audio_duration_ms', 'privacy_mode'].forEach((n) => f.append(n, n === 'privacy_mode' ? 'true' : 'x'));
      f.append('file', new Blob([Buffer.alloc(4)], { type: 'application/octet-stream' }), 'a.bin');
      return f;
    })(), 'tok', ['the file part is a.bin (application/octet-stream), not recording.wav (audio/wav)']],
    ['retention after the file', (() => {
      const f = form(wav(Buffer.alloc(4)));
      f.append('retention_days', '3');
      return f;
    })(), 'tok', ['form parts are user_id,transcription_id,audio_duration_ms,privacy_mode,file,retention_days, not user_id,transcription_id,audio_duration_ms,privacy_mode,retention_days,file']],
    ['no token', form(wav(Buffer.alloc(4))), '', ['no bearer token in Authorization']],
    ['not multipart', 'plain text', 'tok', ['the request is not multipart/form-data']],
  ];
  for (const [name, body, token, expected] of cases) {
    await standin.reset();
    await post(body, token);
    const found = (await standin.log()).filter((e) => e.kind === 'violation').map((e) => e.message);
    assert.deepEqual(found, expected, name);
  }
});

test('the reply sequence: fail N times with a status and body, then succeed', async () => {
  await standin.reset();
  await standin.setScenario({
    upload: { attempts: [{ status: 500, body: 'oops' }, { status: 503, body: { detail: 'busy' } }, { status: 201 }] },
  });
  const seen = [];
  for (let i = 0; i < 4; i++) {
    const res = await post(form(wav(Buffer.alloc(64))));
    const text = await res.text();
    seen.push([res.status, res.status >= 300 ? text : JSON.parse(text).file_size_bytes]);
  }
  assert.deepEqual(seen, [[500, 'oops'], [503, '{"detail":"busy"}'], [201, 108], [200, 108]]);
});

test('an upload reply after a delay, a hang and a dropped connection', async () => {
  await standin.setScenario({ upload: { attempts: [{ delayMs: 300 }, { hang: true }, { close: 'end' }, { close: 'reset' }] } });
  const started = Date.now();
  assert.equal((await post(form(wav(Buffer.alloc(2))))).status, 200);
  assert.ok(Date.now() - started >= 300);
  await assert.rejects(fetch(`${standin.url}/storage/audio`, {
    method: 'POST', body: form(wav(Buffer.alloc(2))), signal: AbortSignal.timeout(300),
  }), { name: 'TimeoutError' });
  for (let i = 0; i < 2; i++) await assert.rejects(post(form(wav(Buffer.alloc(2)))), { message: 'fetch failed' });
  const kinds = (await standin.log()).filter((e) => ['hang', 'end', 'reset'].includes(e.kind)).map((e) => e.kind);
  assert.deepEqual(kinds, ['hang', 'end', 'reset']);
});

test('favicons: sizes, statuses and redirects by domain, the default otherwise', async () => {
  await standin.setScenario({
    favicon: {
      default: { bytes: 256 },
      domains: {
        'small.example': { bytes: 99 },
        'edge.example': { bytes: 100 },
        'missing.example': { status: 404 },
        'moved.example': { redirect: '/s2/favicons?domain=edge.example&sz=64' },
        'slow.example': { delayMs: 200, bytes: 120 },
      },
    },
  });
  const cases = [
    ['example.com', 200, 256],
    ['small.example', 200, 99],
    ['edge.example', 200, 100],
    ['missing.example', 404, 0],
    ['moved.example', 200, 100],
    ['slow.example', 200, 120],
  ];
  for (const [domain, status, length] of cases) {
    const res = await fetch(`${standin.url}/s2/favicons?domain=${domain}&sz=64`);
    const body = Buffer.from(await res.arrayBuffer());
    assert.deepEqual([res.status, body.length], [status, length], domain);
    if (status === 200) {
      assert.equal(res.headers.get('content-type'), 'image/png');
      assert.ok(body.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])));
    }
  }
  const queries = (await standin.log()).filter((e) => e.path === '/s2/favicons').map((e) => e.query);
  assert.ok(queries.includes('domain=moved.example&sz=64') && queries.includes('domain=edge.example&sz=64'));
});
