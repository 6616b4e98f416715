// @vitest-environment jsdom
// The statistics hook with the service behind the platform fetch: which inputs start a run, which
// token the requests carry, the team scopes, and runs that a newer one overtook.
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getTeamsClient } from '../../api/teams';
import { getTranscriptionsClient } from '../../api/transcriptions';
import { AuthContextProvider, type AuthContextValue } from '../../providers/AuthProvider';
import { TeamContextProvider, type TeamValue } from '../../providers/TeamProvider';
import { FakeService, deferred, json } from '../../test/fakeService';
import { useTimeZone } from '../../test/timeZone';
import type { DateRange } from './rangePresets';
import { EMPTY_SUMMARY, TEAM_SCOPE } from './statisticsSummary';
import { useStatistics } from './useStatistics';

useTimeZone('Europe/Berlin');

const BASE = 'http://service.test';
const LIST = 'GET /api/transcriptions';
const STATS = 'GET /api/teams/crew/stats';
const MARCH: DateRange = { start: new Date('2026-03-09T00:00:00'), end: new Date('2026-03-10T23:59:59.999') };
const MONDAY: DateRange = { start: MARCH.start, end: new Date('2026-03-09T23:59:59.999') };
const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
const record = (id: string, at: string, n: number, duration = 0) => ({ id, timestamp: at, formatted_text: words(n), raw_text: '', duration_seconds: duration });
const OWN = [record('b', '2026-03-10T09:00:00+01:00', 30), record('a', '2026-03-09T09:00:00+01:00', 120, 60)];
const TEAM = {
  member_count: 2,
  active_members_week: 2,
  total_words_month: 1000,
  total_dictations_month: 9,
  member_stats: [
    { user_id: 'me', name: 'Dana', email: 'dana@example.com', words_month: 150, dictations_month: 2 },
    { user_id: 'kim', email: 'kim@example.com', words_month: 850, dictations_month: 7 },
  ],
  by_day: [{ date: '2026-03-10', words: 1000, dictations: 9 }],
};

interface Inputs {
  range: DateRange;
  scope: string;
  token: string | null;
  userId: string | null;
  team: boolean;
}

let service: FakeService;
beforeEach(() => {
  service = new FakeService();
  // The clients' own getters, standing in for the stored-token reader.
  getTranscriptionsClient({ baseUrl: BASE, getAccessToken: async () => 'stored-token' });
  getTeamsClient({ baseUrl: BASE, getAccessToken: async () => 'stored-token' });
  service.on(LIST, json(200, { transcriptions: OWN, has_more: false })).on(STATS, json(200, TEAM));
});
afterEach(() => service.stop());

async function settle() {
  for (let i = 0; i < 10; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
}

async function mount(initial: Partial<Inputs> = {}) {
  let inputs: Inputs = { range: MARCH, scope: TEAM_SCOPE, token: 'page-token', userId: 'me', team: false, ...initial };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <AuthContextProvider value={{ user: inputs.userId ? { id: inputs.userId, email: 'dana@example.com' } : null } as AuthContextValue}>
      <TeamContextProvider
        value={{ hasTeam: inputs.team, currentTeam: inputs.team ? { id: 'crew', name: 'Crew', created_at: '' } : null } as TeamValue}
      >
        {children}
      </TeamContextProvider>
    </AuthContextProvider>
  );
  const hook = renderHook(() => useStatistics(inputs.range, inputs.scope, { accessToken: inputs.token }), { wrapper });
  await settle();
  const change = async (next: Partial<Inputs>) => {
    inputs = { ...inputs, ...next };
    hook.rerender();
    await settle();
  };
  return { result: hook.result, change, unmount: hook.unmount };
}

const requests = () => service.arrived.map((r) => `${r.method} ${r.path}`);

describe('useStatistics', () => {
  it('runs only with a user and a token; requests carry the clients\' stored token, not the one passed in', async () => {
    const { result, change } = await mount({ token: null });
    expect(result.current).toMatchObject({ summary: EMPTY_SUMMARY, byDay: [], members: [], isLoading: false, error: null, hasTeam: false });
    await change({ token: 'page-token', userId: null });
    expect(service.arrived).toEqual([]);
    expect(result.current.isLoading).toBe(false);

    await change({ userId: 'me' });
    expect(requests()).toEqual([LIST]);
    expect(service.arrived[0]).toMatchObject({ query: '?limit=500&offset=0', authorization: 'Bearer stored-token' });
    expect(result.current).toMatchObject({
      summary: { totalWords: 150, totalDictations: 2, savedSeconds: 180, avgWpm: 120 },
      members: [],
      isLoading: false,
      error: null,
    });
    expect(result.current.byDay.map((d) => [d.date, d.words])).toEqual([['2026-03-09', 120], ['2026-03-10', 30]]);

    // A new token runs again; the same inputs rendered anew do not.
    await change({ token: 'refreshed-token' });
    await change({});
    expect(requests()).toEqual([LIST, LIST]);
  });

  it('asks for the team figures of the range and follows the scope: the team, the user, another member', async () => {
    const { result, change } = await mount({ team: true });
    expect(requests()).toEqual([LIST, STATS]);
    expect(service.arrived[1]).toMatchObject({
      query: `?${new URLSearchParams({ start_date: '2026-03-08T23:00:00.000Z', end_date: '2026-03-10T22:59:59.999Z' })}`,
      authorization: 'Bearer stored-token',
    });
    expect(result.current).toMatchObject({
      summary: { totalWords: 1000, totalDictations: 9, savedSeconds: 1200, avgWpm: 120 },
      byDay: [{ date: '2026-03-10', words: 1000, dictations: 9, savedSeconds: 1200 }],
      hasTeam: true,
    });
    expect(result.current.members.map((m) => [m.userId, m.name, m.email, m.words])).toEqual([
      ['me', 'Dana', 'dana@example.com', 150],
      ['kim', null, 'kim@example.com', 850],
    ]);

    await change({ scope: 'kim' });
    expect(requests()).toEqual([LIST, STATS, LIST, STATS]);
    expect(result.current.summary).toEqual({ totalWords: 850, totalDictations: 7, savedSeconds: 1020, avgWpm: 0 });
    expect(result.current.byDay).toHaveLength(1);

    await change({ scope: 'me' });
    expect(result.current.summary).toEqual({ totalWords: 150, totalDictations: 2, savedSeconds: 180, avgWpm: 120 });
    expect(result.current.byDay.map((d) => d.date)).toEqual(['2026-03-09', '2026-03-10']);
  });

  it('keeps the newest run\'s figures when an older answer comes back later', async () => {
    const held = deferred<Response>();
    service.on(LIST, (request) =>
      request.query.includes('offset=0') && service.count(LIST) === 1 ? held.promise : json(200, { transcriptions: OWN, has_more: false }),
    );
    const { result, change } = await mount();
    expect(result.current.isLoading).toBe(true);
    await change({ range: MONDAY });
    expect(result.current).toMatchObject({ isLoading: false, summary: { totalWords: 120, totalDictations: 1 } });
    held.resolve(json(200, { transcriptions: [record('c', '2026-03-09T10:00:00+01:00', 999)], has_more: false }));
    await settle();
    expect(result.current).toMatchObject({ isLoading: false, summary: { totalWords: 120, totalDictations: 1 } });
    expect(result.current.byDay.map((d) => d.date)).toEqual(['2026-03-09']);
  });

  it('reports a failure with empty figures, logs it, and tries again on the next change', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    service.on(STATS, json(503, { detail: 'Down for maintenance' }));
    const { result, change } = await mount({ team: true });
    expect(result.current).toMatchObject({ summary: EMPTY_SUMMARY, byDay: [], members: [], isLoading: false, error: 'API Error 503: Down for maintenance' });
    expect(logged).toHaveBeenCalledWith('[useStatistics] failed to load:', expect.objectContaining({ status: 503 }));
    service.on(STATS, json(200, TEAM));
    await change({ scope: 'kim' });
    expect(result.current).toMatchObject({ error: null, summary: { totalWords: 850 } });
    logged.mockRestore();
  });

  it('changes nothing after the page has gone', async () => {
    const held = deferred<Response>();
    service.on(LIST, () => held.promise);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result, unmount } = await mount();
    unmount();
    held.resolve(json(500, { detail: 'late' }));
    await settle();
    expect(result.current).toMatchObject({ isLoading: true, error: null });
    expect(logged).not.toHaveBeenCalled();
    logged.mockRestore();
  });
});
