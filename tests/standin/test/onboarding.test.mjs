// The "/api/onboarding" family: the status per account, set by the control API and moved on by the
// calls, the bearer check, and the bodies in the log.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());

const call = (path, { method = 'POST', body, token } = {}) =>
  fetch(`${standin.url}/api/onboarding${path}`, {
    method,
    headers: { 'content-type': 'application/json', origin: 'app://localhost', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
const status = async (token) => (await call('/status', { method: 'GET', token })).json();

test('made accounts start onboarded, registered ones do not; the control API sets the status', async () => {
  await standin.reset();
  const made = await standin.account({ email: 'made@example.com' });
  assert.deepEqual(await status(made.access_token), { completed: true, current_step: 7 });
  const registered = await (await fetch(`${standin.url}/auth/register`, {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'new@example.com', password: 'Passw0rd!' }),
  })).json();
  assert.deepEqual(await status(registered.access_token), { completed: false, current_step: 0 });
  assert.deepEqual(await standin.onboarding({ email: 'made@example.com', completed: false, current_step: 2 }),
    { completed: false, current_step: 2 });
  assert.deepEqual(await status(made.access_token), { completed: false, current_step: 2 });
  assert.equal((await call('/status', { method: 'GET' })).status, 401);
});

test('step 7 or a skip completes; the bodies are logged and kept', async () => {
  await standin.reset();
  for (const [email, finish] of [['seven@example.com', { path: '/complete', body: { step: 7 } }], ['skip@example.com', { path: '/skip' }]]) {
    const { access_token: token } = await standin.account({ email, onboarded: false });
    await call('/survey', { token, body: { discovery_source: 'friend', discovery_source_detail: null, profession: 'developer', typing_apps: ['email'] } });
    await call('/complete', { token, body: { step: 4 } });
    assert.deepEqual(await status(token), { completed: false, current_step: 4 });
    assert.equal((await call(finish.path, { token, body: finish.body })).status, 200);
    assert.equal((await status(token)).completed, true);
  }
  assert.deepEqual((await standin.onboardingOf('seven@example.com')).survey.typing_apps, ['email']);
  const logged = (await standin.log()).filter((e) => e.kind === 'request' && e.path === '/api/onboarding/survey');
  assert.equal(JSON.parse(logged[0].body).profession, 'developer');
  const pre = await fetch(`${standin.url}/api/onboarding/status`, { method: 'OPTIONS', headers: { origin: 'app://localhost' } });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), 'app://localhost');
});
