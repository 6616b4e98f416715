// The local database as the pages reach it: one small function per `db_` command, handing back the
// command's result unchanged and rejecting with its error text. The bridge adds only the defaults of
// optional arguments, the JSON settings and the note preview; ids pass through as given (the native
// commands check them).
import { invoke } from './bridge';
import type { DashboardStats, Note, Transcription } from './desktopContract';

export type { DashboardStats, Note, Transcription };

type Maybe<T> = T | null | undefined;

// The limits of the two note lists that callers cannot change.
const SEARCH_NOTES_LIMIT = 50;
const UNSYNCED_NOTES_LIMIT = 100;

export function saveTranscription(transcription: Transcription): Promise<void> {
  return invoke('db_save_transcription', { transcription });
}

// The service's copy of a transcription, from the pull: the database keeps each value the copy lacks and
// leaves a row with local changes not yet sent as it is.
export function savePulledTranscription(transcription: Transcription): Promise<void> {
  return invoke('db_save_transcription', { transcription, fromService: true });
}

// A pulled page of the service's copies in one write, each merged as above; each record's outcome in
// order: null when saved, else why not.
export function savePulledTranscriptions(transcriptions: Transcription[]): Promise<(string | null)[]> {
  return invoke('db_save_service_transcriptions', { transcriptions });
}

// The user's rows that carry the sync mark (never sent, or changed here since), newest first.
export function getTranscriptionsToSync(userId: string, limit?: Maybe<number>, offset?: Maybe<number>): Promise<Transcription[]> {
  return invoke('db_get_transcriptions_to_sync', { userId, limit: limit ?? 100, offset: offset ?? 0 });
}

// Marks the rows of a sent batch synced as of `syncedAt`, the time the batch was read: a row changed
// since stays marked. Answers how many of the user's rows matched.
export function markTranscriptionsSynced(userId: string, ids: string[], syncedAt: string): Promise<number> {
  return invoke('db_mark_transcriptions_synced', { userId, ids, syncedAt });
}

export function getTranscriptions(userId: string, limit?: Maybe<number>, offset?: Maybe<number>): Promise<Transcription[]> {
  return invoke('db_get_transcriptions', { userId, limit: limit ?? 100, offset: offset ?? 0 });
}

export function getTranscription(userId: string, id: string): Promise<Transcription | null> {
  return invoke('db_get_transcription', { userId, id });
}

export function deleteTranscription(userId: string, id: string): Promise<boolean> {
  return invoke('db_delete_transcription', { userId, id });
}

export function clearTranscriptions(userId: string): Promise<number> {
  return invoke('db_clear_transcriptions', { userId });
}

export function searchTranscriptions(userId: string, query: string, limit?: Maybe<number>): Promise<Transcription[]> {
  return invoke('db_search_transcriptions', { userId, query, limit: limit ?? 50 });
}

export function getSetting(key: string): Promise<string | null> {
  return invoke('db_get_setting', { key });
}

export function setSetting(key: string, value: string): Promise<void> {
  return invoke('db_set_setting', { key, value });
}

// The parsed value stored under the key; `fallback` when the key is absent or its text is no JSON.
// A failing read rejects as the command does.
export async function getJsonSetting<T>(key: string, fallback: T): Promise<T> {
  const text = await getSetting(key);
  if (text === null || text === undefined) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function setJsonSetting(key: string, value: unknown): Promise<void> {
  return setSetting(key, JSON.stringify(value));
}

export function updateTranscriptionText(userId: string, id: string, editedText: string): Promise<boolean> {
  return invoke('db_update_transcription_text', { userId, id, editedText });
}

export function updateTranscriptionPaste(userId: string, id: string): Promise<boolean> {
  return invoke('db_update_transcription_paste', { userId, id });
}

export function setAudioExpiration(
  userId: string,
  id: string,
  audioFilePath: string,
  audioSizeBytes: number,
  retentionDays?: Maybe<number>,
): Promise<boolean> {
  return invoke('db_set_audio_expiration', { userId, id, audioFilePath, audioSizeBytes, retentionDays: retentionDays ?? 14 });
}

export function saveNote(note: Note): Promise<void> {
  return invoke('db_save_note', { note });
}

export function getNotes(userId: string, limit?: Maybe<number>, includeDeleted?: Maybe<boolean>): Promise<Note[]> {
  return invoke('db_get_notes', { userId, limit: limit ?? 100, includeDeleted: includeDeleted ?? false });
}

export function updateNote(userId: string, id: string, content: string): Promise<boolean> {
  return invoke('db_update_note', { userId, id, content });
}

export function deleteNote(userId: string, id: string): Promise<boolean> {
  return invoke('db_delete_note', { userId, id });
}

export function searchNotes(userId: string, query: string): Promise<Note[]> {
  return invoke('db_search_notes', { userId, query, limit: SEARCH_NOTES_LIMIT });
}

export function getUnsyncedNotes(userId: string): Promise<Note[]> {
  return invoke('db_get_unsynced_notes', { userId, limit: UNSYNCED_NOTES_LIMIT });
}

export function getNote(userId: string, id: string): Promise<Note | null> {
  return invoke('db_get_note', { userId, id });
}

// Notes the service does not have as they are: new, edited since their sync, or deleted since.
export function getChangedNotes(userId: string, limit?: Maybe<number>): Promise<Note[]> {
  return invoke('db_get_changed_notes', { userId, limit: limit ?? 100 });
}

// With the mark (modified_at) of the version the service took, only that version is marked: an edit
// made meanwhile keeps its change. Answers whether the note was marked.
export function markNoteSynced(userId: string, id: string, modifiedAt?: string): Promise<boolean> {
  return invoke('db_mark_note_synced', modifiedAt === undefined ? { userId, id } : { userId, id, modifiedAt });
}

export function fixNotesUserId(userId: string): Promise<number> {
  return invoke('db_fix_notes_user_id', { userId });
}

export function getDashboardStats(userId: string): Promise<DashboardStats> {
  return invoke('db_get_dashboard_stats', { userId });
}

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

// A note's preview: the text itself when it is at most `maxLength` UTF-16 units long, else its first
// `maxLength` units with the white space at both ends removed and "..." appended. A cut that would
// split a surrogate pair is made before the pair, so the preview never holds half a character.
export function generateNotePreview(text: string, maxLength?: Maybe<number>): string {
  const limit = maxLength ?? 100;
  if (text.length <= limit) return text;
  let cut = Math.max(0, limit);
  if (cut > 0 && isHighSurrogate(text.charCodeAt(cut - 1)) && isLowSurrogate(text.charCodeAt(cut))) cut -= 1;
  return `${text.slice(0, cut).trim()}...`;
}

// Every function above, together, for callers that take the bridge as one object.
export const db = {
  saveTranscription,
  savePulledTranscription,
  savePulledTranscriptions,
  getTranscriptionsToSync,
  markTranscriptionsSynced,
  getTranscriptions,
  getTranscription,
  deleteTranscription,
  clearTranscriptions,
  searchTranscriptions,
  getSetting,
  setSetting,
  getJsonSetting,
  setJsonSetting,
  updateTranscriptionText,
  updateTranscriptionPaste,
  setAudioExpiration,
  saveNote,
  getNotes,
  updateNote,
  deleteNote,
  searchNotes,
  getUnsyncedNotes,
  getNote,
  getChangedNotes,
  markNoteSynced,
  fixNotesUserId,
  getDashboardStats,
  generateNotePreview,
};
