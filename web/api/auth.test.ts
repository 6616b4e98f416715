import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthError, authRequest, isAuthFailure, isTokenExpired, mapTokenResponse, setAuthBaseUrl } from './auth';
import { wrapPlatformFetch } from './platformFetch';
import { forgetOpenedStore, tokenStore } from './tokenStore';
import { installFakeDesktop, removeFakeDesktop, serveStores } from '../test/fakeDesktop';

describe('authRequest', () => {
  let answer: Response | Error;
  let unwrap: () => void;
  beforeEach(() => {
    setAuthBaseUrl('http://127.0.0.1:1/');
    unwrap = wrapPlatformFetch(() => async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
  });
  afterEach(() => unwrap());

  it.each([
    ['detail text', 401, 'Unauthorized', { detail: 'Invalid email or password' }, 'Invalid email or password', 'Invalid email or password'],
    ['message only', 400, 'Bad Request', { message: 'Email already registered' }, 'Email already registered', undefined],
    ['detail before message', 409, 'Conflict', { detail: 'Taken', message: 'other' }, 'Taken', 'Taken'],
    ['empty detail falls to message', 400, 'Bad Request', { detail: '', message: 'Try again' }, 'Try again', undefined],
    ['detail that is not text', 422, 'Unprocessable', { detail: [{ msg: 'too short' }] }, '[{"msg":"too short"}]', undefined],
    ['JSON without either', 500, 'Internal Server Error', { error: 'x' }, 'An error occurred', undefined],
    ['an HTML page', 502, 'Bad Gateway', '<html>down</html>', 'Bad Gateway', undefined],
    ['no status text', 503, '', '<html>down</html>', 'An error occurred', undefined],
  ])('%s', async (_name, status, statusText, body, message, detail) => {
    answer = new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, statusText });
    const error = await authRequest('/auth/login', { method: 'POST', body: {} }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AuthError);
    expect(error).toMatchObject({ name: 'AuthError', status, message });
    expect((error as AuthError).detail).toBe(detail);
  });

  it('passes a network failure through unchanged', async () => {
    answer = new TypeError('fetch failed');
    await expect(authRequest('/auth/me')).rejects.toBe(answer);
  });
});

describe('token expiry', () => {
  afterEach(() => vi.useRealTimers());

  it('stores expires_in from now and counts 30 s of margin', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const tokens = mapTokenResponse({ access_token: 'a', refresh_token: 'r', expires_in: 3600 });
    expect(tokens).toEqual({ accessToken: 'a', refreshToken: 'r', expiresAt: 1_700_003_600_000 });
    vi.setSystemTime(1_700_003_569_999);
    expect(isTokenExpired(tokens)).toBe(false);
    vi.setSystemTime(1_700_003_570_000);
    expect(isTokenExpired(tokens)).toBe(true);
  });

  it.each<[unknown, boolean]>([
    [new AuthError('Unauthorized', 401), true],
    [new AuthError('Forbidden', 403), true],
    [new AuthError('Bad Request', 400), false],
    [new AuthError('Not Found', 404), false],
    [new AuthError('Server error', 500), false],
    [new TypeError('fetch failed'), false],
    [Object.assign(new Error('looks alike'), { status: 401 }), false],
  ])('isAuthFailure(%s) is %s', (error, expected) => {
    expect(isAuthFailure(error)).toBe(expected);
  });
});

describe('tokenStore', () => {
  afterEach(() => {
    removeFakeDesktop();
    forgetOpenedStore();
    vi.restoreAllMocks();
  });

  it('keeps the record under "tokens" of .auth.dat and never fails its callers', async () => {
    const desktop = installFakeDesktop();
    const { files, failing } = serveStores(desktop);
    expect(await tokenStore.getTokens()).toBeNull();
    await tokenStore.clearTokens();
    const tokens = { accessToken: 'a', refreshToken: 'r', expiresAt: 5 };
    await tokenStore.setTokens(tokens);
    expect(files.get('.auth.dat')?.get('tokens')).toEqual(tokens);
    expect(await tokenStore.getTokens()).toEqual(tokens);

    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    failing.add('plugin:store|delete');
    await expect(tokenStore.clearTokens()).resolves.toBeUndefined();
    await expect(tokenStore.removeTokens()).rejects.toMatch('disk full');
    failing.add('plugin:store|get');
    expect(await tokenStore.getTokens()).toBeNull();
    expect(logged.mock.calls.map((c) => c[0])).toEqual(['Failed to clear tokens:']);
    expect(JSON.stringify(logged.mock.calls)).not.toContain('"r"');
  });

  it('reads a damaged record as none', async () => {
    const desktop = installFakeDesktop();
    const { files } = serveStores(desktop);
    files.set('.auth.dat', new Map([['tokens', { accessToken: 'a' }]]));
    expect(await tokenStore.getTokens()).toBeNull();
  });
});
