// @vitest-environment jsdom
// The sync socket against the stand-in's "/ws/sync", with the home page's handling of its
// announcements: records fetched into the in-memory local database, a burst folded into one refresh.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterAll, beforeAll, beforeEach, expect, it, vi } from 'vitest';
// @ts-expect-error the stand-in's socket library is plain JavaScript without types here
import NodeWebSocket from '../../../tests/standin/node_modules/ws/index.js';
import { StandinSession } from '../../test/standinSession';
import { serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { storedAccessToken } from '../../api/client';
import { getTranscriptionsClient } from '../../api/transcriptions';
import type { SocketConstructor } from '../ws/ReconnectingWebSocket';
import { pullOneTranscription } from './transcriptionSync';
import { buildSyncSocketCallbacks, createRefreshScheduler } from './syncSocketCallbacks';
import { useSyncWebSocket } from './useSyncWebSocket';

let standin: StandinSession;
let desktop: FakeDesktop;
let db: FakeDatabase;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  desktop = (globalThis as unknown as { window: { __VOXLANE__: FakeDesktop } }).window.__VOXLANE__;
  db = serveDatabase(desktop);
  getTranscriptionsClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
});

const control = (path: string, body: unknown) =>
  fetch(`${standin.url}${path}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

it('connects with the stored token, answers ping, and folds a burst of announcements into one refresh', async () => {
  const logged: string[] = [];
  vi.spyOn(console, 'log').mockImplementation((...args) => void logged.push(args.map(String).join(' ')));
  for (const id of ['a', 'b', 'c']) {
    await getTranscriptionsClient().createTranscription({
      id, raw_text: id, formatted_text: `Text ${id}.`, timestamp: '2026-01-01T00:00:00.000Z', source: 'desktop',
    });
  }
  const refresh = vi.fn();
  const scheduler = createRefreshScheduler(refresh, 200);
  const callbacks = buildSyncSocketCallbacks({
    userId: standin.userId,
    pullTranscription: (id) => pullOneTranscription(standin.userId, id),
    pullNote: async () => false,
    scheduleHistoryRefresh: scheduler.schedule,
    updateUnreadCountFromPush: vi.fn(),
  });
  const hook = renderHook(() =>
    useSyncWebSocket({
      ...callbacks,
      baseUrl: standin.url.replace(/^http/, 'ws'),
      WebSocketImpl: NodeWebSocket as SocketConstructor,
      getAccessToken: storedAccessToken,
    }),
  );
  await waitFor(() => expect(hook.result.current).toMatchObject({ connectionState: 'connected', deviceCount: 1 }));

  for (const id of ['a', 'b', 'c', 'a', 'b']) await control('/_standin/sync/send', { message: { type: 'transcription_created', id } });
  await waitFor(() => expect(db.transcriptions.size).toBe(3));
  await waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
  expect((await standin.requests()).filter((r) => r.path.startsWith('/api/transcriptions/'))).toHaveLength(3);

  await control('/_standin/sync/ping', {});
  await waitFor(async () => expect((await standin.log()).some((e) => e.kind === 'pong-message')).toBe(true));
  expect(logged.join('\n')).not.toContain(await standin.accessToken());

  act(() => hook.result.current.disconnect());
  await waitFor(async () => expect((await (await fetch(`${standin.url}/_standin/sync`)).json()).open).toBe(0));
  hook.unmount();
  scheduler.cancel();
}, 30_000);
