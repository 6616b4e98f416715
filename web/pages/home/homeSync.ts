// The sync units the home page starts for its whole life: the transcription and notes sync and the
// sync socket. The page takes them as one object, so that a test can hand it others.
import { useNotesSync } from '../../lib/sync/useNotesSync';
import { useSyncWebSocket } from '../../lib/sync/useSyncWebSocket';
import { useTranscriptionSync } from '../../lib/sync/useTranscriptionSync';

// Hooks, called on every render of the page.
export interface HomeSyncUnits {
  useTranscriptionSync: typeof useTranscriptionSync;
  useNotesSync: typeof useNotesSync;
  useSyncWebSocket: typeof useSyncWebSocket;
}

export const homeSyncUnits: HomeSyncUnits = { useTranscriptionSync, useNotesSync, useSyncWebSocket };
