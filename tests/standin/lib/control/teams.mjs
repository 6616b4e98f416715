// The stand-in's control API for the teams routes of the service.
import { nextId, teamStoreOf as storeOf } from '../../../../service/lib/teams.mjs';

// POST /_standin/teams { teams: [{ id, name, created_at, members: [{ email, role, user_id?, id?, name? }],
// invitations: [{ email, token, status, is_expired, inviter_name, expires_at, id? }], stats,
// statsFromRecords }] }
// adds those teams (a member's `user_id` is its account's when an account has that address) and
// answers the store; GET /_standin/teams answers it.
export function teamControlRoutes(standin) {
  const view = (store) => ({
    teams: [...store.teams.values()].map((t) => ({
      ...t, invitations: [...store.invitations.values()].filter((i) => i.team_id === t.id), stats: store.stats.get(t.id) ?? null,
    })),
  });
  return [
    {
      method: 'POST', path: '/_standin/teams',
      handle: ({ body, send }) => {
        let asked;
        try {
          asked = JSON.parse(body.toString('utf8'));
        } catch (err) {
          return send(400, { detail: `bad teams: ${err.message}` });
        }
        const store = storeOf(standin);
        for (const given of Array.isArray(asked?.teams) ? asked.teams : []) {
          const id = given.id ?? nextId(store, 'team');
          const members = (given.members ?? []).map((m) => ({
            id: m.id ?? nextId(store, 'member'),
            user_id: m.user_id ?? standin.accounts.byEmail(m.email)?.id ?? nextId(store, 'user'),
            email: m.email,
            role: m.role ?? 'member',
            ...(m.name === undefined ? {} : { name: m.name }),
          }));
          store.teams.set(id, {
            id, name: given.name ?? 'Team', created_at: given.created_at ?? new Date().toISOString(), members,
            ...(given.statsFromRecords ? { statsFromRecords: true } : {}),
          });
          for (const i of given.invitations ?? []) {
            const token = i.token ?? nextId(store, 'invite-token');
            store.invitations.set(token, {
              id: i.id ?? nextId(store, 'invitation'), token, team_id: id, email: i.email, role: i.role ?? 'member',
              status: i.status ?? 'pending', is_expired: i.is_expired ?? false, inviter_name: i.inviter_name,
              expires_at: i.expires_at,
            });
          }
          if (given.stats) store.stats.set(id, given.stats);
        }
        send(200, view(store));
      },
    },
    { method: 'GET', path: '/_standin/teams', handle: ({ send }) => send(200, view(storeOf(standin))) },
  ];
}
