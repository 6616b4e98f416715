// The "/auth" calls against the stand-in service on 127.0.0.1, as the service sees them.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, expect, it } from 'vitest';
// @ts-expect-error the stand-in's harness is plain JavaScript without types
import { launchStandin } from '../../tests/standin/lib/harness.mjs';
import * as auth from './auth';
import { setClientInfo } from './client';

interface LoggedRequest {
  kind: string;
  method: string;
  path: string;
  body?: string;
  authScheme: string | null;
  // The stand-in names a bearer token by its SHA-256, never by the token.
  authTokenSha256: string | null;
  headers: Record<string, string>;
}

interface StandinHandle {
  url: string;
  reset(): Promise<void>;
  log(): Promise<LoggedRequest[]>;
  mailbox(email: string): Promise<{ kind: string; code: string }[]>;
  stop(): Promise<void>;
}

let standin: StandinHandle;
beforeAll(async () => {
  standin = await launchStandin();
  auth.setAuthBaseUrl(`${standin.url}/`);
  // Known to the area clients; the "/auth" calls must not send it.
  setClientInfo({ platform: 'desktop', channel: 'dmg', version: '2.24.3', os: 'linux' });
}, 30_000);
afterAll(async () => {
  setClientInfo(undefined);
  await standin?.stop();
});

const code = async (email: string, kind: string) => (await standin.mailbox(email)).filter((m) => m.kind === kind).at(-1)!.code;

it('sends each call with its method, path, body and headers, the bearer only where it acts for the user', async () => {
  await standin.reset();
  const email = 'reader@example.com';
  expect(await auth.authCheckEmail(email)).toEqual({ exists: false });
  const registered = await auth.authRegister({ email, password: 'Passw0rd!', name: 'Reader', language: 'de' });
  expect(registered.email_sent).toBe(true);
  const login = await auth.authLogin({ email, password: 'Passw0rd!' });
  const refreshed = await auth.authRefresh({ refresh_token: login.refresh_token });
  const access = refreshed.access_token;
  const me = await auth.authGetMe(access);
  expect(me).toMatchObject({ email, name: 'Reader', language: 'de' });
  const verifyCode = await code(email, 'verify');
  expect(await auth.authVerifyEmail({ email, code: verifyCode })).toMatchObject({ success: true });
  expect(await auth.authResendVerification({ email })).toMatchObject({ success: true, email_sent: false });
  await auth.authForgotPassword({ email });
  const resetCode = await code(email, 'reset');
  expect(await auth.authResetPassword({ email, code: resetCode, new_password: 'N3wPassw0rd!' })).toMatchObject({ success: true });
  expect(await auth.authUpdateProfile(access, { name: 'Renamed' })).toMatchObject({ id: me.id, name: 'Renamed' });
  expect(await auth.authChangePassword(access, { current_password: 'N3wPassw0rd!', new_password: 'Th1rdPass!' }))
    .toMatchObject({ success: true });
  expect(await auth.authRequestEmailChange(access, { new_email: 'moved@example.com', password: 'Th1rdPass!' }))
    .toMatchObject({ success: true });
  const changeCode = await code('moved@example.com', 'email-change');
  expect(await auth.authVerifyEmailChange(access, { code: changeCode })).toMatchObject({ success: true });
  await auth.authLogout(access);

  const requests = (await standin.log()).filter((e) => e.kind === 'request');
  const bearer = createHash('sha256').update(access).digest('hex');
  expect(requests.map((r) => [r.method, r.path, r.body === undefined ? undefined : JSON.parse(r.body), r.authTokenSha256])).toEqual([
    ['POST', '/auth/check-email', { email }, null],
    ['POST', '/auth/register', { email, password: 'Passw0rd!', name: 'Reader', language: 'de' }, null],
    ['POST', '/auth/login', { email, password: 'Passw0rd!' }, null],
    ['POST', '/auth/refresh', { refresh_token: login.refresh_token }, null],
    ['GET', '/auth/me', undefined, bearer],
    ['POST', '/auth/verify-email', { email, code: verifyCode }, null],
    ['POST', '/auth/resend-verification', { email }, null],
    ['POST', '/auth/forgot-password', { email }, null],
    ['POST', '/auth/reset-password', { email, code: resetCode, new_password: 'N3wPassw0rd!' }, null],
    ['PUT', '/auth/profile', { name: 'Renamed' }, bearer],
    ['PUT', '/auth/change-password', { current_password: 'N3wPassw0rd!', new_password: 'Th1rdPass!' }, bearer],
    ['POST', '/auth/request-email-change', { new_email: 'moved@example.com', password: 'Th1rdPass!' }, bearer],
    ['POST', '/auth/verify-email-change', { code: changeCode }, bearer],
    ['POST', '/auth/logout', undefined, bearer],
  ]);
  for (const r of requests) {
    expect(r.headers['content-type'], r.path).toBe('application/json');
    expect(r.headers['x-voxlane-client'], r.path).toBeUndefined();
    expect(r.authScheme, r.path).toBe(r.authTokenSha256 === null ? null : 'Bearer');
  }
});

it('turns the service refusals into AuthErrors with its texts', async () => {
  await standin.reset();
  const email = 'twice@example.com';
  const first = await auth.authRegister({ email, password: 'Passw0rd!', name: 'Twice', language: 'en' });
  await auth.authRefresh({ refresh_token: first.refresh_token });
  const cases: [() => Promise<unknown>, number, string][] = [
    [() => auth.authRefresh({ refresh_token: first.refresh_token }), 401, 'Invalid or expired refresh token'],
    [() => auth.authRegister({ email, password: 'x', name: 'x', language: 'en' }), 400, 'Email already registered'],
    [() => auth.authLogin({ email, password: 'wrong' }), 401, 'Invalid email or password'],
    [() => auth.authGetMe('not-a-token'), 401, 'Invalid or expired token'],
  ];
  for (const [call, status, message] of cases) {
    const error = await call().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(auth.AuthError);
    expect(error).toMatchObject({ status, message, detail: message });
  }
  // A logged-out access token no longer signs in.
  const login = await auth.authLogin({ email, password: 'Passw0rd!' });
  await auth.authLogout(login.access_token);
  await expect(auth.authGetMe(login.access_token)).rejects.toMatchObject({ status: 401 });
});
