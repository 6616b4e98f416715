import { afterEach, expect, it, vi } from 'vitest';
import { deleteNote } from '../db';
import { buildSyncSocketCallbacks, createRefreshScheduler, HISTORY_REFRESH_DELAY_MS } from './syncSocketCallbacks';
import type { SyncSocketCallbacks } from './useSyncWebSocket';

vi.mock('../db', () => ({ deleteNote: vi.fn() }));
afterEach(() => vi.useRealTimers());

type Push = [keyof SyncSocketCallbacks, unknown];

function callbacks({ stored = true, userId = 'user-1' as string | null } = {}) {
  const log: string[] = [];
  vi.mocked(deleteNote).mockImplementation(async (owner, id) => {
    log.push(`delete note ${owner} ${id}`);
    return true;
  });
  const made = buildSyncSocketCallbacks({
    userId,
    pullTranscription: async (id) => {
      log.push(`pull transcription ${id}`);
      return stored;
    },
    pullNote: async (id) => {
      log.push(`pull note ${id}`);
      return true;
    },
    scheduleHistoryRefresh: () => log.push('schedule refresh'),
    updateUnreadCountFromPush: (count) => log.push(`unread ${count}`),
  });
  return { made, log };
}

it.each<[string, Push, { stored?: boolean; userId?: string | null }, string[]]>([
  ['a created transcription stored locally', ['onTranscriptionCreated', 't1'], {}, ['pull transcription t1', 'schedule refresh']],
  ['an updated transcription not stored', ['onTranscriptionUpdated', 't1'], { stored: false }, ['pull transcription t1']],
  ['a deleted transcription only renews the list', ['onTranscriptionDeleted', 't1'], {}, ['schedule refresh']],
  ['a created note', ['onNoteCreated', 'n1'], {}, ['pull note n1']],
  ['an updated note', ['onNoteUpdated', 'n1'], {}, ['pull note n1']],
  ['a deleted note', ['onNoteDeleted', 'n1'], {}, ['delete note user-1 n1']],
  ['a deleted note while signed out', ['onNoteDeleted', 'n1'], { userId: null }, []],
  ['a notification count', ['onNotificationCountChanged', { unread_count: 4 }], {}, ['unread 4']],
])('%s', async (_name, [callback, argument], options, expected) => {
  const { made, log } = callbacks(options);
  (made[callback] as (value: unknown) => void)(argument);
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(log).toEqual(expected);
});

it('five pushes within 400 ms renew the list once, 500 ms after the last; a cancel drops a pending one', async () => {
  vi.useFakeTimers();
  let raised = 0;
  const scheduler = createRefreshScheduler(() => void raised++);
  for (let i = 0; i < 5; i++) {
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(100);
  }
  // The last push came 100 ms ago.
  await vi.advanceTimersByTimeAsync(HISTORY_REFRESH_DELAY_MS - 101);
  expect(raised).toBe(0);
  await vi.advanceTimersByTimeAsync(1);
  expect(raised).toBe(1);
  scheduler.schedule();
  scheduler.cancel();
  await vi.advanceTimersByTimeAsync(HISTORY_REFRESH_DELAY_MS);
  expect(raised).toBe(1);
});
