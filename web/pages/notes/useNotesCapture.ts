// Voice notes are recorded and transcribed on the native side, which announces the finished text and
// stores nothing; this turns each announcement into a stored note, offers it to the service and
// confirms it in the overlay.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { getNotesClient } from '../../api/notes';
import { emit, subscribe } from '../../lib/bridge';
import { generateNotePreview, saveNote, type Note } from '../../lib/db';
import type { NativeEvents } from '../../lib/desktopContract';
import { showOverlayToast } from '../../lib/overlayToast';
import { useAuth } from '../../providers/AuthProvider';
import { generateNoteId } from './generateNoteId';

type Announcement = NativeEvents['notes-transcription-complete'];

// The native side may announce one recording twice; a repeat of the same text and duration this long
// after the save of the first ended is the same note.
export const DUPLICATE_WINDOW_MS = 1000;

export interface NotesCaptureOptions {
  userId: () => string | undefined;
  translate: (key: string) => string;
}

// Announcements are handled one at a time, in the order they came; one that arrives while a save runs
// waits for it, so two notes spoken back to back are both kept.
export function createNotesCapture({ userId, translate }: NotesCaptureOptions) {
  let queue: Promise<void> = Promise.resolve();
  let last: { key: string; endedAt: number } | undefined;

  async function store({ text, durationSeconds }: Announcement) {
    const user = userId();
    if (!user) return;
    const key = `${text}_${durationSeconds}`;
    if (last && last.key === key && Date.now() - last.endedAt <= DUPLICATE_WINDOW_MS) return;
    try {
      const now = new Date().toISOString();
      const note: Note = {
        id: generateNoteId(),
        user_id: user,
        content: text,
        content_preview: generateNotePreview(text),
        duration_seconds: durationSeconds,
        created_at: now,
        modified_at: now,
        is_deleted: false,
      };
      await saveNote(note);
      try {
        const { id, content, content_preview, duration_seconds, created_at } = note;
        await getNotesClient().createNote({ id, content, content_preview, duration_seconds, created_at });
        await saveNote({ ...note, synced_at: new Date().toISOString() });
      } catch {
        // The note stays unsynced; the next push sends it.
      }
      await showOverlayToast({ type: 'success', message: translate('toast.saved'), duration: 2000 });
      await emit('notes-updated', { noteId: note.id }).catch(() => {});
    } catch (error) {
      console.error('[NotesCapture] Failed to save note:', error);
      await showOverlayToast({ type: 'error', message: translate('errors.saveFailed'), duration: 3000 });
    } finally {
      last = { key, endedAt: Date.now() };
    }
  }

  return {
    announce(announcement: Announcement): Promise<void> {
      queue = queue.then(() => store(announcement));
      return queue;
    },
  };
}

// Listens for finished voice notes for as long as the application frame is shown, whatever the page.
export function useNotesCapture() {
  const { user } = useAuth();
  const { t } = useTranslation('notes');
  const current = useRef({ userId: user?.id, t });
  current.current = { userId: user?.id, t };

  useEffect(() => {
    const capture = createNotesCapture({
      userId: () => current.current.userId,
      translate: (key) => current.current.t(key),
    });
    return subscribe<Announcement>('notes-transcription-complete', (announcement) => void capture.announce(announcement));
  }, []);
}

// The frame's place for the capture: it draws nothing.
export function NotesCapture() {
  useNotesCapture();
  return null;
}
