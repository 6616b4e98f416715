// Where a sync run takes up from: each user keeps the start time of their last run under a key of
// their own, and the next run asks the service for what changed since a little before it, so that a
// record the service changed while that run was under way, or stamped by a clock slightly behind ours,
// still arrives.
import { getSetting, setSetting } from '../db';

export const SYNC_OVERLAP_MS = 2 * 60 * 1000;

export type CursorName =
  | 'last_sync_timestamp'
  | 'last_pull_timestamp'
  | 'notes_last_sync_timestamp'
  | 'notes_last_pull_timestamp';

// The setting that holds a user's cursor; the keys without a user id are never read.
export function cursorKey(name: CursorName, userId: string): string {
  return `${name}_${userId}`;
}

// The `since` of the next pull: the stored start time less the overlap; none on a user's first run,
// or when the stored text is no time. A failing read rejects.
export async function readSince(name: CursorName, userId: string): Promise<string | undefined> {
  const stored = await getSetting(cursorKey(name, userId));
  const time = stored ? Date.parse(stored) : Number.NaN;
  if (Number.isNaN(time)) return undefined;
  return new Date(time - SYNC_OVERLAP_MS).toISOString();
}

export function storeCursor(name: CursorName, userId: string, startedAt: Date): Promise<void> {
  return setSetting(cursorKey(name, userId), startedAt.toISOString());
}
