// The transcription history and the service's copy kept in step while the home page is shown: the
// push and pull of transcriptionSync.ts with their state, the single-record calls of the sync socket,
// the online flag, and one automatic push and pull once a user is known and the machine is online.
import { useCallback, useEffect, useRef, useState } from 'react';
import { setSetting } from '../db';
import type { SyncResult } from '../../api/transcriptions';
import {
  emptyPull,
  emptySync,
  messageOf,
  pullOneTranscription,
  pullTranscriptions,
  pushMarkedTranscriptions,
  pushOneTranscription,
  type PullResult,
} from './transcriptionSync';

export type SyncStatus = 'idle' | 'syncing' | 'success' | 'error' | 'offline';

export interface UseTranscriptionSyncOptions {
  autoSync?: boolean;
  // Accepted for the callers that hold the current token; the shared client keeps its stored-token
  // reader, so nothing is installed from it.
  getAccessToken?: () => Promise<string | null | undefined>;
  userId?: string | null;
}

export interface TranscriptionSyncState {
  status: SyncStatus;
  lastResult: SyncResult | null;
  error: string | null;
  isSyncEnabled: boolean;
  isOnline: boolean;
  syncAll(): Promise<SyncResult>;
  pullAll(): Promise<PullResult>;
  syncTranscription(id: string): Promise<boolean>;
  pullTranscription(id: string): Promise<boolean>;
  setSyncEnabled(enabled: boolean): void;
}

const browserOnline = () => (typeof navigator === 'undefined' ? true : navigator.onLine !== false);

export function useTranscriptionSync(options: UseTranscriptionSyncOptions = {}): TranscriptionSyncState {
  const { autoSync = true } = options;
  const userId = options.userId || undefined;
  const [status, setStatus] = useState<SyncStatus>('idle');
  const [lastResult, setLastResult] = useState<SyncResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [isSyncEnabled, setEnabled] = useState(true);
  const [isOnline, setOnline] = useState(browserOnline);
  // The newest inputs, for operations started by earlier renders.
  const current = useRef({ userId, isSyncEnabled, isOnline });
  current.current = { userId, isSyncEnabled, isOnline };
  const mounted = useRef(true);
  // Each user's first push and pull run once per life of the page.
  const ran = useRef({ user: undefined as string | undefined, push: false, pull: false });

  useEffect(() => {
    mounted.current = true;
    void setSetting('sync_enabled', 'true').catch(() => {});
    const online = () => setOnline(true);
    const offline = () => {
      setOnline(false);
      setStatus('offline');
    };
    window.addEventListener('online', online);
    window.addEventListener('offline', offline);
    return () => {
      mounted.current = false;
      window.removeEventListener('online', online);
      window.removeEventListener('offline', offline);
    };
  }, []);

  // State changes after the page has gone are dropped; the operation itself finishes.
  const whileShown = useCallback((change: () => void) => {
    if (mounted.current) change();
  }, []);

  const syncAll = useCallback(async (): Promise<SyncResult> => {
    const { userId: user, isSyncEnabled: enabled, isOnline: online } = current.current;
    if (!online || !browserOnline()) {
      whileShown(() => setStatus('offline'));
      return emptySync(['Offline']);
    }
    if (!enabled) return emptySync(['Sync disabled']);
    if (!user) return emptySync(['No user ID']);
    whileShown(() => {
      setStatus('syncing');
      setError(null);
    });
    try {
      const result = await pushMarkedTranscriptions(user);
      console.log(
        `[SYNC] Push complete: synced=${result.synced}, created=${result.created}, updated=${result.updated}, failed=${result.failed}`,
      );
      whileShown(() => {
        setLastResult(result);
        setStatus(result.failed > 0 ? 'error' : 'success');
        if (result.failed > 0) setError(`${result.failed} transcription(s) failed to sync`);
      });
      return result;
    } catch (failure) {
      const text = messageOf(failure, 'Sync failed');
      whileShown(() => {
        setError(text);
        setStatus('error');
      });
      return emptySync([text], 1);
    }
  }, [whileShown]);

  const pullAll = useCallback(async (): Promise<PullResult> => {
    const { userId: user, isSyncEnabled: enabled, isOnline: online } = current.current;
    if (!online || !browserOnline()) return emptyPull(['Offline']);
    if (!enabled) return emptyPull(['Sync disabled']);
    if (!user) return emptyPull(['No user ID']);
    try {
      return await pullTranscriptions(user);
    } catch (failure) {
      return emptyPull([messageOf(failure, 'Pull failed')], 1);
    }
  }, []);

  const syncTranscription = useCallback(async (id: string) => {
    const { userId: user, isSyncEnabled: enabled, isOnline: online } = current.current;
    if (!online || !enabled || !user) return false;
    return pushOneTranscription(user, id);
  }, []);

  const pullTranscription = useCallback(async (id: string) => {
    const { userId: user, isOnline: online } = current.current;
    if (!online || !user) return false;
    return pullOneTranscription(user, id);
  }, []);

  const setSyncEnabled = useCallback((enabled: boolean) => {
    setEnabled(enabled);
    current.current = { ...current.current, isSyncEnabled: enabled };
    void setSetting('sync_enabled', enabled ? 'true' : 'false').catch(() => {});
  }, []);

  useEffect(() => {
    if (ran.current.user !== userId) ran.current = { user: userId, push: false, pull: false };
    const conditions = { autoSync, isSyncEnabled, isOnline, userId };
    const startOnce = (kind: 'push' | 'pull', label: string, name: string, run: () => Promise<unknown>) => {
      console.log(`[SYNC-DEBUG] ${label} conditions:`, { ...conditions, hasRun: ran.current[kind] });
      if (!autoSync || ran.current[kind] || !isSyncEnabled || !isOnline || !userId) return;
      ran.current[kind] = true;
      console.log(`[SYNC-DEBUG] Running ${name}()...`);
      run().then(
        () => console.log(`[SYNC-DEBUG] ${name}() completed successfully`),
        (failure) => console.log(`[SYNC-DEBUG] ${name}() failed:`, failure),
      );
    };
    startOnce('push', 'Auto-sync', 'syncAll', syncAll);
    startOnce('pull', 'Auto-pull', 'pullAll', pullAll);
  }, [autoSync, isSyncEnabled, isOnline, userId, syncAll, pullAll]);

  return { status, lastResult, error, isSyncEnabled, isOnline, syncAll, pullAll, syncTranscription, pullTranscription, setSyncEnabled };
}
