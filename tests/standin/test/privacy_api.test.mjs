// The storage deletion of all of a user's audio and the training-data submissions: owner check,
// scripted answers with a refresh in between, the kept bodies and the reset.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());
beforeEach(async () => standin.reset());

const call = async (method, path, token, body) => {
  const res = await fetch(`${standin.url}${path}`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), ...(body ? { 'content-type': 'application/json' } : {}), origin: 'app://localhost' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const type = res.headers.get('content-type') ?? '';
  const json = type.startsWith('application/json') ? await res.json() : undefined;
  return { status: res.status, json, cors: res.headers.get('access-control-allow-origin') };
};

async function upload(token, userId, transcriptionId) {
  const f = new FormData();
  f.append('file', new Blob([Buffer.from('RIFF....WAVEfmt ')], { type: 'audio/wav' }), 'recording.wav');
  f.append('user_id', userId);
  f.append('transcription_id', transcriptionId);
  f.append('audio_duration_ms', '1500');
  f.append('privacy_mode', 'false');
  const res = await fetch(`${standin.url}/storage/audio`, { method: 'POST', body: f, headers: { authorization: `Bearer ${token}` } });
  assert.equal(res.status, 200);
}

test('DELETE /storage/user/{id}/all removes the owner\'s files only, for the owner only', async () => {
  const ada = await standin.account({ email: 'ada@example.com' });
  const bob = await standin.account({ email: 'bob@example.com' });
  await upload(ada.access_token, ada.user.id, 'a1');
  await upload(ada.access_token, ada.user.id, 'a2');
  await upload(bob.access_token, bob.user.id, 'b1');
  assert.deepEqual(await call('DELETE', `/storage/user/${ada.user.id}/all`, bob.access_token), { status: 403, json: { detail: 'Access denied' }, cors: 'app://localhost' });
  assert.equal((await call('DELETE', `/storage/user/${ada.user.id}/all`)).status, 401);
  assert.deepEqual((await call('DELETE', `/storage/user/${ada.user.id}/all`, ada.access_token)).json, { success: true, deleted_count: 2 });
  assert.deepEqual((await standin.data(ada.user.id)).audio, []);
  assert.equal((await standin.data(bob.user.id)).audio.length, 1);
});

test('both routes can be scripted per attempt; the submissions are kept per user until a reset', async () => {
  const ada = await standin.account({ email: 'ada@example.com' });
  await standin.setScenario({
    'DELETE /storage/user/:id/all': { attempts: [{ status: 401, body: { detail: 'Invalid or expired token' } }, { status: 503, body: 'down' }] },
    'POST /api/training-data/submit': { attempts: [{ status: 500, body: { detail: 'full' } }] },
  });
  const path = `/storage/user/${ada.user.id}/all`;
  assert.deepEqual([(await call('DELETE', path, ada.access_token)).status, (await call('DELETE', path, ada.access_token)).status,
    (await call('DELETE', path, ada.access_token)).status], [401, 503, 200]);

  const body = { rawText: 'a', formattedText: 'A.', piiTypesFound: [], replacementCount: 0, appVersion: '1.0.0' };
  assert.equal((await call('POST', '/api/training-data/submit', ada.access_token, body)).status, 500);
  assert.equal((await call('POST', '/api/training-data/submit', ada.access_token, body)).json.success, true);
  assert.deepEqual(await standin.training(ada.user.id), [body]);
  await standin.reset();
  assert.deepEqual(await standin.training(ada.user.id), []);
});
