// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { HISTORY_REFRESH_DELAY_MS, homeSyncCallbacks, useScheduledRefresh, type SyncSocketCallbacks } from './homeSync';
import { storedVisibilityConfig } from './homeStartSteps';

type Push = [keyof SyncSocketCallbacks, unknown];

function callbacks({ stored = true, userId = 'user-1' as string | null } = {}) {
  const log: string[] = [];
  const made = homeSyncCallbacks({
    pullTranscription: async (id) => {
      log.push(`pull transcription ${id}`);
      return stored;
    },
    pullNote: async (id) => void log.push(`pull note ${id}`),
    scheduleHistoryRefresh: () => log.push('schedule refresh'),
    updateUnreadCountFromPush: (count) => log.push(`unread ${count}`),
    userId: () => userId,
    deleteLocalNote: async (owner, id) => void log.push(`delete note ${owner} ${id}`),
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

const storage = (text: string | null) => ({ getItem: () => text });
it.each<[string | null, ReturnType<typeof storedVisibilityConfig>]>([
  [null, null],
  ['not json', null],
  ['[1]', null],
  ['{}', { showInDock: true, showInMenuBar: true }],
  ['{"showInDock":false,"soundEffects":false}', { showInDock: false, showInMenuBar: true }],
])('stored system settings %j apply %j', (text, expected) => {
  expect(storedVisibilityConfig(storage(text))).toEqual(expected);
});

it('five pushes within 400 ms renew the list once, 500 ms after the last; leaving drops a pending one', async () => {
  vi.useFakeTimers();
  try {
    let raised = 0;
    const { result, unmount } = renderHook(() => useScheduledRefresh(() => void raised++));
    for (let i = 0; i < 5; i++) {
      act(() => result.current());
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    // The last push came 100 ms ago.
    await act(() => vi.advanceTimersByTimeAsync(HISTORY_REFRESH_DELAY_MS - 101));
    expect(raised).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(raised).toBe(1);
    act(() => result.current());
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(HISTORY_REFRESH_DELAY_MS));
    expect(raised).toBe(1);
  } finally {
    vi.useRealTimers();
  }
});
