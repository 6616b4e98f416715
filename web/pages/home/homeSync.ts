// The home page's side of synchronisation: the callbacks it hands to the sync socket, and the units
// it starts for its whole life (the transcription and notes sync and the socket itself), which the
// page takes as one object so that their real forms replace `standInSyncUnits` in one place.
import { useCallback, useEffect, useRef } from 'react';
import { deleteNote } from '../../lib/db';

// Renews the history list once, this long after the last of a burst of pushes.
export const HISTORY_REFRESH_DELAY_MS = 500;

// `scheduleHistoryRefresh`: a pending renewal is put off again by each call, so a burst renews once,
// this long after its last call. A pending one is dropped when the page goes away.
export function useScheduledRefresh(raise: () => void): () => void {
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return useCallback(() => {
    clearTimeout(timer.current);
    timer.current = setTimeout(raise, HISTORY_REFRESH_DELAY_MS);
  }, [raise]);
}

export interface NotificationCountMessage {
  unread_count: number;
}

export interface SyncSocketCallbacks {
  onTranscriptionCreated(id: string): void;
  onTranscriptionUpdated(id: string): void;
  onTranscriptionDeleted(id: string): void;
  onNoteCreated(id: string): void;
  onNoteUpdated(id: string): void;
  onNoteDeleted(id: string): void;
  onNotificationCountChanged(message: NotificationCountMessage): void;
}

export interface SyncSocketOptions {
  // Runs while server sync is on and the user is ready.
  enabled: boolean;
  token: string | null;
  callbacks: SyncSocketCallbacks;
}

// Hooks, called on every render of the page.
export interface HomeSyncUnits {
  useTranscriptionSync(options: { autoSync: true; userId: string | null; getAccessToken: () => string | null }): {
    isSyncEnabled: boolean;
    // True when a record was stored locally.
    pullTranscription(id: string): Promise<boolean>;
  };
  useNotesSync(options: { autoSync: true; userId: string | null }): { pullNote(id: string): Promise<unknown> };
  useSyncWebSocket(options: SyncSocketOptions): void;
}

// Server sync on, nothing pulled, no socket.
export const standInSyncUnits: HomeSyncUnits = {
  useTranscriptionSync: () => ({ isSyncEnabled: true, pullTranscription: async () => false }),
  useNotesSync: () => ({ pullNote: async () => undefined }),
  useSyncWebSocket: () => undefined,
};

export interface SyncCallbackUnits {
  pullTranscription(id: string): Promise<boolean>;
  pullNote(id: string): Promise<unknown>;
  scheduleHistoryRefresh(): void;
  updateUnreadCountFromPush(count: number): void;
  // Read when a push arrives.
  userId(): string | null | undefined;
  deleteLocalNote?: (userId: string, id: string) => Promise<unknown>;
}

const logged = (what: string) => (failure: unknown) => console.warn(`[SyncWebSocket] ${what} failed:`, failure);

// A deleted transcription only renews the list; the local record stays. A deleted note leaves the
// local notes as well.
export function homeSyncCallbacks(units: SyncCallbackUnits): SyncSocketCallbacks {
  const { deleteLocalNote = deleteNote } = units;
  const pullAndRenew = (id: string) =>
    void units
      .pullTranscription(id)
      .then((stored) => stored && units.scheduleHistoryRefresh())
      .catch(logged('Transcription pull'));
  const pullNote = (id: string) => void Promise.resolve().then(() => units.pullNote(id)).catch(logged('Note pull'));
  return {
    onTranscriptionCreated: pullAndRenew,
    onTranscriptionUpdated: pullAndRenew,
    onTranscriptionDeleted: () => units.scheduleHistoryRefresh(),
    onNoteCreated: pullNote,
    onNoteUpdated: pullNote,
    onNoteDeleted: (id) => {
      const userId = units.userId();
      if (userId) void deleteLocalNote(userId, id).catch(logged('Note deletion'));
    },
    onNotificationCountChanged: (message) => units.updateUnreadCountFromPush(message.unread_count),
  };
}
