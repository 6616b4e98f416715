// The two forms of a voice note that cross the sync: the record the push sends, and the local note a
// pulled one becomes.
import type { NoteSyncRecord, ServerNote } from '../../api/notes';
import type { Note } from '../desktopContract';

// The six fields the service keeps of a local note; the service takes the user from the token.
export function toNoteSyncRecord(note: Note): NoteSyncRecord {
  return {
    id: note.id,
    content: note.content,
    content_preview: note.content_preview,
    duration_seconds: note.duration_seconds ?? null,
    created_at: note.created_at,
    modified_at: note.modified_at,
  };
}

// A service note as the local note for `saveNote`, stamped synced now. A duration is kept whenever it
// is a number (a 0 included); the other fields pass as the service sent them, so a note that lacks
// one is refused by the local database rather than stored half empty.
export function toLocalNote(note: ServerNote, userId: string, now: Date = new Date()): Note {
  const local: Note = {
    id: note.id,
    user_id: userId,
    content: note.content,
    content_preview: note.content_preview,
    created_at: note.created_at,
    modified_at: note.modified_at,
    synced_at: now.toISOString(),
    is_deleted: note.is_deleted,
  };
  if (typeof note.duration_seconds === 'number') local.duration_seconds = note.duration_seconds;
  return local;
}

// A note the service does not have as it is: never synced (unless deleted before it ever was), or
// modified after its last sync, times compared as times whatever their text form.
export function isNoteChanged(note: Note): boolean {
  if (!note.synced_at) return !note.is_deleted;
  const modified = timeOf(note.modified_at);
  const synced = timeOf(note.synced_at);
  return !Number.isNaN(modified) && !Number.isNaN(synced) && modified > synced;
}

// The database writes "YYYY-MM-DD HH:MM:SS" in UTC; the web interface ISO-8601 text.
function timeOf(text: string): number {
  const iso = text.includes('T') ? text : text.replace(' ', 'T');
  return Date.parse(/[zZ]|[+-]\d\d:?\d\d$/.test(iso) ? iso : `${iso}Z`);
}
