// @vitest-environment jsdom
// The community provider on a fake clock, with the service behind the platform fetch and the local
// database and token store behind the fake desktop.
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAuthBaseUrl, type AuthTokens } from '../api/auth';
import { ApiClient, ApiError, refreshStoredTokens, setApiBaseUrl, setRefreshHandler, storedAccessToken } from '../api/client';
import { platformFetch } from '../api/platformFetch';
import { forgetOpenedStore } from '../api/tokenStore';
import { getCommunityClient, type CommunityProfile, type RankingsResponse } from '../api/community';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveStores } from '../test/fakeDesktop';
import { deferred, FakeService, json, type Arrived } from '../test/fakeService';
import { AuthContextProvider, type AuthContextValue, type AuthStatus } from './AuthProvider';
import {
  CommunityProvider,
  getPositionTier,
  JOIN_SYNC_DELAY_MS,
  useCommunity,
  type CommunityContextValue,
  type CommunitySyncResult,
} from './CommunityProvider';

const BASE = 'http://service.test';
const ADA = { id: 'user-1', email: 'ada@example.com' };
const LOCAL = { days_active: 3, total_words: 1000, avg_wpm: 120 };

let desktop: FakeDesktop;
let store: ReturnType<typeof serveStores>;
let service: FakeService;
let session: { status: AuthStatus; accessToken: string | null; user: typeof ADA | null };

const profileOf = (fields: Partial<CommunityProfile> = {}): CommunityProfile => ({
  id: 'profile-1', username: 'ada', total_words: 400, avg_wpm: 90, ranking_score: 1300, ...fields,
});
const entry = (id: string, position: number, fields = {}) => ({
  id, position, username: id, total_words: 10, avg_wpm: 10, liked_by_user: false, likes_received: 0, ...fields,
});

function storeToken(accessToken: string) {
  const tokens: AuthTokens = { accessToken, refreshToken: `refresh-of-${accessToken}`, expiresAt: Date.now() + 3_600_000 };
  store.files.set('.auth.dat', new Map([['tokens', tokens]]));
}

function wrapper({ children }: { children: ReactNode }) {
  const value = { ...session, isEmailVerified: true } as unknown as AuthContextValue;
  return (
    <AuthContextProvider value={value}>
      <CommunityProvider>{children}</CommunityProvider>
    </AuthContextProvider>
  );
}

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}
async function advance(ms: number) {
  await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  await settle();
}

async function mount(status: AuthStatus = 'authenticated', accessToken: string | null = 'access-1', user = ADA as typeof ADA | null) {
  session = { status, accessToken, user };
  if (accessToken) storeToken(accessToken);
  const hook = renderHook(() => useCommunity(), { wrapper });
  await settle();
  const change = async (next: Partial<typeof session>) => {
    session = { ...session, ...next };
    hook.rerender();
    await settle();
  };
  return { value: () => hook.result.current as CommunityContextValue, change };
}

// Runs one operation of the provider to its end, the clock moving as far as it has to.
async function run<T>(operation: () => Promise<T>): Promise<T> {
  let outcome: { value: T } | { error: unknown } | undefined;
  await act(async () => {
    operation().then((value) => (outcome = { value }), (error: unknown) => (outcome = { error }));
  });
  for (let i = 0; i < 100 && !outcome; i++) await advance(100);
  if (!outcome) throw new Error('the operation did not end');
  if ('error' in outcome) throw outcome.error;
  return outcome.value;
}

const requests = (route: string) => service.arrived.filter((r) => `${r.method} ${r.path}` === route);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  desktop = installFakeDesktop();
  store = serveStores(desktop);
  desktop.script('db_get_dashboard_stats', { value: LOCAL });
  desktop.respond('auth_set_token', () => null);
  forgetOpenedStore();
  service = new FakeService();
  setApiBaseUrl(BASE);
  setAuthBaseUrl(BASE);
  setRefreshHandler(refreshStoredTokens);
  getCommunityClient({ baseUrl: BASE });
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('syncStats', () => {
  type Row = {
    name: string;
    profile: CommunityProfile | null;
    session?: Partial<typeof session>;
    sync?: unknown;
    rankings?: Partial<RankingsResponse>;
    result: CommunitySyncResult;
    // The profile afterwards (a subset), and the pending achievement.
    after?: Partial<CommunityProfile> & { tier?: string };
    achievement?: number | null;
    sent?: boolean;
  };
  const syncAnswer = (fields = {}) => ({ total_words: 1500, new_position: 9, ranking_score: 2200, ...fields });
  const rows: Row[] = [
    {
      name: 'a signed-in non-member waits for the profile and is skipped',
      profile: null, result: { success: false, skipped: true, error: 'Profile not loaded after wait' }, sent: false,
    },
    {
      name: 'a signed-out window is skipped for the token at once',
      profile: null, session: { status: 'unauthenticated', accessToken: null, user: null },
      result: { success: false, skipped: true, error: 'Missing: token' }, sent: false,
    },
    {
      name: 'a session without its user yet is skipped for the user',
      profile: profileOf({ position: 5 }), session: { user: null },
      result: { success: false, skipped: true, error: 'Missing: user' }, sent: false,
    },
    {
      name: 'a climb from 5 to 4 is celebrated (bronze)',
      profile: profileOf({ position: 5 }), sync: syncAnswer({ new_position: 4 }), rankings: { user_position: 4 },
      result: { success: true, positionChanged: true, newPosition: 4, previousPosition: 5 },
      after: { position: 4, previous_position: 5, total_words: 1500, avg_wpm: 120, ranking_score: 2200, tier: 'bronze' },
      achievement: 4,
    },
    {
      name: 'a climb from 3 to 1 stays inside the first four: no celebration',
      profile: profileOf({ position: 3 }), sync: syncAnswer({ new_position: 1 }), rankings: { user_position: 1 },
      result: { success: true, positionChanged: true, newPosition: 1, previousPosition: 3 },
      after: { position: 1, tier: 'platinum' }, achievement: null,
    },
    {
      name: 'a climb from 12 to 7 stays outside them: no celebration',
      profile: profileOf({ position: 12 }), sync: syncAnswer({ new_position: 7 }), rankings: { user_position: 7 },
      result: { success: true, positionChanged: true, newPosition: 7, previousPosition: 12 },
      after: { position: 7, tier: 'numbered' }, achievement: null,
    },
    {
      name: 'a profile without a position is never celebrated',
      profile: profileOf(), sync: syncAnswer({ new_position: 2 }), rankings: { user_position: 2 },
      result: { success: true, positionChanged: true, newPosition: 2, previousPosition: undefined },
      after: { position: 2, previous_position: undefined, tier: 'gold' }, achievement: null,
    },
    {
      name: 'the rankings\' position wins over the sync answer\'s',
      profile: profileOf({ position: 6 }), sync: syncAnswer({ new_position: 9 }), rankings: { user_position: 3 },
      result: { success: true, positionChanged: true, newPosition: 3, previousPosition: 6 },
      after: { position: 3, tier: 'silver' }, achievement: 3,
    },
    {
      name: 'rankings without the user\'s position take the sync answer\'s',
      profile: profileOf({ position: 8 }), sync: syncAnswer({ new_position: 6 }), rankings: { user_position: null },
      result: { success: true, positionChanged: true, newPosition: 6, previousPosition: 8 },
      after: { position: 6 }, achievement: null,
    },
    {
      name: 'neither position leaves the profile without one',
      profile: profileOf({ position: 5 }), sync: { total_words: 1500, ranking_score: 2200 }, rankings: {},
      result: { success: true, positionChanged: true, newPosition: undefined, previousPosition: 5 },
      after: { position: undefined, tier: 'numbered' }, achievement: null,
    },
    {
      name: 'an unchanged position, and a sync answer without a word total taking the local one',
      profile: profileOf({ position: 5 }), sync: { new_position: 5, ranking_score: 2200 }, rankings: { user_position: 5 },
      result: { success: true, positionChanged: false, newPosition: 5, previousPosition: 5 },
      after: { position: 5, total_words: LOCAL.total_words, avg_wpm: LOCAL.avg_wpm }, achievement: null,
    },
    {
      name: 'a refused sync reports the failure',
      profile: profileOf({ position: 5 }), sync: 500, rankings: { user_position: 4 },
      result: { success: false, error: 'Failed to sync stats' }, after: { position: 5, total_words: 400 }, achievement: null,
    },
  ];

  it.each(rows)('$name', async (row) => {
    service.on('GET /api/community/profile', row.profile ? json(200, row.profile) : json(404, { detail: 'Not a member' }));
    service.on('POST /api/community/sync-stats', typeof row.sync === 'number' ? json(row.sync, { detail: 'down' }) : json(200, row.sync));
    service.on('GET /api/community/rankings', json(200, { rankings: [], ...row.rankings }));
    const { value, change } = await mount();
    if (row.session) await change(row.session);

    const started = Date.now();
    const result = await run(() => value().syncStats());
    expect(result).toEqual(row.result);
    if (row.result.error === 'Profile not loaded after wait') expect(Date.now() - started).toBe(2000);
    else if (row.result.skipped) expect(Date.now() - started).toBe(0);

    const sent = requests('POST /api/community/sync-stats');
    if (row.sent === false) expect(sent).toEqual([]);
    else expect(sent.map((r) => [r.authorization, r.body])).toEqual([['Bearer access-1', { total_words: 1000, avg_wpm: 120 }]]);
    if (row.after) {
      const { tier, ...fields } = row.after;
      expect(value().profile).toMatchObject(fields);
      for (const [key, expected] of Object.entries(fields)) expect(value().profile?.[key]).toBe(expected);
      expect(value().position).toBe(fields.position ?? value().profile?.position ?? 0);
      if (tier) expect(value().positionTier).toBe(tier);
    }
    if (row.achievement !== undefined) {
      expect(value().achievementPosition).toBe(row.achievement);
      expect(value().hasNewAchievement).toBe(row.achievement !== null);
    }
    if (desktop.callsOf('db_get_dashboard_stats').length) expect(desktop.callsOf('db_get_dashboard_stats')).toEqual([{ userId: ADA.id }]);
  });

  it('waits for a profile that is still on its way and syncs once it arrives', async () => {
    const held = deferred<void>();
    service.on('GET /api/community/profile', async () => (await held.promise, json(200, profileOf({ position: 7 }))));
    service.on('POST /api/community/sync-stats', json(200, { total_words: 1000, new_position: 7, ranking_score: 1 }));
    service.on('GET /api/community/rankings', json(200, { rankings: [], user_position: 7 }));
    const { value } = await mount();
    let result: CommunitySyncResult | undefined;
    await act(async () => void value().syncStats().then((r) => (result = r)));
    await advance(600);
    expect(requests('POST /api/community/sync-stats')).toEqual([]);
    held.resolve();
    await advance(200);
    expect(result).toEqual({ success: true, positionChanged: false, newPosition: 7, previousPosition: 7 });
    expect(requests('POST /api/community/sync-stats')).toHaveLength(1);
  });

  it.each([
    ['the local figures cannot be read', () => desktop.script('db_get_dashboard_stats', { error: 'database is locked' })],
    ['the rankings fail after the sync', () => service.on('GET /api/community/rankings', json(503, { detail: 'busy' }))],
  ])('reports a failure when %s and keeps the profile', async (_name, breakIt) => {
    service.on('GET /api/community/profile', json(200, profileOf({ position: 5 })));
    service.on('POST /api/community/sync-stats', json(200, { total_words: 9, new_position: 1, ranking_score: 1 }));
    service.on('GET /api/community/rankings', json(200, { rankings: [], user_position: 1 }));
    breakIt();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { value } = await mount();
    expect(await run(() => value().syncStats())).toEqual({ success: false, error: 'Failed to sync stats' });
    expect(value()).toMatchObject({ position: 5, hasNewAchievement: false, rankings: null });
  });
});

describe('the session', () => {
  it('loads the profile at sign-in and for each new token, and clears everything at sign-out', async () => {
    service.on('GET /api/community/profile', (r: Arrived) =>
      json(200, profileOf({ position: 2, username: r.authorization === 'Bearer access-2' ? 'ada-2' : 'ada' })),
    );
    service.on('GET /api/community/rankings', json(200, { rankings: [entry('profile-1', 2)], user_position: 2 }));
    const { value, change } = await mount('loading', null, null);
    expect(value()).toMatchObject({ profile: null, isMember: false, position: 0, positionTier: 'numbered' });
    expect(service.arrived).toEqual([]);

    storeToken('access-1');
    await change({ status: 'authenticated', accessToken: 'access-1', user: ADA });
    expect(value()).toMatchObject({ isMember: true, position: 2, positionTier: 'gold', profile: { username: 'ada' } });
    await run(() => value().refreshRankings());
    expect(value().rankings?.rankings).toHaveLength(1);

    storeToken('access-2');
    await change({ accessToken: 'access-2' });
    expect(value().profile?.username).toBe('ada-2');
    expect(requests('GET /api/community/profile').map((r) => r.authorization)).toEqual(['Bearer access-1', 'Bearer access-2']);

    store.files.delete('.auth.dat');
    await change({ status: 'unauthenticated', accessToken: null, user: null });
    expect(value()).toMatchObject({ profile: null, rankings: null, isMember: false, position: 0 });
    expect(await run(() => value().syncStats())).toEqual({ success: false, skipped: true, error: 'Missing: token' });
  });

  it('counts a failed profile load as no membership', async () => {
    service.offline = true;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { value } = await mount();
    expect(value()).toMatchObject({ profile: null, isMember: false });
  });

  it('drops a profile that arrives after the sign-out', async () => {
    const held = deferred<void>();
    service.on('GET /api/community/profile', async () => (await held.promise, json(200, profileOf())));
    const { value, change } = await mount();
    await change({ status: 'unauthenticated', accessToken: null, user: null });
    held.resolve();
    await settle();
    expect(value().profile).toBeNull();
  });

  it('sends the token a refresh elsewhere stored with the community client\'s next request', async () => {
    service.on('GET /api/community/profile', json(200, profileOf()));
    service.on('GET /api/community/rankings', json(200, { rankings: [] }));
    service.on('POST /auth/refresh', json(200, { access_token: 'access-2', refresh_token: 'refresh-2', expires_in: 3600 }));
    service.on('GET /api/other', (r: Arrived) => (r.authorization === 'Bearer access-2' ? json(200, {}) : json(401, { detail: 'expired' })));
    const { value } = await mount();

    // Another area's client meets a 401 and the shared refresh stores new tokens; the session's
    // copy of the token (and so this provider's) has not changed yet.
    class Other extends ApiClient {
      get = () => this.request(async () => platformFetch(`${BASE}/api/other`, { headers: await this.getHeaders() }));
    }
    await run(() => new Other(ApiError, { baseUrl: BASE, getAccessToken: storedAccessToken }).get());
    expect(service.count('POST /auth/refresh')).toBe(1);

    await run(() => value().refreshRankings());
    expect(requests('GET /api/community/rankings').map((r) => r.authorization)).toEqual(['Bearer access-2']);
  });
});

describe('the operations', () => {
  it('joins, and syncs 500 ms later', async () => {
    const joined = profileOf({ username: 'ada_w', position: 3 });
    service.on('GET /api/community/profile', json(404, { detail: 'Not a member' }));
    service.on('POST /api/community/join', json(200, { profile: joined }));
    service.on('POST /api/community/sync-stats', json(200, { total_words: 1000, new_position: 3, ranking_score: 5 }));
    service.on('GET /api/community/rankings', json(200, { rankings: [entry('profile-1', 3)], user_position: 3 }));
    const { value } = await mount();
    expect(value().isMember).toBe(false);

    await act(async () => value().joinCommunity('ada_w'));
    expect(value()).toMatchObject({ isMember: true, profile: { username: 'ada_w' } });
    expect(requests('POST /api/community/join').map((r) => r.body)).toEqual([{ username: 'ada_w' }]);
    await advance(JOIN_SYNC_DELAY_MS - 1);
    expect(requests('POST /api/community/sync-stats')).toEqual([]);
    await advance(1);
    expect(requests('POST /api/community/sync-stats')).toHaveLength(1);
    expect(value().rankings?.user_position).toBe(3);
  });

  it('passes a refused join on and stays a non-member', async () => {
    service.on('GET /api/community/profile', json(404, {}));
    service.on('POST /api/community/join', json(409, { detail: 'Username already taken' }));
    const { value } = await mount();
    await expect(run(() => value().joinCommunity('taken'))).rejects.toMatchObject({
      name: 'CommunityApiError', message: 'API Error 409: Username already taken',
    });
    await advance(1000);
    expect(value().isMember).toBe(false);
    expect(requests('POST /api/community/sync-stats')).toEqual([]);
  });

  it('refreshes the rankings, corrects the held position, and ignores a failure', async () => {
    service.on('GET /api/community/profile', json(200, profileOf({ position: 9 })));
    let answer = json(200, { rankings: [entry('profile-1', 4)], user_position: 4 });
    const gate = deferred<void>();
    service.on('GET /api/community/rankings', async () => (await gate.promise, answer.clone()));
    const { value, change } = await mount();

    let done = false;
    await act(async () => void value().refreshRankings().then(() => (done = true)));
    expect(value()).toMatchObject({ isLoading: true, position: 9 });
    gate.resolve();
    await settle();
    expect(done).toBe(true);
    expect(value()).toMatchObject({ isLoading: false, position: 4, positionTier: 'bronze', hasNewAchievement: false });

    answer = json(200, { rankings: [], user_position: null });
    await run(() => value().refreshRankings());
    expect(value()).toMatchObject({ position: 4, rankings: { rankings: [] } });

    answer = json(502, 'Bad Gateway');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await run(() => value().refreshRankings());
    expect(value()).toMatchObject({ isLoading: false, position: 4, rankings: { rankings: [] } });

    await change({ status: 'loading' });
    await run(() => value().refreshRankings());
    expect(service.count('GET /api/community/rankings')).toBe(3);
  });

  it('writes a like into the listed entry, leaves the own row alone, and ignores an unknown id', async () => {
    const own = entry('profile-1', 2);
    service.on('GET /api/community/profile', json(200, profileOf({ position: 2 })));
    service.on('GET /api/community/rankings', json(200, { rankings: [entry('e-1', 1), own], user_position: 2, user_entry: own }));
    service.on('POST /api/community/like/e-1', json(200, { liked: true, total_likes: 8 }));
    service.on('POST /api/community/like/profile-1', json(200, { liked: true, total_likes: 1 }));
    service.on('POST /api/community/like/gone', json(200, { liked: true, total_likes: 3 }));
    service.on('POST /api/community/like/broken', json(404, { detail: 'Entry not found' }));
    const { value } = await mount();
    await run(() => value().refreshRankings());

    await run(() => value().toggleLike('e-1'));
    await run(() => value().toggleLike('profile-1'));
    const before = value().rankings;
    await run(() => value().toggleLike('gone'));
    await expect(run(() => value().toggleLike('broken'))).rejects.toMatchObject({ message: 'API Error 404: Entry not found' });
    expect(value().rankings?.rankings).toEqual([
      entry('e-1', 1, { liked_by_user: true, likes_received: 8 }),
      entry('profile-1', 2, { liked_by_user: true, likes_received: 1 }),
    ]);
    expect(value().rankings?.user_entry).toEqual(own);
    expect(value().rankings?.rankings).toEqual(before?.rankings);
  });

  it('uploads a picture into the held profile and answers its address', async () => {
    service.on('GET /api/community/profile', json(200, profileOf()));
    service.on('POST /api/community/upload-image', json(200, { image_url: '/storage/community/user-1.jpg' }));
    const { value } = await mount();
    expect(await run(() => value().uploadImage(new Blob(['jpeg'], { type: 'image/jpeg' })))).toBe('/storage/community/user-1.jpg');
    expect(value().profile?.image).toBe('/storage/community/user-1.jpg');
  });

  it('checks a name, and dismisses a pending achievement', async () => {
    service.on('GET /api/community/profile', json(200, profileOf({ position: 6 })));
    service.on('GET /api/community/check-username/a%20b', json(200, { available: false }));
    service.on('POST /api/community/sync-stats', json(200, { total_words: 1, new_position: 2, ranking_score: 1 }));
    service.on('GET /api/community/rankings', json(200, { rankings: [], user_position: 2 }));
    const { value } = await mount();
    expect(await run(() => value().checkUsername('a b'))).toEqual({ available: false });
    await run(() => value().syncStats());
    expect(value()).toMatchObject({ hasNewAchievement: true, achievementPosition: 2 });
    act(() => value().dismissAchievement());
    expect(value()).toMatchObject({ hasNewAchievement: false, achievementPosition: null, position: 2 });
  });
});

it.each([
  [1, 'platinum'], [2, 'gold'], [3, 'silver'], [4, 'bronze'], [5, 'numbered'], [0, 'numbered'], [-1, 'numbered'], [1.5, 'numbered'],
])('position %d has the tier %s', (position, tier) => {
  expect(getPositionTier(position)).toBe(tier);
});

it('fails outside its provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(() => useCommunity())).toThrow('useCommunity must be used within a CommunityProvider');
});
