// The voice notes and the service's copy kept in step by the page that holds the unit (the home page
// and the notes page each hold one): push, pull, single notes, and one automatic run per user.
import { useCallback, useEffect, useRef, useState } from 'react';
import { fixNotesUserId, type Note } from '../db';
import { pullOneNote, pullServiceNotes, pushChangedNotes, pushOneNote } from './notesSync';

export type NotesSyncStatus = 'idle' | 'syncing' | 'success' | 'error';

export interface UseNotesSyncOptions {
  autoSync?: boolean;
  userId?: string | null;
  // Called after a pull or a single fetch saved notes.
  onUpdate?: () => void;
}

export interface NotesSyncState {
  status: NotesSyncStatus;
  pushAllNotes(): Promise<void>;
  pullAllNotes(): Promise<void>;
  pushNote(note: Note): Promise<boolean>;
  pullNote(id: string): Promise<boolean>;
}

export function useNotesSync(options: UseNotesSyncOptions = {}): NotesSyncState {
  const { autoSync = true } = options;
  const userId = options.userId || undefined;
  const [status, setStatus] = useState<NotesSyncStatus>('idle');
  const current = useRef({ userId, onUpdate: options.onUpdate });
  current.current = { userId, onUpdate: options.onUpdate };
  const mounted = useRef(true);
  const ranFor = useRef<string | undefined>(undefined);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const show = useCallback((next: NotesSyncStatus) => {
    if (mounted.current) setStatus(next);
  }, []);

  const pushAllNotes = useCallback(async () => {
    const user = current.current.userId;
    if (!user) return;
    show('syncing');
    try {
      const { failed } = await pushChangedNotes(user);
      show(failed > 0 ? 'error' : 'success');
    } catch (error) {
      console.log('[NOTES-SYNC] Push failed:', error);
      show('error');
    }
  }, [show]);

  const pullAllNotes = useCallback(async () => {
    const user = current.current.userId;
    if (!user) return;
    show('syncing');
    try {
      const saved = await pullServiceNotes(user);
      show('success');
      if (saved > 0) current.current.onUpdate?.();
    } catch (error) {
      console.log('[NOTES-SYNC] Pull failed:', error);
      show('error');
    }
  }, [show]);

  const pushNote = useCallback(async (note: Note) => {
    const user = current.current.userId;
    return user ? pushOneNote(user, note) : false;
  }, []);

  const pullNote = useCallback(async (id: string) => {
    const user = current.current.userId;
    if (!user) return false;
    const pulled = await pullOneNote(user, id);
    if (pulled) current.current.onUpdate?.();
    return pulled;
  }, []);

  useEffect(() => {
    if (!autoSync || !userId || ranFor.current === userId) return;
    ranFor.current = userId;
    void (async () => {
      console.log('[NOTES-SYNC] Running auto-sync...');
      try {
        const fixed = await fixNotesUserId(userId).catch(() => 0);
        if (fixed > 0) console.log(`[NOTES-SYNC] Fixed ${fixed} notes with empty user_id`);
        await pushAllNotes();
        await pullAllNotes();
        console.log('[NOTES-SYNC] Auto-sync completed');
      } catch (error) {
        console.log('[NOTES-SYNC] Auto-sync failed:', error);
      }
    })();
  }, [autoSync, userId, pushAllNotes, pullAllNotes]);

  return { status, pushAllNotes, pullAllNotes, pushNote, pullNote };
}
