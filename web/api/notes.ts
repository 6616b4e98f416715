// The service's copy of the voice notes ("/api/notes").
import {
  ApiClient,
  ApiError,
  apiPath,
  registerStoredTokenClient,
  sharedClient,
  type ClientOptions,
} from './client';
import type { Note } from '../lib/desktopContract';
import { queryOf } from './details';

// A note as the push sends it; the service takes the user from the bearer token.
export type NoteSyncRecord = Pick<Note, 'id' | 'content' | 'content_preview' | 'created_at' | 'modified_at'> & {
  duration_seconds: number | null;
};

export type ServerNote = NoteSyncRecord & { is_deleted: boolean };

export interface NoteList {
  notes: ServerNote[];
  has_more: boolean;
}

export class NotesApiError extends ApiError {}

export class NotesClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(NotesApiError, options);
  }

  listNotes(options: { limit?: number; offset?: number; since?: string } = {}): Promise<NoteList> {
    const { limit, offset, since } = options;
    return this.call('GET', '/api/notes', { query: queryOf({ limit, offset, since }) });
  }

  getNote(id: string): Promise<ServerNote> {
    return this.call('GET', apiPath`/api/notes/${id}`);
  }

  createNote(note: Partial<NoteSyncRecord>): Promise<ServerNote> {
    return this.call('POST', '/api/notes', { body: note });
  }

  updateNote(id: string, changes: Partial<NoteSyncRecord>): Promise<unknown> {
    return this.call('PATCH', apiPath`/api/notes/${id}`, { body: changes });
  }

  deleteNote(id: string): Promise<unknown> {
    return this.call('DELETE', apiPath`/api/notes/${id}`, { emptyOk: true });
  }

  syncNotes(notes: NoteSyncRecord[]): Promise<unknown> {
    return this.call('POST', '/api/notes/sync', { body: { notes } });
  }
}

export const getNotesClient = sharedClient((options) => new NotesClient(options));
registerStoredTokenClient(() => getNotesClient());
