// The notifications client against the stand-in service.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { storedAccessToken } from './client';
import { CLIENT_HEADER, ERROR_BODIES, SHARED_DETAILS, StandinSession, digest, sent } from '../test/standinSession';
import { NotificationsApiError, getNotificationsClient, type NotificationsClient } from './notifications';

const EMAIL = 'dana@example.com';
let standin: StandinSession;
let client: NotificationsClient;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn(EMAIL);
  client = getNotificationsClient({ baseUrl: standin.url });
  client.setTokenGetter(storedAccessToken);
});

const seed = (spec: object) =>
  fetch(`${standin.url}/_standin/notifications`, { method: 'POST', body: JSON.stringify({ email: EMAIL, ...spec }) });
const stored = async () => (await (await fetch(`${standin.url}/_standin/notifications?email=${EMAIL}`)).json()) as {
  notifications: { id: string; read: boolean }[];
  preferences: unknown[];
};

it('sends the six calls with their methods, paths and bodies, and reads their answers', async () => {
  await seed({ notifications: [{ id: 'a/b?c' }, { id: 'n-2' }, { id: 'n-3', read: true }] });
  const page = await client.getNotifications(2, 1);
  expect(page).toMatchObject({ unread_count: 2, total: 3, notifications: [{ id: 'n-2' }, { id: 'n-3' }] });
  expect(await client.getUnreadCount()).toEqual({ count: 2 });
  await client.markAsRead('a/b?c');
  await client.markAllAsRead();
  await client.updatePreferences([{ type: 'email_tips', email: false }]);
  expect(await client.getPreferences()).toEqual({ preferences: [{ type: 'email_tips', email: false, in_app: true }] });
  expect((await stored()).notifications.map((n) => n.read)).toEqual([true, true, true]);

  const token = digest(await standin.accessToken());
  const requests = await standin.requests();
  expect(requests.map(sent)).toEqual([
    ['GET', '/api/notifications', 'limit=2&offset=1', undefined],
    ['GET', '/api/notifications/unread-count', '', undefined],
    ['POST', '/api/notifications/a%2Fb%3Fc/read', '', undefined],
    ['POST', '/api/notifications/read-all', '', undefined],
    ['PUT', '/api/notifications/preferences', '', { preferences: [{ type: 'email_tips', email: false }] }],
    ['GET', '/api/notifications/preferences', '', undefined],
  ]);
  for (const r of requests)
    expect([r.contentType, r.authTokenSha256, r.headers['x-voxlane-client']]).toEqual(['application/json', token, CLIENT_HEADER]);
});

it('takes the first page with its defaults, and marks answered without a body', async () => {
  await seed({ count: 25 });
  expect((await client.getNotifications()).notifications).toHaveLength(20);
  await standin.setScenario({ 'POST /api/notifications/:id/read': { default: { status: 204 } } });
  await expect(client.markAsRead('notification-1')).resolves.toBeUndefined();
  expect((await standin.requests())[0].query).toBe('limit=20&offset=0');
});

it('sends no bearer until a getter is set, and repeats once after a refresh on a 401', async () => {
  getNotificationsClient({ baseUrl: standin.url });
  await expect(getNotificationsClient().getUnreadCount()).rejects.toMatchObject({ status: 401 });
  expect((await standin.requests())[0].authTokenSha256).toBeNull();

  await standin.expireAccess();
  await standin.mark();
  expect(await client.getUnreadCount()).toEqual({ count: 0 });
  expect((await standin.requests()).map((r) => r.path)).toEqual([
    '/api/notifications/unread-count',
    '/auth/refresh',
    '/api/notifications/unread-count',
  ]);
});

it('forms NotificationsApiError from the error bodies', async () => {
  for (const [i, [name, status, body]] of ERROR_BODIES.entries()) {
    await standin.setScenario({ 'GET /api/notifications/preferences': { default: { status, body } } });
    const error = await client.getPreferences().catch((e: unknown) => e);
    expect(error, name).toBeInstanceOf(NotificationsApiError);
    expect(error, name).toMatchObject({ status, detail: SHARED_DETAILS[i], message: `API Error ${status}: ${SHARED_DETAILS[i]}` });
  }
});
