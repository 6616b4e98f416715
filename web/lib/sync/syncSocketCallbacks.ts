// What the home page does with the sync socket's announcements: fetch what is missing here, mark
// deleted notes, renew the history list once a burst of announcements is over, and pass on the
// unread-notification count.
import { deleteNote } from '../db';
import type { SyncSocketCallbacks } from './useSyncWebSocket';

export const HISTORY_REFRESH_DELAY_MS = 500;

// A refresh that waits `delayMs` after the last call: a burst of calls gives one refresh.
export function createRefreshScheduler(refresh: () => void, delayMs = HISTORY_REFRESH_DELAY_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    schedule() {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        refresh();
      }, delayMs);
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}

export interface SyncSocketDependencies {
  userId?: string | null;
  pullTranscription(id: string): Promise<boolean>;
  pullNote(id: string): Promise<boolean>;
  scheduleHistoryRefresh(): void;
  updateUnreadCountFromPush(count: number): void;
}

export function buildSyncSocketCallbacks(deps: SyncSocketDependencies): SyncSocketCallbacks {
  const fetchTranscription = async (id: string) => {
    if (await deps.pullTranscription(id)) deps.scheduleHistoryRefresh();
  };
  return {
    onTranscriptionCreated: fetchTranscription,
    onTranscriptionUpdated: fetchTranscription,
    // Local deletions stay local, and so do the service's: the list is only read again.
    onTranscriptionDeleted: () => deps.scheduleHistoryRefresh(),
    onNoteCreated: (id) => void deps.pullNote(id),
    onNoteUpdated: (id) => void deps.pullNote(id),
    onNoteDeleted: (id) => {
      if (deps.userId) void deleteNote(deps.userId, id).catch(() => {});
    },
    onNotificationCountChanged: ({ unread_count }) => deps.updateUnreadCountFromPush(unread_count),
  };
}
