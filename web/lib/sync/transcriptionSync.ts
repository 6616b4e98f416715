// The transcription history's push and pull, without React: the push sends the rows the local database
// marks as changed and marks each sent batch synced; the pull stores the service's records through the
// database's merge (which keeps what a record lacks and leaves rows with unsent changes alone). Neither
// ever rejects: every failure ends in the result.
import { emit } from '../bridge';
import {
  getTranscription,
  getTranscriptionsToSync,
  markTranscriptionsSynced,
  savePulledTranscription,
  savePulledTranscriptions,
} from '../db';
import { getTranscriptionsClient, type SyncResult } from '../../api/transcriptions';
import { readSince, storeCursor } from './syncCursor';
import { toLocalTranscription, toTranscriptionSyncRecord } from './transcriptionRecords';

export interface PullResult {
  pulled: number;
  saved: number;
  failed: number;
  errors: string[];
}

export const PUSH_PAGE = 500;
export const PUSH_BATCH = 100;
// At most this many local pages in one push (50,500 rows), also when rows keep changing under it.
export const PUSH_MAX_PAGES = 101;
export const PULL_PAGE = 100;
export const PULL_MAX_OFFSET = 10_000;

export const TRANSCRIPTIONS_UPDATED = 'transcriptions:updated';

export const messageOf = (error: unknown, fallback: string): string => {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text || fallback;
};

export const emptySync = (errors: string[], failed = 0): SyncResult => ({ synced: 0, created: 0, updated: 0, failed, errors });
export const emptyPull = (errors: string[], failed = 0): PullResult => ({ pulled: 0, saved: 0, failed, errors });

// Sends every marked row of the user in batches; a batch that the service took whole is marked synced
// as of the moment its page was read, so a row changed while it was on its way stays marked.
export async function pushMarkedTranscriptions(userId: string): Promise<SyncResult> {
  const result = emptySync([]);
  const startedAt = new Date();
  // Rows known to stay marked (their batch failed, or marking it did): they stand before every row not
  // read yet, so the next page skips exactly them.
  let stillMarked = 0;
  for (let pageNumber = 0; pageNumber < PUSH_MAX_PAGES; pageNumber++) {
    const readAt = new Date().toISOString();
    const page = await getTranscriptionsToSync(userId, PUSH_PAGE, stillMarked);
    // A failed recording has no text yet and only its "failed" status to show it: it stays here,
    // marked, until a retry replaces it (sent, a later pull would store it back without that status).
    const sendable = page.filter((row) => row.status !== 'failed');
    stillMarked += page.length - sendable.length;
    for (let start = 0; start < sendable.length; start += PUSH_BATCH) {
      const batch = sendable.slice(start, start + PUSH_BATCH);
      try {
        const answer = await getTranscriptionsClient().syncTranscriptions(batch.map(toTranscriptionSyncRecord));
        result.synced += answer.synced ?? 0;
        result.created += answer.created ?? 0;
        result.updated += answer.updated ?? 0;
        result.failed += answer.failed ?? 0;
        result.errors.push(...(answer.errors ?? []));
        // The answer does not say which records failed: a batch with failures goes again whole.
        if ((answer.failed ?? 0) > 0) {
          stillMarked += batch.length;
          continue;
        }
      } catch (error) {
        result.failed += batch.length;
        result.errors.push(messageOf(error, 'Batch sync failed'));
        stillMarked += batch.length;
        continue;
      }
      try {
        await markTranscriptionsSynced(userId, batch.map((row) => row.id), readAt);
      } catch (error) {
        console.log('[SYNC] Failed to mark a sent batch synced:', messageOf(error, 'unknown error'));
        stillMarked += batch.length;
      }
    }
    if (page.length < PUSH_PAGE) break;
  }
  await storeCursor('last_sync_timestamp', userId, startedAt);
  return result;
}

// Pulls the service's records changed since the user's last pull (less the overlap), page by page.
// A failing page stops the pull and keeps the old cursor, so the next pull asks from the same time.
export async function pullTranscriptions(userId: string): Promise<PullResult> {
  const result = emptyPull([]);
  const startedAt = new Date();
  const since = await readSince('last_pull_timestamp', userId);
  for (let offset = 0; offset <= PULL_MAX_OFFSET; offset += PULL_PAGE) {
    const page = await getTranscriptionsClient().listTranscriptions({ limit: PULL_PAGE, offset, since });
    const records = page.transcriptions ?? [];
    result.pulled += records.length;
    // One write per page: the database commits the page's merges together.
    let outcomes: (string | null)[];
    try {
      const copies = records.map((record) => toLocalTranscription(record, userId));
      outcomes = copies.length ? await savePulledTranscriptions(copies) : [];
    } catch (error) {
      outcomes = records.map(() => messageOf(error, 'unknown error'));
    }
    records.forEach((record, i) => {
      const failure = outcomes[i];
      if (failure === null) {
        result.saved++;
        return;
      }
      result.failed++;
      result.errors.push(`Failed to save ${record.id}: ${failure ?? 'unknown error'}`);
    });
    if (!page.has_more) break;
  }
  await storeCursor('last_pull_timestamp', userId, startedAt);
  if (result.saved > 0) void emit(TRANSCRIPTIONS_UPDATED, { count: result.saved }).catch(() => {});
  return result;
}

// One local record to the service; true when it was sent (it is then marked synced unless it changed
// meanwhile).
export async function pushOneTranscription(userId: string, id: string): Promise<boolean> {
  try {
    const readAt = new Date().toISOString();
    const local = await getTranscription(userId, id);
    if (!local) return false;
    await getTranscriptionsClient().createTranscription(toTranscriptionSyncRecord(local));
    await markTranscriptionsSynced(userId, [id], readAt).catch(() => 0);
    return true;
  } catch {
    return false;
  }
}

// Fetches a record the service announced, unless the machine has it already.
export async function pullOneTranscription(userId: string, id: string): Promise<boolean> {
  try {
    const local = await getTranscription(userId, id).catch(() => null);
    if (local) return true;
    const record = await getTranscriptionsClient().getTranscription(id);
    await savePulledTranscription(toLocalTranscription(record, userId));
    void emit(TRANSCRIPTIONS_UPDATED, { id }).catch(() => {});
    return true;
  } catch {
    return false;
  }
}
