// The "/auth" family as a page calls it: CORS, rotating refresh tokens, the "sub" of access tokens,
// the mailbox, and per-path behaviours from the scenario.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { readTestToken, tokenDigest } from '../../../service/lib/token.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());

const call = (path, { method = 'POST', body, token, headers = {} } = {}) =>
  fetch(`${standin.url}${path}`, {
    method,
    headers: { 'content-type': 'application/json', origin: 'app://localhost', ...headers,
      ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

test('a preflight and the answers carry the CORS headers the pages need', async () => {
  await standin.reset();
  const pre = await fetch(`${standin.url}/auth/me`, { method: 'OPTIONS', headers: { origin: 'app://localhost',
    'access-control-request-method': 'PUT', 'access-control-request-headers': 'authorization,x-voxlane-client' } });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), 'app://localhost');
  assert.equal(pre.headers.get('access-control-allow-methods'), 'GET, POST, PUT, DELETE');
  assert.equal(pre.headers.get('access-control-allow-headers'), 'Content-Type, Authorization, X-Voxlane-Client, X-Team-ID');
  const res = await call('/auth/check-email', { body: { email: 'x@example.com' } });
  assert.equal(res.headers.get('access-control-allow-origin'), 'app://localhost');
});

test('a refresh token works once; the access token names the user in "sub"', async () => {
  await standin.reset();
  const { user, access_token, refresh_token } = await standin.account({ email: 'a@example.com' });
  assert.equal(readTestToken(access_token).sub, user.id);
  const me = await (await call('/auth/me', { method: 'GET', token: access_token })).json();
  assert.deepEqual([me.id, me.email, me.email_verified], [user.id, 'a@example.com', true]);
  const first = await call('/auth/refresh', { body: { refresh_token } });
  assert.equal(first.status, 200);
  const next = await first.json();
  assert.notEqual(next.access_token, access_token);
  assert.equal(readTestToken(next.access_token).sub, user.id);
  const again = await call('/auth/refresh', { body: { refresh_token } });
  assert.deepEqual([again.status, await again.json()], [401, { detail: 'Invalid or expired refresh token' }]);
  assert.equal((await call('/auth/refresh', { body: { refresh_token: next.refresh_token } })).status, 200);
  const refused = (await standin.log()).filter((e) => e.kind === 'refresh-refused');
  assert.deepEqual(refused.map((e) => e.reused), [true]);
});

test('a registration mails a code that verifies the address once', async () => {
  await standin.reset();
  const reg = await (await call('/auth/register', { body: { email: 'n@example.com', password: 'p', name: 'N', language: 'en' } })).json();
  assert.equal(reg.email_sent, true);
  const [mail] = await standin.mailbox('n@example.com');
  assert.match(mail.code, /^\d{6}$/);
  const verify = () => call('/auth/verify-email', { body: { email: 'n@example.com', code: mail.code } }).then((r) => r.json());
  assert.deepEqual(await verify(), { success: true, message: 'Email verified successfully' });
  assert.deepEqual(await verify(), { success: false, message: 'Invalid or expired verification code' });
});

test('the scenario replaces one path\'s answer per attempt, or drops the connection', async () => {
  await standin.reset();
  const { access_token } = await standin.account({ email: 'b@example.com' });
  await standin.setScenario({ '/auth/me': { attempts: [{ status: 401, body: { detail: 'Token revoked' } }, { close: 'end' },
    { status: 503, body: 'down', delayMs: 50 }] } });
  const first = await call('/auth/me', { method: 'GET', token: access_token });
  assert.deepEqual([first.status, await first.json()], [401, { detail: 'Token revoked' }]);
  await assert.rejects(call('/auth/me', { method: 'GET', token: access_token }));
  const third = await call('/auth/me', { method: 'GET', token: access_token });
  assert.deepEqual([third.status, await third.text()], [503, 'down']);
  assert.equal((await call('/auth/me', { method: 'GET', token: access_token })).status, 200);
  // Other paths keep the account logic.
  assert.equal((await call('/auth/login', { body: { email: 'b@example.com', password: 'nope' } })).status, 401);
  const me = (await standin.log()).filter((e) => e.kind === 'request' && e.path === '/auth/me');
  assert.deepEqual(me.map((e) => [e.authScheme, e.authTokenSha256 === tokenDigest(access_token)]), Array(4).fill(['Bearer', true]));
});
