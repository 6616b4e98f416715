// What the follow-up of a finished native dictation hands on: the clipboard history's entry for the
// paste hotkey, the service's copy and the training submission, each built from the native side's
// result alone.
import type { TranscriptionSyncRecord } from '../../api/transcriptions';
import type { AppContext, NativeEvents, Transcription } from '../../lib/desktopContract';

export type TranscriptionCompletePayload = NativeEvents['native-transcription-complete'];

// Without a signed-in user the entry still becomes the paste hotkey's current one, under no user.
export function clipboardRecord(payload: TranscriptionCompletePayload, userId: string | null | undefined): Transcription {
  return {
    id: payload.id,
    user_id: userId || '',
    raw_text: payload.rawText,
    formatted_text: payload.text,
    timestamp: payload.timestamp,
    duration_seconds: payload.durationSeconds,
  };
}

// The native side's app context when it captured one, else the one the web path captured at the
// recording start, else none; empty texts count as none.
export function serverCopy(
  payload: TranscriptionCompletePayload,
  capturedContext?: AppContext | null,
): Partial<TranscriptionSyncRecord> & { source: 'desktop' } {
  return {
    id: payload.id,
    raw_text: payload.rawText,
    formatted_text: payload.text,
    timestamp: payload.timestamp,
    duration_seconds: payload.durationSeconds,
    language: payload.language || null,
    app_context: payload.appContext || (capturedContext ? JSON.stringify(capturedContext) : null),
    insertion_method: payload.insertionMethod || null,
    source: 'desktop',
  };
}

// The arguments of `submitTrainingData`: no edited text, and no language when none was detected.
export function trainingSubmission(
  payload: TranscriptionCompletePayload,
): [rawText: string, formattedText: string, editedText: undefined, language: string | undefined] {
  return [payload.rawText, payload.text, undefined, payload.language || undefined];
}
