// The two forms of a transcription that cross the sync: the record the push sends, and the local row
// a pulled record becomes.
import type { ServerTranscription, TranscriptionSyncRecord } from '../../api/transcriptions';
import type { Transcription } from '../desktopContract';

// The fields that travel only when they hold something: an empty text, a null and a 0 (a duration or
// size of nothing) all count as absent.
const OPTIONAL_FIELDS = [
  'edited_text',
  'duration_seconds',
  'language',
  'app_context',
  'insertion_method',
  'pasted_at',
  'audio_file_path',
  'audio_size_bytes',
  'audio_expires_at',
] as const;

type OptionalField = (typeof OPTIONAL_FIELDS)[number];

function holdsValue(value: string | number | null | undefined): value is string | number {
  return value !== undefined && value !== null && value !== '' && value !== 0;
}

// The local record as the service's bulk sync takes it: absent optional fields as null, no paste
// count as 0. The user, the local status and the local bookkeeping times stay here.
export function toTranscriptionSyncRecord(transcription: Transcription): TranscriptionSyncRecord {
  const record: TranscriptionSyncRecord = {
    id: transcription.id,
    raw_text: transcription.raw_text,
    formatted_text: transcription.formatted_text,
    timestamp: transcription.timestamp,
    paste_count: transcription.paste_count ?? 0,
    source: 'desktop',
  };
  for (const field of OPTIONAL_FIELDS) {
    const value = transcription[field];
    (record as Record<OptionalField, unknown>)[field] = holdsValue(value) ? value : null;
  }
  return record;
}

// A service record as a local row for `saveTranscription`, stamped synced now. Whatever the service
// lacks is left out rather than written empty, the paste count included, so that the pull can keep
// the local value there instead of replacing it with nothing; a row saved without it gets the
// database's own empty value (paste count 0, created_at the time of the save).
export function toLocalTranscription(record: ServerTranscription, userId: string, now: Date = new Date()): Transcription {
  const local: Transcription = {
    id: record.id,
    user_id: userId,
    raw_text: record.raw_text,
    formatted_text: record.formatted_text,
    timestamp: record.timestamp,
    synced_at: now.toISOString(),
  };
  if (holdsValue(record.created_at)) local.created_at = record.created_at;
  for (const field of OPTIONAL_FIELDS) {
    const value = record[field];
    if (holdsValue(value)) (local as Record<OptionalField, unknown>)[field] = value;
  }
  if (typeof record.paste_count === 'number') local.paste_count = record.paste_count;
  return local;
}
