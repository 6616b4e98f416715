// The "/api/notifications" family: each account's in-app notifications (newest first, as stored) and
// its delivery preferences, kept on the account so that a reset empties them. Every route may be
// scripted per attempt like the other data routes ("GET /api/notifications/unread-count",
// "POST /api/notifications/:id/read", ...: status, body, delayMs, hang, close, headers).
import { scriptedRoutes } from './web_api.mjs';

const BASE = '/api/notifications';

export function notificationStoreOf(user) {
  user.notifications ??= { list: [], preferences: new Map() };
  return user.notifications;
}

const unread = (list) => list.filter((n) => !n.read).length;

export function notificationRoutes(standin) {
  return scriptedRoutes(standin, [
    ['GET', BASE, ({ user, url }) => {
      const { list } = notificationStoreOf(user);
      const limit = Number(url.searchParams.get('limit') ?? 20);
      const offset = Number(url.searchParams.get('offset') ?? 0);
      return [200, { notifications: list.slice(offset, offset + limit), unread_count: unread(list), total: list.length }];
    }],
    ['GET', `${BASE}/unread-count`, ({ user }) => [200, { count: unread(notificationStoreOf(user).list) }]],
    ['POST', `${BASE}/read-all`, ({ user }) => {
      for (const n of notificationStoreOf(user).list) n.read = true;
      return [200, { success: true }];
    }],
    ['GET', `${BASE}/preferences`, ({ user }) => [200, { preferences: [...notificationStoreOf(user).preferences.values()] }]],
    ['PUT', `${BASE}/preferences`, ({ user, json }) => {
      if (!Array.isArray(json.preferences)) return [422, { detail: 'A list of preferences is required' }];
      const { preferences } = notificationStoreOf(user);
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
      const record = notificationStoreOf(user).list.find((n) => n.id === params.id);
      if (!record) return [404, { detail: 'Notification not found' }];
      record.read = true;
      return [200, { success: true }];
    }],
  ]);
}
