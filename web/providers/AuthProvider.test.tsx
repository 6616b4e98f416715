// @vitest-environment jsdom
// The session on a fake clock: no test sleeps; time moves only when a test advances it.
import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAuthBaseUrl, type AuthTokens } from '../api/auth';
import {
  ApiClient,
  ApiError,
  refreshStoredTokens,
  sessionAccessToken,
  setApiBaseUrl,
  setRefreshHandler,
  setSessionToken,
  storedAccessToken,
  type TokenGetter,
} from '../api/client';
import { platformFetch } from '../api/platformFetch';
import { forgetOpenedStore } from '../api/tokenStore';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveStores } from '../test/fakeDesktop';
import { deferred, FakeService, json, type Arrived } from '../test/fakeService';
import { AuthProvider, SignOutIncompleteError, useAuth, useTokenRefreshNeeded, verificationAtStart, type AuthContextValue } from './AuthProvider';

const BASE = 'http://service.test';
const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

let desktop: FakeDesktop;
let store: ReturnType<typeof serveStores>;
let service: FakeService;
let issued: number;
let liveRefresh: string;

class AreaError extends ApiError {}
class AreaClient extends ApiClient {
  constructor(getAccessToken: TokenGetter) {
    super(AreaError, { baseUrl: BASE, getAccessToken });
  }
  get(path: string) {
    return this.request<unknown>(async () => platformFetch(`${BASE}${path}`, { headers: await this.getHeaders() }));
  }
}

// The service's rotation: only the newest refresh token is good; a second use signs the user out.
function serveRefresh(gate?: Promise<void>) {
  service.on('POST /auth/refresh', async (request: Arrived) => {
    await gate;
    if ((request.body as { refresh_token: string }).refresh_token !== liveRefresh)
      return json(401, { detail: 'Invalid or expired refresh token' });
    issued += 1;
    liveRefresh = `refresh-${issued}`;
    return json(200, { access_token: `access-${issued}`, refresh_token: liveRefresh, expires_in: 3600 });
  });
}

const user = { id: 'user-1', email: 'ada@example.com', name: 'Ada' };
const serveMe = () =>
  service.on('GET /auth/me', (r) =>
    r.authorization?.startsWith('Bearer access-') ? json(200, user) : json(401, { detail: 'Invalid token' }),
  );

function seed(msLeft: number, accessToken = 'access-0') {
  const tokens: AuthTokens = { accessToken, refreshToken: liveRefresh, expiresAt: Date.now() + msLeft };
  store.files.set('.auth.dat', new Map([['tokens', tokens]]));
}
const stored = () => store.files.get('.auth.dat')?.get('tokens') as AuthTokens | undefined;
const native = () => desktop.calls.filter((c) => c.cmd === 'auth_set_token').map((c) => c.args.token);
const overlay = () =>
  desktop.emitted.filter((e) => e.event === 'overlay:auth-status').map((e) => [e.target, e.payload]);

// Lets every pending promise chain run, without moving the clock.
async function settle() {
  for (let i = 0; i < 30; i++) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}
async function advance(ms: number) {
  await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  await settle();
}

function mount(extra?: () => void) {
  let value: AuthContextValue | undefined;
  function Probe() {
    value = useAuth();
    extra?.();
    return null;
  }
  render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  return () => value!;
}

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  desktop = installFakeDesktop();
  store = serveStores(desktop);
  desktop.respond('auth_set_token', () => null);
  forgetOpenedStore();
  service = new FakeService();
  issued = 0;
  liveRefresh = 'refresh-0';
  setAuthBaseUrl(BASE);
  setApiBaseUrl(BASE);
  setRefreshHandler(refreshStoredTokens);
  setSessionToken(null);
  serveRefresh();
  serveMe();
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start-up', () => {
  it.each([
    // name, ms left (null: nothing stored), offline, /auth/me answer, refresh answer,
    // then: status, user id, verification, stored access token, tokens handed to the native side, requests
    ['no tokens', null, false, null, null, 'unauthenticated', null, 'unverified', undefined, [], []],
    ['an hour left', 3_600_000, false, null, null, 'authenticated', 'user-1', 'verified', 'access-0', ['access-0'],
      ['GET /auth/me']],
    ['20 s left counts as expired', 20_000, false, null, null, 'authenticated', 'user-1', 'verified', 'access-1',
      ['access-1'], ['POST /auth/refresh', 'GET /auth/me']],
    ['401 at /auth/me signs out without a refresh', 3_600_000, false, json(401, { detail: 'Token revoked' }), null,
      'unauthenticated', null, 'unverified', undefined, ['access-0', null], ['GET /auth/me']],
    ['403 at /auth/me signs out', 3_600_000, false, json(403, { detail: 'Account disabled' }), null,
      'unauthenticated', null, 'unverified', undefined, ['access-0', null], ['GET /auth/me']],
    ['an expired token the service refuses', 10_000, false, null, json(401, { detail: 'Invalid or expired refresh token' }),
      'unauthenticated', null, 'unverified', undefined, [null], ['POST /auth/refresh']],
  ] as const)('%s', async (_name, msLeft, offline, me, refresh, status, userId, verification, token, handed, requests) => {
    if (msLeft !== null) seed(msLeft);
    service.offline = offline;
    if (me) service.on('GET /auth/me', me);
    if (refresh) service.on('POST /auth/refresh', refresh);
    const auth = mount();
    await settle();
    expect(auth().status).toBe(status);
    expect(auth().user?.id ?? null).toBe(userId);
    expect(auth().emailVerification).toBe(verification);
    expect(stored()?.accessToken).toBe(token);
    expect(native()).toEqual(handed);
    expect(service.arrived.map((r) => `${r.method} ${r.path}`)).toEqual(requests);
  });

  it('keeps an expired session through four failed attempts and refreshes once the service answers', async () => {
    seed(10_000);
    service.offline = true;
    const auth = mount();
    await advance(7_000);
    const refreshTimes = () => service.arrived.filter((r) => r.path === '/auth/refresh').map((r) => r.at - T0);
    // Four attempts after 1 s, 2 s and 4 s, then the periodic check's own at once.
    expect(refreshTimes()).toEqual([0, 1000, 3000, 7000, 7000]);
    expect([auth().status, auth().user, auth().emailVerification, auth().isEmailVerified]).toEqual([
      'authenticated', null, 'unknown', true,
    ]);
    expect(stored()?.accessToken).toBe('access-0');
    expect(native()).toEqual(['access-0']);

    service.offline = false;
    await advance(120_000);
    expect(auth().user?.id).toBe('user-1');
    expect([auth().accessToken, stored()?.accessToken, native().at(-1)]).toEqual(['access-1', 'access-1', 'access-1']);
  });

  it('leaves the verification unknown after a 5xx until the periodic check reads the user', async () => {
    seed(3_600_000);
    let meCalls = 0;
    service.on('GET /auth/me', () => (++meCalls <= 2 ? json(503, { detail: 'down' }) : json(200, user)));
    const auth = mount();
    await settle();
    expect([auth().status, auth().user, auth().emailVerification, auth().isEmailVerified]).toEqual([
      'authenticated', null, 'unknown', true,
    ]);
    expect(overlay().at(-1)).toEqual(['overlay', { isAuthenticated: true }]);
    await advance(119_000);
    expect(auth().user).toBeNull();
    await advance(1_000);
    expect([auth().user?.id, auth().emailVerification]).toEqual(['user-1', 'verified']);
    expect(service.count('POST /auth/refresh')).toBe(0);
  });
});

describe('refreshes', () => {
  async function signedIn() {
    seed(3_600_000);
    const auth = mount();
    await settle();
    expect(auth().status).toBe('authenticated');
    return auth;
  }
  const setLeft = (ms: number) => seed(ms, stored()!.accessToken);

  it('joins 401s of two clients, the periodic check and ensureValidToken into one refresh', async () => {
    const auth = await signedIn();
    const gate = deferred<void>();
    serveRefresh(gate.promise);
    for (const path of ['/api/a', '/api/b'])
      service.on(`GET ${path}`, (r) => (r.authorization === 'Bearer access-1' ? json(200, { path }) : json(401, { detail: 'expired' })));
    const sessionClient = new AreaClient(sessionAccessToken);
    const storedClient = new AreaClient(storedAccessToken);
    setLeft(130_000);

    const a = sessionClient.get('/api/a');
    const b = storedClient.get('/api/b');
    await settle();
    await advance(120_000); // the periodic check, with 10 s left
    let ensured: boolean | undefined;
    void auth().ensureValidToken().then((ok) => (ensured = ok));
    await settle();
    expect(service.count('POST /auth/refresh')).toBe(1);

    gate.resolve();
    await settle();
    expect(await a).toEqual({ path: '/api/a' });
    expect(await b).toEqual({ path: '/api/b' });
    expect(ensured).toBe(true);
    expect(service.count('POST /auth/refresh')).toBe(1);
    for (const path of ['/api/a', '/api/b'])
      expect(service.arrived.filter((r) => r.path === path).map((r) => r.authorization)).toEqual([
        'Bearer access-0', 'Bearer access-1',
      ]);
    expect([auth().accessToken, stored()?.accessToken, native().at(-1), auth().status]).toEqual([
      'access-1', 'access-1', 'access-1', 'authenticated',
    ]);
  });

  it('gives an area call that is refused again after the refresh its 401, with no second refresh', async () => {
    await signedIn();
    service.on('GET /api/a', json(401, { detail: 'still no' }));
    const error = await new AreaClient(sessionAccessToken).get('/api/a').catch((e: unknown) => e);
    expect(error).toMatchObject({ name: 'AreaError', status: 401, message: 'API Error 401: still no' });
    expect(service.count('POST /auth/refresh')).toBe(1);
    expect(service.count('GET /api/a')).toBe(2);
  });

  it.each([
    ['periodic, 179 s left', 'periodic', 179_000, 1],
    ['periodic, 181 s left', 'periodic', 181_000, 0],
    ['ensureValidToken, 59 s left', 'ensure', 59_000, 1],
    ['ensureValidToken, 61 s left', 'ensure', 61_000, 0],
    ['forced ensureValidToken, an hour left', 'force', 3_600_000, 1],
  ] as const)('%s', async (_name, how, left, refreshes) => {
    const auth = await signedIn();
    if (how === 'periodic') {
      setLeft(120_000 + left);
      await advance(120_000);
    } else {
      setLeft(left);
      let answer: boolean | undefined;
      void auth().ensureValidToken(how === 'force').then((ok) => (answer = ok));
      await settle();
      expect(answer).toBe(true);
    }
    expect(service.count('POST /auth/refresh')).toBe(refreshes);
    expect(native().at(-1)).toBe(refreshes ? 'access-1' : 'access-0');
  });

  it('signs out when the periodic refresh is refused, and waits out an unreachable service', async () => {
    const auth = await signedIn();
    setLeft(120_000 + 100_000);
    service.offline = true;
    await advance(120_000);
    expect(auth().status).toBe('authenticated');
    service.offline = false;
    service.on('POST /auth/refresh', json(401, { detail: 'Invalid or expired refresh token' }));
    await advance(120_000);
    expect([auth().status, auth().accessToken, stored(), native().at(-1)]).toEqual(['unauthenticated', null, undefined, null]);
  });

  it('answers two wake events 1.5 s apart with one forced refresh 2 s after the first', async () => {
    const auth = await signedIn();
    await act(async () => desktop.deliver('system:wake', null));
    await advance(1_500);
    await act(async () => desktop.deliver('system:wake', null));
    let ready = false;
    void auth().waitForTokenReady().then(() => (ready = true));
    await advance(499);
    expect([service.count('POST /auth/refresh'), ready]).toEqual([0, false]);
    await advance(1);
    expect([service.count('POST /auth/refresh'), ready]).toEqual([1, true]);
    expect(service.arrived.find((r) => r.path === '/auth/refresh')!.at - T0).toBe(2_000);
    await advance(10_000);
    expect(service.count('POST /auth/refresh')).toBe(1);
  });

  it('refreshes by force when the native side asks for a fresh token', async () => {
    seed(3_600_000);
    mount(useTokenRefreshNeeded);
    await settle();
    await act(async () => desktop.deliver('token-refresh-needed', { reason: 'auth_error' }));
    await settle();
    expect(service.count('POST /auth/refresh')).toBe(1);
    expect(native()).toEqual(['access-0', 'access-1']);
  });

  it('drops the answer of a refresh that was in flight at sign-out', async () => {
    const auth = await signedIn();
    const gate = deferred<void>();
    serveRefresh(gate.promise);
    let ensured: boolean | undefined;
    void auth().ensureValidToken(true).then((ok) => (ensured = ok));
    await settle();
    await act(async () => auth().logout());
    gate.resolve();
    await settle();
    expect([ensured, auth().status, auth().accessToken, stored(), native().at(-1)]).toEqual([
      false, 'unauthenticated', null, undefined, null,
    ]);
  });

  it('refreshTokens fails with "No tokens found" when nothing is stored, signing nobody out', async () => {
    const auth = await signedIn();
    store.files.get('.auth.dat')!.delete('tokens');
    await expect(auth().refreshTokens()).rejects.toMatchObject({ name: 'AuthError', message: 'No tokens found', status: 401 });
    expect(auth().status).toBe('authenticated');
  });
});

describe('account operations', () => {
  it('logs out locally without network', async () => {
    seed(3_600_000);
    const auth = mount();
    await settle();
    service.offline = true;
    await act(async () => auth().logout());
    expect([auth().status, auth().accessToken, stored(), native().at(-1)]).toEqual(['unauthenticated', null, undefined, null]);
    expect(service.arrived.at(-1)).toMatchObject({ path: '/auth/logout', authorization: 'Bearer access-0' });
  });

  it('ends the session in memory and natively when the store cannot clear the tokens, and says so', async () => {
    seed(3_600_000);
    const auth = mount();
    await settle();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    store.failing.add('plugin:store|delete');
    let failure: unknown;
    await act(async () => auth().logout().catch((e: unknown) => void (failure = e)));
    expect(failure).toBe('Failed to delete store: disk full');
    expect(desktop.calls.filter((c) => c.cmd === 'plugin:store|delete')).toHaveLength(2);
    expect(logged).toHaveBeenCalledWith('Failed to clear tokens:', 'Failed to delete store: disk full');
    expect([auth().status, auth().accessToken, native().at(-1)]).toEqual(['unauthenticated', null, null]);
  });

  it.each([
    ['a changed password', '/auth/change-password', (a: AuthContextValue) => a.changePassword('Old1pass', 'New1pass')],
    ['a changed address', '/auth/verify-email-change', (a: AuthContextValue) => a.verifyEmailChange('123456')],
  ])('reports %s whose stored tokens stay, having ended the session', async (_what, path, change) => {
    seed(3_600_000);
    service.on(`${path.startsWith('/auth/change') ? 'PUT' : 'POST'} ${path}`, json(200, { success: true, message: 'done' }));
    const auth = mount();
    await settle();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    store.failing.add('plugin:store|delete');
    let failure: unknown;
    await act(async () => void (await change(auth()).catch((e: unknown) => void (failure = e))));
    expect(failure).toBeInstanceOf(SignOutIncompleteError);
    expect([auth().status, auth().accessToken, native().at(-1)]).toEqual(['unauthenticated', null, null]);
  });

  it.each([
    ['pt-BR', 'pt'],
    ['de-AT', 'de'],
    ['en-US', 'en'],
    ['fr-FR', 'en'],
    ['ptx', 'en'],
    ['', 'en'],
  ])('registers with the language of %j as %j', async (tag, language) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag);
    service.on('POST /auth/register', json(200, { access_token: 'access-9', refresh_token: 'refresh-9', expires_in: 3600, email_sent: true }));
    const auth = mount();
    await settle();
    let answer: unknown;
    await act(async () => void (answer = await auth().register('new@example.com', 'Passw0rd!', 'New')));
    expect(answer).toEqual({ emailSent: true });
    expect(service.arrived.find((r) => r.path === '/auth/register')!.body).toEqual({
      email: 'new@example.com', password: 'Passw0rd!', name: 'New', language,
    });
  });

  it('tells the overlay of the session across registration and verification, and answers its ready', async () => {
    service.on('POST /auth/register', json(200, { access_token: 'access-9', refresh_token: 'refresh-9', expires_in: 3600, email_sent: false }));
    service.on('POST /auth/verify-email', (r) =>
      json(200, (r.body as { code: string }).code === '123456'
        ? { success: true, message: 'Email verified successfully' }
        : { success: false, message: 'Invalid or expired verification code' }));
    const auth = mount();
    await settle();
    const seen = () => overlay().map(([, p]) => (p as { isAuthenticated: boolean }).isAuthenticated);
    const last = () => seen().at(-1);
    expect(last()).toBe(false);

    await act(async () => void (await auth().register('new@example.com', 'Passw0rd!', 'New')));
    expect([auth().status, auth().isEmailVerified, last()]).toEqual(['authenticated', false, false]);
    await act(async () => void (await auth().verifyEmail('new@example.com', '000000')));
    expect([auth().isEmailVerified, last()]).toEqual([false, false]);
    await act(async () => void (await auth().verifyEmail('new@example.com', '123456')));
    expect([auth().isEmailVerified, last()]).toEqual([true, true]);

    const before = seen().length;
    await act(async () => desktop.deliver('overlay:ready', null));
    await settle();
    expect(overlay().slice(before)).toEqual([['overlay', { isAuthenticated: true }]]);
    await act(async () => auth().logout());
    expect(last()).toBe(false);
  });

  it('refuses the account calls without a session, sending nothing', async () => {
    const auth = mount();
    await settle();
    for (const call of [
      () => auth().updateProfile({ name: 'x' }),
      () => auth().changePassword('a', 'b'),
      () => auth().requestEmailChange('b@example.com', 'p'),
      () => auth().verifyEmailChange('123456'),
    ])
      await expect(call()).rejects.toMatchObject({ name: 'AuthError', message: 'Not authenticated', status: 401 });
    expect(service.arrived).toEqual([]);
  });

  it('is required by useAuth', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAuth())).toThrow('useAuth must be used within an AuthProvider');
  });
});

describe('verificationAtStart', () => {
  const me = (fields: Record<string, unknown> = {}) => ({ id: 'u1', email: 'a@example.com', ...fields });
  it.each([
    ['the service says verified, a code was pending', me({ email_verified: true }), 'a@example.com', 'verified'],
    ['the service says unverified, nothing pending', me({ email_verified: false }), null, 'unverified'],
    ['the service says nothing, a code is pending', me(), 'a@example.com', 'unverified'],
    ['the service says nothing, nothing pending', me(), null, 'verified'],
  ] as const)('%s', (_what, user, pending, expected) => {
    expect(verificationAtStart(user, pending)).toBe(expected);
  });
});
