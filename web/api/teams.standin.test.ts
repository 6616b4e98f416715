// The teams client against the stand-in service.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { storedAccessToken } from './client';
import { CLIENT_HEADER, StandinSession, digest, sent } from '../test/standinSession';
import { PlainTeamsClient, TeamsApiError, getTeamsClient, type TeamsClient } from './teams';

const EMAIL = 'owner@example.com';
let standin: StandinSession;
let client: TeamsClient;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn(EMAIL);
  client = getTeamsClient({ baseUrl: standin.url });
  client.setTokenGetter(storedAccessToken);
});

const seed = (teams: object[]) =>
  fetch(`${standin.url}/_standin/teams`, { method: 'POST', body: JSON.stringify({ teams }) });

it('sends the calls with their methods, paths and bodies on the common form, and reads the answers', async () => {
  await seed([
    {
      id: 'crew', name: 'Crew', created_at: '2026-01-02T00:00:00Z',
      members: [{ email: EMAIL, role: 'owner' }, { id: 'm-2', email: 'bo@example.com', role: 'member' }],
      invitations: [{ id: 'inv-1', token: 'tok-1', email: 'cy@example.com' }],
    },
    { id: 'other', name: 'Other', invitations: [{ token: 'tok-me', email: EMAIL, inviter_name: 'Eve' }] },
  ]);
  expect(await client.getTeamStatus()).toEqual({ team: { id: 'crew', name: 'Crew', created_at: '2026-01-02T00:00:00Z' }, role: 'owner' });
  expect(await client.checkTeamName('crew')).toEqual({ available: false, suggested_slug: 'crew' });
  expect((await client.listMembers('crew')).map((m) => [m.id, m.role])).toEqual([[expect.any(String), 'owner'], ['m-2', 'member']]);
  await client.updateMemberRole('crew', 'm-2', 'admin');
  expect(await client.sendInvitations('crew', ['dee@example.com', 'not-an-address'])).toEqual({
    sent_count: 1, failed_emails: ['not-an-address'],
  });
  expect((await client.listInvitations('crew')).invitations.map((i) => i.email)).toEqual(['cy@example.com', 'dee@example.com']);
  await client.cancelInvitation('crew', 'inv-1');
  expect(await client.getMyInvitations()).toEqual([{ token: 'tok-me', team_name: 'Other', inviter_name: 'Eve' }]);
  await client.declineInvitation('tok-me');
  await client.updateTeam('crew', { name: 'Crew 2' });
  expect(await client.getTeamStats('crew')).toMatchObject({ member_count: 2 });
  await client.removeMember('crew', 'm-2');
  await client.deleteTeam('crew');
  expect(await client.createTeam('Fresh')).toMatchObject({ name: 'Fresh' });

  const token = digest(await standin.accessToken());
  const requests = await standin.requests();
  expect(requests.map(sent)).toEqual([
    ['GET', '/api/teams', '', undefined],
    ['POST', '/api/teams/check-name', '', { name: 'crew' }],
    ['GET', '/api/teams/crew/members', '', undefined],
    ['PUT', '/api/teams/crew/members/m-2', '', { role: 'admin' }],
    ['POST', '/api/teams/crew/invitations', '', { emails: ['dee@example.com', 'not-an-address'], role: 'member' }],
    ['GET', '/api/teams/crew/invitations', '', undefined],
    ['DELETE', '/api/teams/crew/invitations/inv-1', '', undefined],
    ['GET', '/api/teams/invitations/mine', '', undefined],
    ['POST', '/api/teams/invitations/tok-me/decline', '', undefined],
    ['PUT', '/api/teams/crew', '', { name: 'Crew 2' }],
    ['GET', '/api/teams/crew/stats', '', undefined],
    ['DELETE', '/api/teams/crew/members/m-2', '', undefined],
    ['DELETE', '/api/teams/crew', '', undefined],
    ['POST', '/api/teams', '', { name: 'Fresh' }],
  ]);
  for (const r of requests) {
    expect([r.contentType, r.authTokenSha256, r.headers['x-voxlane-client']]).toEqual(['application/json', token, CLIENT_HEADER]);
    expect(r.headers['x-team-id']).toBeUndefined();
  }
});

it('accepts and leaves, and sends the invitation information with no headers at all while signed in', async () => {
  await seed([{ id: 'crew', name: 'Crew', members: [{ email: 'boss@example.com', role: 'owner' }], invitations: [{ token: 'tok-1', email: EMAIL, inviter_name: 'Boss', expires_at: '2027-01-01T00:00:00Z' }] }]);
  expect(await client.getInvitationInfo('tok-1')).toEqual({
    team_name: 'Crew', inviter_name: 'Boss', email: EMAIL, status: 'pending', is_expired: false, expires_at: '2027-01-01T00:00:00Z',
  });
  expect((await client.acceptInvitation('tok-1')).team).toMatchObject({ id: 'crew', name: 'Crew' });
  await client.leaveTeamAndBlock('crew');
  const [info, ...rest] = await standin.requests();
  expect([info.path, info.contentType, info.authTokenSha256, info.headers['x-voxlane-client']]).toEqual([
    '/api/teams/invitations/tok-1/info', null, null, undefined,
  ]);
  expect(rest.map(sent)).toEqual([
    ['POST', '/api/teams/invitations/tok-1/accept', '', undefined],
    ['POST', '/api/teams/crew/leave/block', '', undefined],
  ]);
});

it('keeps every hostile id and token in one path segment, and sends nothing for a dot segment', async () => {
  for (const [value, segment] of [
    ['a/b', 'a%2Fb'],
    ['../mine', '..%2Fmine'],
    ['x?y=1#z', 'x%3Fy%3D1%23z'],
    ['%2e%2e', '%252e%252e'],
    ['ä b', '%C3%A4%20b'],
  ]) {
    await standin.mark();
    await client.getInvitationInfo(value).catch(() => {});
    await client.acceptInvitation(value).catch(() => {});
    await client.updateMemberRole(value, value, 'admin').catch(() => {});
    expect((await standin.requests()).map((r) => r.path), value).toEqual([
      `/api/teams/invitations/${segment}/info`,
      `/api/teams/invitations/${segment}/accept`,
      `/api/teams/${segment}/members/${segment}`,
    ]);
  }
  await standin.mark();
  for (const value of ['.', '..']) {
    await expect(client.acceptInvitation(value)).rejects.toThrow(/Not a valid identifier/);
    await expect(client.getInvitationInfo(value)).rejects.toThrow(/Not a valid identifier/);
    await expect(client.deleteTeam(value)).rejects.toThrow(/Not a valid identifier/);
  }
  expect(await standin.requests()).toEqual([]);
});

it('fails with TeamsApiError carrying the detail, and repeats once after a refresh on a 401', async () => {
  await standin.setScenario({ 'POST /api/teams/invitations/:token/accept': { default: { status: 403, body: { detail: 'This invitation was sent to a different email address' } } } });
  const error = await client.acceptInvitation('tok').catch((e: unknown) => e);
  expect(error).toBeInstanceOf(TeamsApiError);
  expect(error).toMatchObject({ status: 403, message: 'API Error 403: This invitation was sent to a different email address' });

  await standin.expireAccess();
  await standin.mark();
  expect(await client.getTeamStatus()).toEqual({ team: null, role: 'member' });
  expect((await standin.requests()).map((r) => r.path)).toEqual(['/api/teams', '/auth/refresh', '/api/teams']);
});

it('the plain variant sends only the type and the bearer, once, with the period as start_date and end_date', async () => {
  await seed([{ id: 'a/b', name: 'Crew', members: [{ email: EMAIL, role: 'owner' }], stats: { member_count: 5 } }]);
  const plain = new PlainTeamsClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
  expect(await plain.getTeamStats('a/b')).toEqual({ member_count: 5 });
  await plain.getTeamStats('a/b', { startDate: new Date(Date.UTC(2026, 0, 1)), endDate: '2026-01-31' });
  await plain.getTeamStats('a/b', { endDate: '2026-02-01T00:00:00Z' });
  const token = digest(await standin.accessToken());
  const requests = await standin.requests();
  expect(requests.map((r) => [r.path, r.query])).toEqual([
    ['/api/teams/a%2Fb/stats', ''],
    ['/api/teams/a%2Fb/stats', 'start_date=2026-01-01T00%3A00%3A00.000Z&end_date=2026-01-31'],
    ['/api/teams/a%2Fb/stats', 'end_date=2026-02-01T00%3A00%3A00Z'],
  ]);
  for (const r of requests)
    expect([r.contentType, r.authTokenSha256, r.headers['x-voxlane-client']]).toEqual(['application/json', token, undefined]);

  await standin.expireAccess();
  await standin.mark();
  await expect(plain.getTeamStats('a/b')).rejects.toMatchObject({ name: 'TeamsApiError', status: 401 });
  expect((await standin.requests()).map((r) => r.path)).toEqual(['/api/teams/a%2Fb/stats']);
});

it('the shared instance sends the figures\' period on the common form and repeats after a refresh', async () => {
  await seed([{ id: 'crew', name: 'Crew', members: [{ email: EMAIL, role: 'owner' }], stats: { member_count: 1 } }]);
  await standin.mark();
  await client.getTeamStats('crew', { startDate: new Date(Date.UTC(2026, 2, 1)), endDate: new Date(Date.UTC(2026, 2, 31, 23, 59, 59, 999)) });
  await standin.expireAccess();
  expect(await client.getTeamStats('crew', { startDate: '2026-03-01' })).toEqual({ member_count: 1 });
  const requests = await standin.requests();
  expect(requests.map((r) => [r.path, r.query])).toEqual([
    ['/api/teams/crew/stats', 'start_date=2026-03-01T00%3A00%3A00.000Z&end_date=2026-03-31T23%3A59%3A59.999Z'],
    ['/api/teams/crew/stats', 'start_date=2026-03-01'],
    ['/auth/refresh', ''],
    ['/api/teams/crew/stats', 'start_date=2026-03-01'],
  ]);
  expect(requests[3].authTokenSha256).toBe(digest(await standin.accessToken()));
  expect(requests[0].headers['x-voxlane-client']).toBe(CLIENT_HEADER);
});
