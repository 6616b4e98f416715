// @vitest-environment jsdom
// The team provider with the service behind the platform fetch and the token store behind the fake
// desktop.
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { type AuthTokens } from '../api/auth';
import { setApiBaseUrl } from '../api/client';
import { forgetOpenedStore } from '../api/tokenStore';
import { getTeamsClient } from '../api/teams';
import { installFakeDesktop, removeFakeDesktop, serveStores } from '../test/fakeDesktop';
import { FakeService, json } from '../test/fakeService';
import { AuthContextProvider, type AuthContextValue, type AuthStatus } from './AuthProvider';
import { TeamProvider, useTeam, type TeamContextValue } from './TeamProvider';

const BASE = 'http://service.test';
const CREW = { id: 'crew', name: 'Crew', created_at: '2026-01-02T00:00:00Z' };
const MEMBERS = [{ id: 'm-1', user_id: 'u-1', email: 'ada@example.com', role: 'owner' }];
const INVITES = [{ token: 't-1', team_name: 'Other', inviter_name: 'Eve' }];

let store: ReturnType<typeof serveStores>;
let service: FakeService;
let session: { status: AuthStatus; accessToken: string | null };
// What the provider's isLoading was at each render.
let loadingSeen: boolean[];

function storeToken(accessToken: string) {
  const tokens: AuthTokens = { accessToken, refreshToken: `refresh-of-${accessToken}`, expiresAt: Date.now() + 3_600_000 };
  store.files.set('.auth.dat', new Map([['tokens', tokens]]));
}

function wrapper({ children }: { children: ReactNode }) {
  return (
    <AuthContextProvider value={session as unknown as AuthContextValue}>
      <TeamProvider>{children}</TeamProvider>
    </AuthContextProvider>
  );
}

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
}

async function mount(status: AuthStatus = 'authenticated', accessToken: string | null = 'access-1') {
  session = { status, accessToken };
  if (accessToken) storeToken(accessToken);
  loadingSeen = [];
  const hook = renderHook(
    () => {
      const value = useTeam();
      loadingSeen.push(value.isLoading);
      return value;
    },
    { wrapper },
  );
  await settle();
  const change = async (next: Partial<typeof session>) => {
    session = { ...session, ...next };
    hook.rerender();
    await settle();
  };
  return { value: () => hook.result.current as TeamContextValue, change };
}

async function run<T>(operation: () => Promise<T>): Promise<T | Error> {
  // Started inside act but not awaited there: a read ends only after a render, which act holds back.
  let outcome: { value: T | Error } | undefined;
  await act(async () => {
    operation().then((value) => (outcome = { value }), (error: Error) => (outcome = { value: error }));
  });
  for (let i = 0; i < 20 && !outcome; i++) await settle();
  if (!outcome) throw new Error('the operation did not end');
  await settle();
  return outcome.value;
}

const sentTo = (route: string) => service.arrived.filter((r) => `${r.method} ${r.path}` === route);
const withTeam = () =>
  service
    .on('GET /api/teams', json(200, { team: CREW, role: 'owner' }))
    .on('GET /api/teams/crew/members', json(200, MEMBERS))
    .on('GET /api/teams/invitations/mine', json(200, INVITES));

beforeEach(() => {
  const desktop = installFakeDesktop();
  store = serveStores(desktop);
  desktop.respond('auth_set_token', () => null);
  forgetOpenedStore();
  service = new FakeService();
  setApiBaseUrl(BASE);
  getTeamsClient({ baseUrl: BASE });
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.restoreAllMocks();
});

it('signed out: no call, not loading, no team; loading stays on while the session is still loading', async () => {
  const { value, change } = await mount('loading', null);
  expect(value().isLoading).toBe(true);
  await change({ status: 'unauthenticated' });
  await run(() => value().refreshTeamStatus());
  expect([value().isLoading, value().hasTeam, value().currentTeam, value().userRole]).toEqual([false, false, null, null]);
  expect(service.arrived).toEqual([]);
});

it('a user with a team: team, role and members, no pending invitations even when some exist', async () => {
  withTeam();
  const { value } = await mount();
  expect(value()).toMatchObject({ currentTeam: CREW, userRole: 'owner', teamMembers: MEMBERS, hasTeam: true, pendingInvitations: [], isLoading: false, error: null });
  expect(sentTo('GET /api/teams/invitations/mine')).toEqual([]);
  expect(loadingSeen[0]).toBe(true);
});

it('the getter reads the stored token at each request, so a refresh elsewhere reaches the next call', async () => {
  withTeam();
  const { value } = await mount();
  storeToken('access-2');
  await run(() => value().refreshTeamStatus());
  expect(sentTo('GET /api/teams').map((r) => r.authorization)).toEqual(['Bearer access-1', 'Bearer access-2']);
});

it('a new access token refreshes once more, loading again meanwhile; a sign-out forgets the team', async () => {
  withTeam();
  const { value, change } = await mount();
  loadingSeen = [];
  storeToken('access-2');
  await change({ accessToken: 'access-2' });
  expect(sentTo('GET /api/teams')).toHaveLength(2);
  expect(loadingSeen).toContain(true);
  expect(loadingSeen.at(-1)).toBe(false);
  await change({ status: 'unauthenticated', accessToken: null });
  expect([value().currentTeam, value().teamMembers, value().userRole, value().isLoading]).toEqual([null, [], null, false]);
  expect(sentTo('GET /api/teams')).toHaveLength(2);
});

it('a failed status read sets the error, empties the members, keeps the team and fetches the invitations', async () => {
  withTeam();
  const { value } = await mount();
  service.on('GET /api/teams', json(500, { detail: 'down' }));
  await run(() => value().refreshTeamStatus());
  expect(value()).toMatchObject({ error: 'API Error 500: down', teamMembers: [], currentTeam: CREW, pendingInvitations: INVITES, isLoading: false });
});

it('a failed member list keeps the old members but takes the new team and role, and empties the invitations', async () => {
  withTeam();
  const { value } = await mount();
  service
    .on('GET /api/teams', json(200, { team: { ...CREW, name: 'Renamed' }, role: 'admin' }))
    .on('GET /api/teams/crew/members', json(503, { detail: 'busy' }));
  await run(() => value().refreshTeamStatus());
  expect(value()).toMatchObject({ currentTeam: { name: 'Renamed' }, userRole: 'admin', teamMembers: MEMBERS, error: 'API Error 503: busy', pendingInvitations: [] });
});

it('declining removes every entry with the token only when the service agrees', async () => {
  const twice = [INVITES[0], { token: 't-2', team_name: 'B' }, INVITES[0]];
  service.on('GET /api/teams', json(200, { team: null, role: 'member' })).on('GET /api/teams/invitations/mine', json(200, twice));
  const { value } = await mount();
  service.on('POST /api/teams/invitations/t-1/decline', json(500, { detail: 'no' }));
  expect(await run(() => value().declineInvitation('t-1'))).toMatchObject({ message: 'API Error 500: no' });
  expect(value().pendingInvitations).toEqual(twice);
  service.on('POST /api/teams/invitations/t-1/decline', json(200, { success: true }));
  await run(() => value().declineInvitation('t-1'));
  expect(value().pendingInvitations).toEqual([{ token: 't-2', team_name: 'B' }]);
});

it('without a team the team operations fail with their messages and send nothing; the list is empty', async () => {
  service.on('GET /api/teams', json(200, { team: null, role: 'member' })).on('GET /api/teams/invitations/mine', json(200, []));
  const { value } = await mount();
  const before = service.arrived.length;
  const v = value();
  expect(await run(() => v.getInvitations())).toEqual([]);
  for (const [operation, message] of [
    [() => v.updateTeam({ name: 'x' }), 'No team to update'],
    [() => v.deleteTeam(), 'No team to delete'],
    [() => v.sendInvitations(['a@b.co']), 'No team'],
    [() => v.cancelInvitation('i-1'), 'No team'],
    [() => v.updateMemberRole('m-1', 'admin'), 'No team'],
    [() => v.removeMember('m-1'), 'No team'],
    [() => v.leaveTeamAndBlock(), 'No team to leave'],
  ] as const)
    expect(((await run(operation as () => Promise<unknown>)) as Error).message).toBe(message);
  expect(service.arrived.length).toBe(before);
});

it('operations that change the team end after the refresh; a failed one runs no refresh', async () => {
  withTeam();
  const { value } = await mount();
  service.on('POST /api/teams/crew/invitations', json(200, { sent_count: 2, failed_emails: ['x'] }));
  expect(await run(() => value().sendInvitations(['a@b.co', 'x']))).toEqual({ sentCount: 2, failedEmails: ['x'] });
  expect(sentTo('POST /api/teams/crew/invitations')[0].body).toEqual({ emails: ['a@b.co', 'x'], role: 'member' });
  expect(sentTo('GET /api/teams')).toHaveLength(1);
  service.on('PUT /api/teams/crew', json(200, { ok: true }));
  await run(() => value().updateTeam({ name: 'New' }));
  expect(sentTo('GET /api/teams')).toHaveLength(2);
  service.on('DELETE /api/teams/crew', json(403, { detail: 'Only the owner' }));
  expect(await run(() => value().deleteTeam())).toMatchObject({ name: 'TeamsApiError', status: 403 });
  expect(sentTo('GET /api/teams')).toHaveLength(2);
});

it('a name check with the service unreachable answers not available and sets the error', async () => {
  withTeam();
  const { value } = await mount();
  service.offline = true;
  expect(await run(() => value().checkTeamName('Crew'))).toEqual({ available: false, slug: null });
  expect(value().error).toBe('Failed to fetch');
});

it('useTeam outside a TeamProvider throws', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(() => useTeam())).toThrow('useTeam must be used within a TeamProvider');
});
