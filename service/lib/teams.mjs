// The "/api/teams" family: teams with their members (owner, admins, members), the invitations they
// send, each user's pending invitations, the public information of an invitation by token, and the
// team's figures. Every route may be scripted per attempt under "METHOD pattern" like the other data
// routes ("POST /api/teams/invitations/:token/accept": status, body, delayMs, hang, close, headers).
// The refusals the pages tell apart carry the service's texts: "This invitation was sent to a
// different email address" and "You are already a member of a team".
import crypto from 'node:crypto';

import { answerScripted, bearerOf, currentUser, scriptedRoutes } from './web_api.mjs';

const BASE = '/api/teams';
export const DIFFERENT_EMAIL = 'This invitation was sent to a different email address';
export const ALREADY_MEMBER = 'You are already a member of a team';

export function teamStoreOf(standin) {
  standin.webData.teams ??= { teams: new Map(), invitations: new Map(), stats: new Map(), next: 1 };
  return standin.webData.teams;
}

export const nextId = (store, kind) => `${kind}-${store.next++}`;
const slugOf = (name) => name.trim().toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
const membershipOf = (store, userId) => {
  for (const team of store.teams.values()) {
    const member = team.members.find((m) => m.user_id === userId);
    if (member) return { team, member };
  }
  return null;
};
const teamRecord = ({ id, name, created_at }) => ({ id, name, created_at });
const open = (invitation) => invitation.status === 'pending' && !invitation.is_expired;

// A team's figures counted from its members' stored transcriptions whose timestamp lies between
// start_date and end_date (both included, either may be missing); by_day by the UTC date.
function statsOfRecords(team, data, query) {
  const bound = (name, fallback) => (query.has(name) ? Date.parse(query.get(name)) : fallback);
  const from = bound('start_date', -Infinity);
  const to = bound('end_date', Infinity);
  const days = new Map();
  const member_stats = team.members.map((m) => {
    let words = 0;
    let dictations = 0;
    for (const record of data.of(m.user_id).transcriptions.values()) {
      const at = Date.parse(record.timestamp);
      if (!(at >= from && at <= to)) continue;
      const count = (record.formatted_text || record.raw_text || '').trim().split(/\s+/).filter(Boolean).length;
      words += count;
      dictations += 1;
      const date = new Date(at).toISOString().slice(0, 10);
      const day = days.get(date) ?? { date, words: 0, dictations: 0 };
      day.words += count;
      day.dictations += 1;
      days.set(date, day);
    }
    return { user_id: m.user_id, ...(m.name ? { name: m.name } : {}), ...(m.email ? { email: m.email } : {}), words_month: words, dictations_month: dictations };
  });
  return {
    member_count: team.members.length,
    active_members_week: member_stats.filter((m) => m.dictations_month > 0).length,
    total_words_month: member_stats.reduce((sum, m) => sum + m.words_month, 0),
    total_dictations_month: member_stats.reduce((sum, m) => sum + m.dictations_month, 0),
    member_stats,
    by_day: [...days.values()].sort((a, b) => a.date.localeCompare(b.date)),
  };
}

export function teamRoutes(standin) {
  const store = () => teamStoreOf(standin);
  // The team of the path with the caller's membership in it, or the refusal.
  const inTeam = (user, teamId, roles = ['owner', 'admin', 'member']) => {
    const team = store().teams.get(teamId);
    if (!team) return { refusal: [404, { detail: 'Team not found' }] };
    const member = team.members.find((m) => m.user_id === user.id);
    if (!member) return { refusal: [403, { detail: 'Not a member of this team' }] };
    if (!roles.includes(member.role)) return { refusal: [403, { detail: 'Insufficient permissions' }] };
    return { team, member };
  };
  const managers = ['owner', 'admin'];

  const routes = scriptedRoutes(standin, [
    // The user's own invitations first: "invitations" is never a team id.
    ['GET', `${BASE}/invitations/mine`, ({ user }) => [200, [...store().invitations.values()]
      .filter((i) => open(i) && i.email.toLowerCase() === user.email.toLowerCase())
      .map((i) => ({ token: i.token, team_name: store().teams.get(i.team_id)?.name ?? '', inviter_name: i.inviter_name }))]],
    ['POST', `${BASE}/invitations/:token/accept`, ({ user, params }) => {
      const invitation = store().invitations.get(params.token);
      if (!invitation || !open(invitation)) return [404, { detail: 'Invitation not found' }];
      if (invitation.email.toLowerCase() !== user.email.toLowerCase()) return [403, { detail: DIFFERENT_EMAIL }];
      if (membershipOf(store(), user.id)) return [400, { detail: ALREADY_MEMBER }];
      const team = store().teams.get(invitation.team_id);
      team.members.push({ id: nextId(store(), 'member'), user_id: user.id, email: user.email, role: invitation.role ?? 'member' });
      invitation.status = 'accepted';
      return [200, { team: teamRecord(team) }];
    }],
    ['POST', `${BASE}/invitations/:token/decline`, ({ user, params }) => {
      const invitation = store().invitations.get(params.token);
      if (!invitation || invitation.email.toLowerCase() !== user.email.toLowerCase()) return [404, { detail: 'Invitation not found' }];
      invitation.status = 'declined';
      return [200, { success: true }];
    }],
    ['GET', BASE, ({ user }) => {
      const found = membershipOf(store(), user.id);
      return [200, found ? { team: teamRecord(found.team), role: found.member.role } : { team: null, role: 'member' }];
    }],
    ['POST', `${BASE}/check-name`, ({ json }) => {
      const name = typeof json.name === 'string' ? json.name.trim() : '';
      const taken = [...store().teams.values()].some((t) => t.name.toLowerCase() === name.toLowerCase());
      return [200, { available: name.length > 0 && !taken, suggested_slug: slugOf(name) }];
    }],
    ['POST', BASE, ({ user, json }) => {
      if (typeof json.name !== 'string' || !json.name.trim()) return [422, { detail: 'A team name is required' }];
      if (membershipOf(store(), user.id)) return [400, { detail: ALREADY_MEMBER }];
      const team = { id: nextId(store(), 'team'), name: json.name, created_at: new Date().toISOString(), members: [] };
      team.members.push({ id: nextId(store(), 'member'), user_id: user.id, email: user.email, role: 'owner' });
      store().teams.set(team.id, team);
      return [200, teamRecord(team)];
    }],
    ['PUT', `${BASE}/:teamId`, ({ user, params, json }) => {
      const { team, refusal } = inTeam(user, params.teamId, managers);
      if (refusal) return refusal;
      if (typeof json.name === 'string') {
        if (!json.name.trim()) return [422, { detail: 'A team name is required' }];
        team.name = json.name;
      }
      return [200, teamRecord(team)];
    }],
    ['DELETE', `${BASE}/:teamId`, ({ user, params }) => {
      const { team, refusal } = inTeam(user, params.teamId, ['owner']);
      if (refusal) return refusal;
      store().teams.delete(team.id);
      return [200, { success: true }];
    }],
    ['GET', `${BASE}/:teamId/members`, ({ user, params }) => {
      const { team, refusal } = inTeam(user, params.teamId);
      return refusal ?? [200, team.members];
    }],
    ['PUT', `${BASE}/:teamId/members/:memberId`, ({ user, params, json }) => {
      const { team, refusal } = inTeam(user, params.teamId, managers);
      if (refusal) return refusal;
      const member = team.members.find((m) => m.id === params.memberId);
      if (!member) return [404, { detail: 'Member not found' }];
      if (member.role === 'owner' || !['admin', 'member'].includes(json.role)) return [400, { detail: 'Invalid role change' }];
      member.role = json.role;
      return [200, { success: true }];
    }],
    ['DELETE', `${BASE}/:teamId/members/:memberId`, ({ user, params }) => {
      const { team, refusal } = inTeam(user, params.teamId, managers);
      if (refusal) return refusal;
      const member = team.members.find((m) => m.id === params.memberId);
      if (!member) return [404, { detail: 'Member not found' }];
      if (member.role === 'owner') return [400, { detail: 'The owner cannot be removed' }];
      team.members = team.members.filter((m) => m !== member);
      return [200, { success: true }];
    }],
    ['POST', `${BASE}/:teamId/leave/block`, ({ user, params }) => {
      const { team, member, refusal } = inTeam(user, params.teamId);
      if (refusal) return refusal;
      if (member.role === 'owner') return [400, { detail: 'The owner cannot leave the team' }];
      team.members = team.members.filter((m) => m !== member);
      return [200, { success: true }];
    }],
    ['POST', `${BASE}/:teamId/invitations`, ({ user, params, json }) => {
      const { team, refusal } = inTeam(user, params.teamId, managers);
      if (refusal) return refusal;
      if (!Array.isArray(json.emails)) return [422, { detail: 'A list of emails is required' }];
      const failed = [];
      let sent = 0;
      for (const email of json.emails) {
        if (typeof email !== 'string' || !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) {
          failed.push(String(email));
          continue;
        }
        // A second invitation to an address that has an open one renews it.
        const held = [...store().invitations.values()].find((i) => i.team_id === team.id && open(i) && i.email === email);
        if (held) {
          held.expires_at = new Date(Date.now() + 7 * 86_400_000).toISOString();
          sent += 1;
          continue;
        }
        // The service's invitation tokens are random (128 bits); the stand-in's are counted.
        const token = standin.strict ? crypto.randomBytes(16).toString('base64url') : nextId(store(), 'invite-token');
        store().invitations.set(token, {
          id: nextId(store(), 'invitation'), token, team_id: team.id, email, role: json.role ?? 'member',
          status: 'pending', is_expired: false, inviter_name: user.name,
          expires_at: new Date(Date.now() + 7 * 86_400_000).toISOString(),
        });
        sent += 1;
      }
      return [200, { sent_count: sent, failed_emails: failed }];
    }],
    ['GET', `${BASE}/:teamId/invitations`, ({ user, params }) => {
      const { team, refusal } = inTeam(user, params.teamId, managers);
      if (refusal) return refusal;
      const invitations = [...store().invitations.values()].filter((i) => i.team_id === team.id && open(i));
      return [200, { invitations: invitations.map(({ id, email }) => ({ id, email })) }];
    }],
    ['DELETE', `${BASE}/:teamId/invitations/:invitationId`, ({ user, params }) => {
      const { team, refusal } = inTeam(user, params.teamId, managers);
      if (refusal) return refusal;
      const invitation = [...store().invitations.values()].find((i) => i.team_id === team.id && i.id === params.invitationId);
      if (!invitation) return [404, { detail: 'Invitation not found' }];
      invitation.status = 'cancelled';
      return [200, { success: true }];
    }],
    ['GET', `${BASE}/:teamId/stats`, ({ user, params, url, data }) => {
      const { team, refusal } = inTeam(user, params.teamId);
      if (refusal) return refusal;
      if (team.statsFromRecords) return [200, statsOfRecords(team, data, url.searchParams)];
      return [200, store().stats.get(team.id) ?? {
        member_count: team.members.length, active_members_week: 0, total_dictations_month: 0, total_words_month: 0, member_stats: [],
      }];
    }],
  ]);

  // Public: the invitation by its token, whoever asks (the link may be opened signed out).
  const infoPattern = /^\/api\/teams\/invitations\/([^/]+)\/info$/;
  routes.unshift({
    method: 'GET',
    path: infoPattern,
    handle: (ctx) =>
      answerScripted(standin, ctx, `GET ${BASE}/invitations/:token/info`, () => {
        const token = decodeURIComponent(infoPattern.exec(ctx.url.pathname)[1]);
        const invitation = store().invitations.get(token);
        if (!invitation) return [404, { detail: 'Invitation not found' }];
        // In the service the details are for the signed-in invitee only.
        if (standin.strict) {
          const user = currentUser(standin, bearerOf(ctx.req));
          if (!user || user.email.toLowerCase() !== invitation.email.toLowerCase()) return [404, { detail: 'Invitation not found' }];
        }
        const { team_id, email, status, is_expired, inviter_name, expires_at } = invitation;
        return [200, { team_name: store().teams.get(team_id)?.name ?? '', inviter_name, email, status, is_expired, expires_at }];
      }),
  });
  return routes;
}
