// The "/api/notifications" family: each account's in-app notifications (newest first, as seeded) and
// its delivery preferences, kept on the account so that a reset empties them. Every route may be
// scripted per attempt like the other data routes ("GET /api/notifications/unread-count",
// "POST /api/notifications/:id/read", ...: status, body, delayMs, hang, close, headers).
import { scriptedRoutes } from './web_api.mjs';

const BASE = '/api/notifications';

function storeOf(user) {
  user.notifications ??= { list: [], preferences: new Map() };
  return user.notifications;
}

const unread = (list) => list.filter((n) => !n.read).length;

export function notificationRoutes(standin) {
  return scriptedRoutes(standin, [
    ['GET', BASE, ({ user, url }) => {
      const { list } = storeOf(user);
      const limit = Number(url.searchParams.get('limit') ?? 20);
      const offset = Number(url.searchParams.get('offset') ?? 0);
      return [200, { notifications: list.slice(offset, offset + limit), unread_count: unread(list), total: list.length }];
    }],
    ['GET', `${BASE}/unread-count`, ({ user }) => [200, { count: unread(storeOf(user).list) }]],
    ['POST', `${BASE}/read-all`, ({ user }) => {
      for (const n of storeOf(user).list) n.read = true;
      return [200, { success: true }];
    }],
    ['GET', `${BASE}/preferences`, ({ user }) => [200, { preferences: [...storeOf(user).preferences.values()] }]],
    ['PUT', `${BASE}/preferences`, ({ user, json }) => {
      if (!Array.isArray(json.preferences)) return [422, { detail: 'A list of preferences is required' }];
      const { preferences } = storeOf(user);
      for (const change of json.preferences) {
        if (typeof change?.type !== 'string') return [422, { detail: 'A preference without a type' }];
        const old = preferences.get(change.type) ?? { type: change.type, email: true, in_app: true };
        preferences.set(change.type, {
          ...old,
          ...(typeof change.email === 'boolean' ? { email: change.email } : {}),
          ...(typeof change.in_app === 'boolean' ? { in_app: change.in_app } : {}),
        });
      }
      return [200, { success: true }];
    }],
    ['POST', `${BASE}/:id/read`, ({ user, params }) => {
      const record = storeOf(user).list.find((n) => n.id === params.id);
      if (!record) return [404, { detail: 'Notification not found' }];
      record.read = true;
      return [200, { success: true }];
    }],
  ]);
}

// A seeded notification: the given members over a made-up record, `created_at` a minute apart going
// back from now, so the list stays newest first.
function seeded(spec, index) {
  return {
    id: `notification-${index + 1}`,
    type: 'word_milestone',
    title: `Notification ${index + 1}`,
    body: `Body of notification ${index + 1}`,
    read: false,
    created_at: new Date(Date.now() - index * 60_000).toISOString(),
    ...spec,
  };
}

// POST /_standin/notifications { email, notifications: [partial records] or count: N (with `read`
// for all of them), preferences: [records] }: replaces that account's list (and preferences when
// given) and answers the store; GET /_standin/notifications?email=ADDR answers it.
export function notificationControlRoutes(standin) {
  const view = (store) => ({ notifications: store.list, preferences: [...store.preferences.values()] });
  return [
    {
      method: 'POST', path: '/_standin/notifications',
      handle: ({ body, send }) => {
        let spec;
        try {
          spec = JSON.parse(body.toString('utf8'));
        } catch (err) {
          return send(400, { detail: `bad notifications: ${err.message}` });
        }
        const user = typeof spec?.email === 'string' ? standin.accounts.byEmail(spec.email) : undefined;
        if (!user) return send(404, { detail: 'no such account' });
        const store = storeOf(user);
        const records = Array.isArray(spec.notifications)
          ? spec.notifications
          : Array.from({ length: Number(spec.count ?? 0) }, () => (typeof spec.read === 'boolean' ? { read: spec.read } : {}));
        store.list = records.map(seeded);
        if (Array.isArray(spec.preferences)) store.preferences = new Map(spec.preferences.map((p) => [p.type, { ...p }]));
        send(200, view(store));
      },
    },
    {
      method: 'GET', path: '/_standin/notifications',
      handle: ({ url, send }) => {
        const user = standin.accounts.byEmail(url.searchParams.get('email'));
        if (!user) return send(404, { detail: 'no such account' });
        send(200, view(storeOf(user)));
      },
    },
  ];
}
