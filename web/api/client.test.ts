import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  ApiClient,
  ApiError,
  apiPath,
  detectOsString,
  getApiBaseUrl,
  getClientHeader,
  pushTokenToBackend,
  setApiBaseUrl,
  setClientInfo,
  setRefreshHandler,
  type ClientInfo,
} from './client';
import { serviceUrls } from './serviceUrls.mjs';
import { forgetOpenedStore } from './tokenStore';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveStores } from '../test/fakeDesktop';
import { deferred, FakeService, json, type Arrived } from '../test/fakeService';
import { platformFetch } from './platformFetch';

class TeamsApiError extends ApiError {}

describe('client identification', () => {
  afterEach(() => setClientInfo(undefined));

  it.each<[string, ClientInfo | undefined, string | undefined]>([
    ['all four', { platform: 'desktop', channel: 'dmg', version: '2.24.3', os: 'windows-10' },
      'platform=desktop; channel=dmg; version=2.24.3; os=windows-10'],
    ['without os', { platform: 'desktop', channel: 'dmg', version: '2.24.3' }, 'platform=desktop; channel=dmg; version=2.24.3'],
    ['an empty field is left out', { platform: 'desktop', channel: '', version: '2.24.3', os: 'linux' },
      'platform=desktop; version=2.24.3; os=linux'],
    ['only empty values', { platform: '', channel: '', version: '' }, undefined],
    ['nothing set', undefined, undefined],
  ])('%s', (_name, info, header) => {
    setClientInfo(info);
    expect(getClientHeader()).toBe(header);
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', 'macos-10.15'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14.2) AppleWebKit/605.1.15', 'macos-14.2'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows-10'],
    ['Mozilla/5.0 (Windows NT 6.1; WOW64)', 'windows-6'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['Mozilla/5.0 (X11; LINUX aarch64)', 'linux'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', undefined],
    ['', undefined],
  ])('the OS text of %j is %j', (userAgent, os) => {
    expect(detectOsString(userAgent)).toBe(os);
  });
});

describe('base addresses', () => {
  it.each([
    ['https://api.voxlane.app/', 'https://api.voxlane.app'],
    ['https://api.voxlane.app//', 'https://api.voxlane.app/'],
    ['http://127.0.0.1:8123', 'http://127.0.0.1:8123'],
  ])('%s is stored as %s', (given, stored) => {
    setApiBaseUrl(given);
    expect(getApiBaseUrl()).toBe(stored);
  });

  it.each<[string, { api: string; ws: string } | RegExp]>([
    ['https://api.voxlane.app', { api: 'https://api.voxlane.app', ws: 'wss://api.voxlane.app' }],
    ['https://api.voxlane.app/', { api: 'https://api.voxlane.app', ws: 'wss://api.voxlane.app' }],
    ['https://staging.voxlane.app:8443', { api: 'https://staging.voxlane.app:8443', ws: 'wss://staging.voxlane.app:8443' }],
    ['http://127.0.0.1:47100', { api: 'http://127.0.0.1:47100', ws: 'ws://127.0.0.1:47100' }],
    ['http://localhost:47100/', { api: 'http://localhost:47100', ws: 'ws://localhost:47100' }],
    ['http://api.voxlane.app', /plain http on a host that is not loopback/],
    ['http://127.0.0.1.example.com', /plain http on a host that is not loopback/],
    ['ftp://127.0.0.1', /neither https nor http/],
    ['https://api.voxlane.app/v1', /without path/],
    ['api.voxlane.app', /is not a URL/],
  ])('the build address %s', (configured, expected) => {
    if (expected instanceof RegExp) expect(() => serviceUrls(configured)).toThrow(expected);
    else expect(serviceUrls(configured)).toEqual(expected);
  });
});

describe('area client', () => {
  const client = new ApiClient(TeamsApiError, { baseUrl: 'http://127.0.0.1:1' });
  const response = (status: number, body: string, statusText = '') => new Response(body, { status, statusText });

  it.each([
    [404, JSON.stringify({ detail: 'Team not found' }), 'Team not found'],
    [400, JSON.stringify({ error: 'bad', code: 7 }), '{"error":"bad","code":7}'],
    [422, JSON.stringify({ detail: '' }), '{"detail":""}'],
    [422, JSON.stringify({ detail: [{ loc: ['body', 'name'] }] }), '[{"loc":["body","name"]}]'],
    [502, '<html>Bad gateway</html>', '<html>Bad gateway</html>'],
    [500, '', ''],
  ])('a %i answered with %s fails with the detail %j', async (status, body, detail) => {
    const error = await client.handleResponse(response(status, body)).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TeamsApiError);
    expect(error).toMatchObject({ name: 'TeamsApiError', status, detail, message: `API Error ${status}: ${detail}` });
  });

  it('answers a 2xx body unchanged and fails on an empty one', async () => {
    expect(await client.handleResponse(response(201, '{"id":"t1","members":[]}'))).toEqual({ id: 't1', members: [] });
    await expect(client.handleResponse(new Response('', { status: 200 }))).rejects.toThrow(SyntaxError);
  });

  it('gives "Unknown error" when the body cannot be read', async () => {
    const unreadable = response(503, 'x');
    await unreadable.text();
    await expect(client.handleResponse(unreadable)).rejects.toMatchObject({ detail: 'Unknown error' });
  });

  it('sends the headers in order, with the team only where given', async () => {
    setClientInfo({ platform: 'desktop', channel: 'dmg', version: '2.24.3', os: 'linux' });
    const withToken = new ApiClient(TeamsApiError, { getAccessToken: async () => 'tok-1' });
    expect(Object.entries(await withToken.getHeaders('team 7'))).toEqual([
      ['Content-Type', 'application/json'],
      ['Authorization', 'Bearer tok-1'],
      ['X-Voxlane-Client', 'platform=desktop; channel=dmg; version=2.24.3; os=linux'],
      ['X-Team-ID', 'team 7'],
    ]);
    setClientInfo(undefined);
    expect(await client.getHeaders()).toEqual({ 'Content-Type': 'application/json' });
  });

  it.each([
    ['team-1', '/api/teams/team-1/members'],
    ['a/b', '/api/teams/a%2Fb/members'],
    ['../admin', '/api/teams/..%2Fadmin/members'],
    ['x?y=1#z', '/api/teams/x%3Fy%3D1%23z/members'],
    ['ä b&c', '/api/teams/%C3%A4%20b%26c/members'],
    ['%2F', '/api/teams/%252F/members'],
  ])('apiPath encodes the id %j as one segment', (id, path) => {
    expect(apiPath`/api/teams/${id}/members`).toBe(path);
  });
});

describe('a 401 answered late', () => {
  let service: FakeService;
  let token: string;
  let refreshes: number;
  beforeEach(() => {
    service = new FakeService();
    token = 'old';
    refreshes = 0;
    setRefreshHandler(async () => {
      refreshes += 1;
      token = `new-${refreshes}`;
      return true;
    });
  });
  afterEach(() => {
    service.stop();
    setRefreshHandler(undefined);
  });

  it('resends a call sent before a refresh that ended meanwhile, without a second refresh', async () => {
    const client = new ApiClient(TeamsApiError, { baseUrl: 'http://service.test', getAccessToken: async () => token });
    const get = (path: string) =>
      client.request(async () => platformFetch(`http://service.test${path}`, { headers: await client.getHeaders() }));
    const late = deferred<void>();
    const answer = (r: Arrived) => (r.authorization === 'Bearer old' ? json(401, { detail: 'expired' }) : json(200, { ok: r.path }));
    service.on('GET /api/fast', answer);
    service.on('GET /api/slow', async (r) => (await late.promise, answer(r)));

    const slow = get('/api/slow');
    expect(await get('/api/fast')).toEqual({ ok: '/api/fast' });
    expect(refreshes).toBe(1);
    late.resolve();
    expect(await slow).toEqual({ ok: '/api/slow' });
    expect(refreshes).toBe(1);
    expect(service.arrived.map((r) => [r.path, r.authorization])).toEqual([
      ['/api/slow', 'Bearer old'],
      ['/api/fast', 'Bearer old'],
      ['/api/fast', 'Bearer new-1'],
      ['/api/slow', 'Bearer new-1'],
    ]);

    // A call sent after that refresh and refused all the same gets a refresh of its own.
    token = 'old';
    expect(await get('/api/fast')).toEqual({ ok: '/api/fast' });
    expect(refreshes).toBe(2);
  });
});

describe('pushTokenToBackend', () => {
  let desktop: FakeDesktop;
  beforeEach(() => (desktop = installFakeDesktop()));
  afterEach(() => removeFakeDesktop());

  it('hands a token or null to auth_set_token and survives a refusal', async () => {
    desktop.respond('auth_set_token', () => null);
    await pushTokenToBackend('tok-1');
    await pushTokenToBackend(null);
    await pushTokenToBackend(undefined);
    desktop.respond('auth_set_token', () => Promise.reject('Lock poisoned'));
    await expect(pushTokenToBackend('tok-2')).resolves.toBeUndefined();
    expect(desktop.calls.map((c) => c.args)).toEqual([{ token: 'tok-1' }, { token: null }, { token: null }, { token: 'tok-2' }]);
  });
});

describe('configureServiceClients', () => {
  afterEach(() => {
    removeFakeDesktop();
    forgetOpenedStore();
    setClientInfo(undefined);
  });

  it('sets the addresses and the header, gives the stored token to registered clients and installs the refresh', async () => {
    const { configureServiceClients, getApiBaseUrl: base, refreshOnce, registerStoredTokenClient } = await import('./client');
    const { getAuthBaseUrl } = await import('./auth');
    const early = new ApiClient(TeamsApiError);
    registerStoredTokenClient(() => early);
    const desktop = installFakeDesktop();
    serveStores(desktop).files.set('.auth.dat', new Map([['tokens', { accessToken: 'a-1', refreshToken: '', expiresAt: 0 }]]));
    configureServiceClients('http://127.0.0.1:4100/');
    const late = new ApiClient(TeamsApiError);
    registerStoredTokenClient(() => late);
    expect([base(), getAuthBaseUrl()]).toEqual(['http://127.0.0.1:4100', 'http://127.0.0.1:4100']);
    expect(getClientHeader()).toMatch(/^platform=desktop; channel=dmg; version=2\.24\.3(; os=\S+)?$/);
    expect((await early.getHeaders()).Authorization).toBe('Bearer a-1');
    expect((await late.getHeaders()).Authorization).toBe('Bearer a-1');
    // No refresh token stored: the installed handler answers false without a request.
    expect(await refreshOnce()).toBe(false);
  });
});
