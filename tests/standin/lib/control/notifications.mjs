// The stand-in's control API for the notifications routes of the service.
import { notificationStoreOf as storeOf } from '../../../../service/lib/notifications.mjs';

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
