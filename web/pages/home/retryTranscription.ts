// Transcribing a history record again from its stored audio. Each retry has a connection of its own,
// so only the results of its own stops count for it: a dictation running beside it keeps its results,
// and a late result of an earlier attempt completes the retry instead of making a second record.
import { wavToPcm } from '../../lib/audio/pcm';
import { deleteTranscription, getTranscription, saveTranscription } from '../../lib/db';
import type { Transcription } from '../../lib/desktopContract';
import type { SocketConstructor } from '../../lib/ws/ReconnectingWebSocket';
import { redactSocketUrl } from '../../lib/ws/redactSocketUrl';
import { TranscriptionSocket, type TranscriptionMessage } from '../../lib/ws/TranscriptionSocket';
import { connectSocketAndWait } from '../../lib/ws/useTranscriptionSocket';
import { invoke } from '../../lib/bridge';
import { downloadServiceAudio, LOCAL_AUDIO_PREFIX, readLocalAudio, saveLocalAudio } from './failedRecordings';
import { finishStoredResult, pause, type HomeResultDeps } from './webPathResult';

export type RetryStatus = 'loading' | 'connecting' | 'transcribing' | 'success' | 'error';

export interface RetryDialogState {
  active: boolean;
  attempt: number;
  maxAttempts: number;
  status: RetryStatus;
  // A translation key ("common:..." or "home:...") shown in the "error" status.
  error?: string;
  // The system's reason for a failed save, shown after the error.
  cause?: string;
}

export const INITIAL_RETRY_DIALOG: RetryDialogState = { active: false, attempt: 0, maxAttempts: 3, status: 'loading' };

export const RETRY_ATTEMPTS = 3;
export const RESULT_WAIT_MS = 10000;
export const ATTEMPT_PAUSE_MS = 1000;
export const SUCCESS_CLOSE_MS = 1500;

export const NO_AUDIO_ERROR = 'common:transcription.noAudioRetry';
export const NO_CONNECTION_ERROR = 'home:connection.couldNotConnect';
export const RETRY_FAILED_ERROR = 'common:transcription.retryFailed';
export const SAVE_FAILED_ERROR = 'common:toast.historySaveFailed';

export interface RetryDeps extends HomeResultDeps {
  getAccessToken(): string | null | undefined;
  setDialog(state: RetryDialogState): void;
  // Test seams for the retry's own socket.
  socketBaseUrl?: string;
  WebSocketImpl?: SocketConstructor;
}

// The record's PCM: the local file, else the service's WAV with its header taken off; null when
// neither gives 16 kHz mono 16-bit audio.
async function loadRetryAudio(id: string, audioFilePath: string | null | undefined, userId: string): Promise<Uint8Array | null> {
  try {
    return await readLocalAudio(id);
  } catch {
    // No local copy: the service's, when the record has one.
  }
  if (!audioFilePath || audioFilePath.startsWith(LOCAL_AUDIO_PREFIX)) return null;
  try {
    return wavToPcm(await downloadServiceAudio(audioFilePath, id, userId));
  } catch (error) {
    console.warn('[Retry] Download failed:', error);
    return null;
  }
}

// The record the result leaves in the history. A failed record's result becomes a new record and its
// audio moves with it (stored under the new id before the old file goes); any other record keeps its
// id, edit, paste count, context, time, duration and audio, and only its texts change.
async function storeRetryResult(
  userId: string,
  id: string,
  pcm: Uint8Array,
  old: Transcription | null,
  result: TranscriptionMessage,
): Promise<Transcription> {
  const texts = { raw_text: result.raw_text || result.text, formatted_text: result.text };
  if (old && old.status !== 'failed') {
    const record: Transcription = { ...old, ...texts, status: null };
    await saveTranscription(record);
    return record;
  }
  const newId = crypto.randomUUID();
  const oldPath = old?.audio_file_path ?? `${LOCAL_AUDIO_PREFIX}${id}`;
  await saveLocalAudio(newId, pcm);
  const record: Transcription = {
    id: newId,
    user_id: userId,
    ...texts,
    timestamp: new Date().toISOString(),
    duration_seconds: old?.duration_seconds ?? (result.duration ? result.duration / 1000 : 0),
    ...(old?.app_context ? { app_context: old.app_context } : {}),
    ...(oldPath.startsWith(LOCAL_AUDIO_PREFIX)
      ? { audio_file_path: `${LOCAL_AUDIO_PREFIX}${newId}` }
      : { audio_file_path: oldPath, audio_size_bytes: old?.audio_size_bytes, audio_expires_at: old?.audio_expires_at }),
  };
  await saveTranscription(record);
  await deleteTranscription(userId, id).catch(() => false);
  await invoke('db_delete_local_audio', { transcriptionId: id }).catch(() => false);
  console.log(`[Retry] Cleaned up old failed entry: ${id}`);
  return record;
}

export interface RetryRunner {
  retry(id: string, audioFilePath: string | null | undefined): Promise<void>;
  // The dialog's own close (Escape, backdrop, Close): the retry goes on.
  closeDialog(): void;
}

export function createRetryRunner(deps: RetryDeps): RetryRunner {
  let dialog: RetryDialogState = INITIAL_RETRY_DIALOG;
  let running = false;

  const show = (next: RetryDialogState) => {
    dialog = next;
    deps.setDialog(next);
  };

  async function run(id: string, audioFilePath: string | null | undefined, userId: string, token: string) {
    show({ active: true, attempt: 0, maxAttempts: RETRY_ATTEMPTS, status: 'loading' });
    const pcm = await loadRetryAudio(id, audioFilePath, userId);
    if (!pcm) {
      show({ ...dialog, active: true, status: 'error', error: NO_AUDIO_ERROR });
      return;
    }
    const old = await getTranscription(userId, id).catch(() => null);

    let result: TranscriptionMessage | null = null;
    let ended = false;
    let wake: (() => void) | null = null;
    const socket = new TranscriptionSocket({
      token,
      ...(deps.socketBaseUrl ? { baseUrl: deps.socketBaseUrl } : {}),
      WebSocketImpl: deps.WebSocketImpl,
      handlers: {
        onTranscription: (message) => {
          if (message.is_final !== true || typeof message.text !== 'string' || message.text.trim() === '') return;
          if (ended || result) {
            console.log('[Retry] Result after the retry ended, dropped');
            return;
          }
          result = message;
          wake?.();
        },
      },
    });
    console.log(`[Retry] Connecting to ${redactSocketUrl(socket.url)}`);

    try {
      for (let attempt = 1; attempt <= RETRY_ATTEMPTS && !result; attempt++) {
        const last = attempt === RETRY_ATTEMPTS;
        show({ active: true, attempt, maxAttempts: RETRY_ATTEMPTS, status: 'connecting' });
        try {
          if (!(await connectSocketAndWait(socket))) {
            if (last) {
              show({ ...dialog, active: true, status: 'error', error: NO_CONNECTION_ERROR });
              return;
            }
            await pause(ATTEMPT_PAUSE_MS);
            continue;
          }
          // An earlier attempt's result that came while connecting completes the retry.
          if (result) break;
          show({ ...dialog, attempt, status: 'transcribing' });
          const waited = new Promise<void>((resolve) => {
            const timer = setTimeout(resolve, RESULT_WAIT_MS);
            wake = () => {
              clearTimeout(timer);
              resolve();
            };
          });
          socket.sendConfig({ enhance: true });
          socket.sendAudioChunk(pcm);
          socket.stop();
          await waited;
          wake = null;
        } catch (error) {
          console.warn('[Retry] Attempt failed:', error);
          wake = null;
        }
        if (!result && !last) await pause(ATTEMPT_PAUSE_MS);
      }
      ended = true;
      socket.disconnect();
      const final = result as TranscriptionMessage | null;
      if (!final) {
        show({ ...dialog, active: true, status: 'error', error: RETRY_FAILED_ERROR });
        return;
      }
      let record: Transcription;
      try {
        record = await storeRetryResult(userId, id, pcm, old, final);
      } catch (error) {
        console.error('[Retry] Save failed:', error);
        deps.playErrorSound();
        // The transcription came back: what failed is the save, and the user is told why.
        const cause = error instanceof Error ? error.message : String(error);
        show({ ...dialog, active: true, status: 'error', error: SAVE_FAILED_ERROR, cause });
        return;
      }
      show({ active: true, attempt: dialog.attempt, maxAttempts: RETRY_ATTEMPTS, status: 'success' });
      setTimeout(() => show({ ...dialog, active: false }), SUCCESS_CLOSE_MS);
      // Typed like any result, but the dictation's guard and recordings stay the dictation's.
      await finishStoredResult(deps, record, { dictation: false });
    } finally {
      ended = true;
      socket.disconnect();
    }
  }

  return {
    async retry(id, audioFilePath) {
      const userId = deps.getUserId();
      const token = deps.getAccessToken();
      if (!userId || !token) return;
      // One retry at a time: a second Retry shows the running one again.
      if (running) {
        show({ ...dialog, active: true });
        return;
      }
      running = true;
      try {
        await run(id, audioFilePath, userId, token);
      } finally {
        running = false;
      }
    },
    closeDialog() {
      show({ ...dialog, active: false });
    },
  };
}
