// The voice notes' push and pull, without React. The push tells the service of every note the local
// database reports as changed (new ones created, edited ones updated, deleted ones deleted) and marks
// each synced once the service took it; the pull stores the service's notes except over a note with
// unsent changes here, and never brings back one deleted here.
import {
  getChangedNotes,
  getNote,
  getNotes,
  markNoteSynced,
  saveNote,
  type Note,
} from '../db';
import { getNotesClient, type ServerNote } from '../../api/notes';
import { readSince, storeCursor } from './syncCursor';
import { isNoteChanged, toLocalNote, toNoteSyncRecord } from './noteRecords';

export const NOTES_PULL_PAGE = 100;
export const NOTES_PULL_MAX_OFFSET = 10_000;
const CHANGED_NOTES_LIMIT = 100;
const FALLBACK_NOTES_LIMIT = 1000;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The service takes a note's content up to 2 MiB of UTF-8 and answers 413 "Note is too long to sync"
// above it. A longer note is never sent: it stays here, whole, and its owner is told.
export const NOTE_SYNC_MAX_BYTES = 2 * 1024 * 1024;

export function noteTooLongToSync(content: string): boolean {
  // UTF-8 takes one to three bytes per UTF-16 unit: most notes are decided without encoding them.
  if (content.length > NOTE_SYNC_MAX_BYTES) return true;
  if (content.length * 3 <= NOTE_SYNC_MAX_BYTES) return false;
  return new TextEncoder().encode(content).length > NOTE_SYNC_MAX_BYTES;
}

export class NoteTooLongError extends Error {
  constructor(readonly noteId: string) {
    super('Note is too long to sync');
    this.name = 'NoteTooLongError';
  }
}

export interface NotesPushResult {
  processed: number;
  failed: number;
  // The notes kept here only, being over the service's limit.
  tooLong: string[];
}

async function changedNotes(userId: string): Promise<Note[]> {
  try {
    return await getChangedNotes(userId, CHANGED_NOTES_LIMIT);
  } catch {
    console.log('[NOTES-SYNC] getChangedNotes failed, using fallback');
    const notes = await getNotes(userId, FALLBACK_NOTES_LIMIT, true);
    return notes.filter(isNoteChanged).slice(0, CHANGED_NOTES_LIMIT);
  }
}

// Sends one changed note the way its state asks for.
async function sendNote(note: Note): Promise<void> {
  const client = getNotesClient();
  if (!note.is_deleted && noteTooLongToSync(note.content)) throw new NoteTooLongError(note.id);
  try {
    await sendWith(client, note);
  } catch (error) {
    if ((error as { status?: number })?.status === 413) throw new NoteTooLongError(note.id);
    throw error;
  }
}

async function sendWith(client: ReturnType<typeof getNotesClient>, note: Note): Promise<void> {
  if (note.is_deleted) {
    // A note the service no longer has is as deleted there as it is here.
    await client.deleteNote(note.id).catch((error: unknown) => {
      if ((error as { status?: number })?.status !== 404) throw error;
    });
  } else if (!note.synced_at) await client.createNote(toNoteSyncRecord(note));
  else await client.updateNote(note.id, { content: note.content, content_preview: note.content_preview });
}

// Marks a note the service took; when the mark cannot be written the note is stored again with a
// sync time, so that it is not sent twice.
async function markSent(userId: string, note: Note): Promise<void> {
  try {
    await markNoteSynced(userId, note.id, note.modified_at);
  } catch {
    await saveNote({ ...note, synced_at: new Date().toISOString() });
  }
}

export async function pushChangedNotes(userId: string): Promise<NotesPushResult> {
  const startedAt = new Date();
  const notes = await changedNotes(userId);
  console.log(`[NOTES-SYNC] Found ${notes.length} unsynced notes`);
  if (notes.length === 0) return { processed: 0, failed: 0, tooLong: [] };
  let failed = 0;
  const tooLong: string[] = [];
  for (const note of notes) {
    try {
      await sendNote(note);
    } catch (error) {
      console.log(`[NOTES-SYNC] Failed to push note ${note.id}:`, errorText(error));
      if (error instanceof NoteTooLongError) tooLong.push(note.id);
      else failed++;
      continue;
    }
    await markSent(userId, note);
    console.log(`[NOTES-SYNC] Pushed note ${note.id.slice(0, 20)}`);
  }
  await storeCursor('notes_last_sync_timestamp', userId, startedAt);
  console.log(`[NOTES-SYNC] Push complete: ${notes.length} notes processed`);
  return { processed: notes.length, failed, tooLong };
}

// Whether the service's copy may replace the local note: not over unsent changes here, and not
// bringing back a note deleted here.
export function mayReplace(local: Note | null, remote: ServerNote): boolean {
  if (!local) return true;
  if (isNoteChanged(local)) return false;
  return !(local.is_deleted && !remote.is_deleted);
}

// Stores one service note where allowed; true when it was written.
async function storeServiceNote(userId: string, remote: ServerNote): Promise<boolean> {
  const local = await getNote(userId, remote.id).catch(() => null);
  if (!mayReplace(local, remote)) return false;
  await saveNote(toLocalNote(remote, userId));
  return true;
}

// Answers how many notes were saved; a failing page rejects, keeping the old cursor.
export async function pullServiceNotes(userId: string): Promise<number> {
  const startedAt = new Date();
  const since = await readSince('notes_last_pull_timestamp', userId);
  let saved = 0;
  for (let offset = 0; offset <= NOTES_PULL_MAX_OFFSET; offset += NOTES_PULL_PAGE) {
    const page = await getNotesClient().listNotes({ limit: NOTES_PULL_PAGE, offset, since });
    for (const note of page.notes ?? []) {
      try {
        if (await storeServiceNote(userId, note)) saved++;
      } catch (error) {
        console.log(`[NOTES-SYNC] Failed to save note ${note.id}:`, errorText(error));
      }
    }
    if (!page.has_more) break;
  }
  await storeCursor('notes_last_pull_timestamp', userId, startedAt);
  console.log(`[NOTES-SYNC] Pull complete: ${saved} notes saved`);
  return saved;
}

export async function pushOneNote(userId: string, note: Note): Promise<boolean> {
  try {
    await sendNote(note);
    await markNoteSynced(userId, note.id, note.modified_at);
    return true;
  } catch (error) {
    console.log(`[NOTES-SYNC] Failed to push note ${note.id}:`, errorText(error));
    return false;
  }
}

// Fetches one note the service announced; true when the local copy now follows the service's.
export async function pullOneNote(userId: string, id: string): Promise<boolean> {
  try {
    return await storeServiceNote(userId, await getNotesClient().getNote(id));
  } catch (error) {
    console.log(`[NOTES-SYNC] Failed to pull note ${id}:`, errorText(error));
    return false;
  }
}
