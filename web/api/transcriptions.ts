// The service's copy of the transcription history ("/api/transcriptions").
import {
  ApiClient,
  ApiError,
  apiPath,
  registerStoredTokenClient,
  sharedClient,
  type ClientOptions,
} from './client';
import type { Transcription } from '../lib/desktopContract';
import { queryOf, textDetailOrBody } from './details';

// A transcription as the client sends it: the local record's own fields, without the user (the
// service takes it from the bearer token).
export type TranscriptionSyncRecord = Pick<
  Transcription,
  | 'id'
  | 'raw_text'
  | 'formatted_text'
  | 'edited_text'
  | 'timestamp'
  | 'duration_seconds'
  | 'language'
  | 'app_context'
  | 'insertion_method'
  | 'pasted_at'
  | 'audio_file_path'
  | 'audio_size_bytes'
  | 'audio_expires_at'
> & { paste_count?: number; source: 'desktop' };

export type ServerTranscription = Omit<TranscriptionSyncRecord, 'source'> & { created_at: string };

export interface TranscriptionList {
  transcriptions: ServerTranscription[];
  has_more: boolean;
}

export interface SyncResult {
  synced: number;
  created: number;
  updated: number;
  failed: number;
  errors: string[];
}

export interface ListOptions {
  limit?: number;
  offset?: number;
  since?: string;
}

export class TranscriptionsApiError extends ApiError {}

export class TranscriptionsClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(TranscriptionsApiError, options);
  }

  protected override errorDetail(response: Response): Promise<string> {
    return textDetailOrBody(response);
  }

  listTranscriptions(options: ListOptions = {}): Promise<TranscriptionList> {
    const { limit, offset, since } = options;
    return this.call('GET', '/api/transcriptions', { query: queryOf({ limit, offset, since }) });
  }

  createTranscription(record: Partial<TranscriptionSyncRecord>): Promise<ServerTranscription> {
    return this.call('POST', '/api/transcriptions', { body: record });
  }

  getTranscription(id: string): Promise<ServerTranscription> {
    return this.call('GET', apiPath`/api/transcriptions/${id}`);
  }

  updateTranscription(id: string, changes: Partial<TranscriptionSyncRecord>): Promise<unknown> {
    return this.call('PATCH', apiPath`/api/transcriptions/${id}`, { body: changes });
  }

  deleteTranscription(id: string): Promise<unknown> {
    return this.call('DELETE', apiPath`/api/transcriptions/${id}`, { emptyOk: true });
  }

  syncTranscriptions(records: TranscriptionSyncRecord[]): Promise<SyncResult> {
    return this.call('POST', '/api/transcriptions/sync', { body: { transcriptions: records } });
  }
}

export const getTranscriptionsClient = sharedClient((options) => new TranscriptionsClient(options));
registerStoredTokenClient(() => getTranscriptionsClient());

// Sends one finished transcription; never fails its caller (the history keeps the local record).
export async function syncTranscriptionToServer(
  record: Partial<TranscriptionSyncRecord>,
  options?: ClientOptions,
): Promise<ServerTranscription | null> {
  try {
    const client = getTranscriptionsClient(options);
    console.log('[syncTranscriptionToServer] POSTing', {
      id: record.id,
      length: record.formatted_text?.length ?? 0,
      source: record.source,
      baseUrl: client.baseUrl,
    });
    const stored = await client.createTranscription(record);
    console.log('[syncTranscriptionToServer] OK', stored?.id);
    return stored;
  } catch (error) {
    console.log('[syncTranscriptionToServer] Failed to sync:', error instanceof Error ? error.message : String(error));
    return null;
  }
}
