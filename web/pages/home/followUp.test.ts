import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { DEFAULT_RETENTION_SETTINGS, type RetentionSettings } from '../../lib/retentionSettings';
import { IMMEDIATE_DELETION_DELAY_MS, runFollowUp, type FollowUpUnits } from './followUp';
import type { TranscriptionCompletePayload } from './followUpRecords';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const payload: TranscriptionCompletePayload = {
  id: 'tx-1',
  text: 'Hello there.',
  rawText: 'hello there',
  durationSeconds: 2,
  language: '',
  timestamp: '2026-03-01T10:00:00Z',
  insertionMethod: 'clipboard',
  charsInserted: 12,
  appContext: null,
  focusRestored: true,
};

function run(overrides: { isSyncEnabled?: boolean; retention?: Partial<RetentionSettings>; userId?: string | null; localDeletionFails?: boolean }) {
  const log: string[] = [];
  const units: FollowUpUnits = {
    saveToClipboardHistory: (record) => log.push(`clipboard ${record.id} ${record.user_id || '-'}`),
    syncStats: async () => void log.push('stats'),
    isSyncEnabled: overrides.isSyncEnabled ?? true,
    userId: overrides.userId === undefined ? 'user-1' : overrides.userId,
    retention: { ...DEFAULT_RETENTION_SETTINGS, ...overrides.retention },
    capturedContext: { app_name: 'Editor' } as FollowUpUnits['capturedContext'],
    raiseRefreshCounter: () => log.push('refresh'),
    raiseStatsRefreshKey: () => log.push('stats key'),
    sendServerCopy: async (record) => {
      log.push(`copy ${record.id} ${record.app_context} ${record.language}`);
      return null;
    },
    submitTraining: async (raw, formatted, edited, language) => void log.push(`training ${raw}|${formatted}|${edited}|${language}`),
    deleteLocal: async (userId, id) => {
      if (overrides.localDeletionFails) throw new Error('locked');
      log.push(`delete local ${userId} ${id}`);
    },
    deleteOnService: async (id) => {
      log.push(`delete service ${id}`);
      throw new Error('offline');
    },
  };
  runFollowUp(payload, units);
  return log;
}

const BACKGROUND = ['stats', 'training hello there|Hello there.|undefined|undefined', 'stats key'];
const COPY = 'copy tx-1 {"app_name":"Editor"} null';
const DELETION = ['delete local user-1 tx-1', 'delete service tx-1', 'refresh'];

it.each<[string, Parameters<typeof run>[0], string[], string[]]>([
  ['sync on', {}, [COPY, ...BACKGROUND], []],
  ['sync off', { isSyncEnabled: false }, BACKGROUND, []],
  ['text kept for no time: no copy, both deletions later', { retention: { text_retention: '0' } }, BACKGROUND, DELETION],
  ['text kept for no time without a user', { retention: { text_retention: '0' }, userId: null }, BACKGROUND, []],
  ['a failed local deletion leaves the service copy', { retention: { text_retention: '0' }, localDeletionFails: true }, BACKGROUND, []],
])('%s', async (_name, overrides, background, deletion) => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const log = run(overrides);
  // The entry comes first, before any of the background steps has answered.
  expect(log[0]).toBe(`clipboard tx-1 ${overrides.userId === null ? '-' : 'user-1'}`);
  await vi.advanceTimersByTimeAsync(0);
  expect(log.slice(1).sort()).toEqual([...background].sort());
  await vi.advanceTimersByTimeAsync(IMMEDIATE_DELETION_DELAY_MS - 1);
  expect(log.slice(1 + background.length)).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(log.slice(1 + background.length)).toEqual(deletion);
});
