// The home page's own transcription of a dictation while the native side leaves it to the web
// interface: the connection opens while the user speaks, the whole 16 kHz recording goes out at the
// release, and the final result is stored, uploaded and typed here.
//
// Live chunks are not sent: they come at the microphone's own rate, which their payload does not name,
// while the connection declares 16 kHz. Each result takes the recording handed over with it, never
// merely the oldest one kept.
import { float32ToPcm16 } from '../../lib/audio/pcm';
import { invoke } from '../../lib/bridge';
import { saveTranscription } from '../../lib/db';
import type { AppContext, Transcription } from '../../lib/desktopContract';
import type { TranscriptionEntry } from '../../lib/ws/useTranscriptionSocket';
import { historySaveFailedToast, type DictationToast } from './dictationToasts';
import { finishStoredResult, sendDictationToast, sendState, type HomeResultDeps, type PendingAudioEntry } from './webPathResult';

// The native path's reason for a result it cannot keep without a user.
export const NOT_SIGNED_IN = 'Not signed in';
export type { PendingAudioEntry } from './webPathResult';

export const PROCESSING_TOAST_MS = 5000;
export const SLOW_TOAST_MS = 15000;
export const GIVE_UP_MS = 30000;

// What the web path uses of the page's transcription socket unit.
export interface WebPathSocket {
  connectAndWait(): Promise<boolean>;
  sendConfig(config: Record<string, unknown>): boolean;
  sendAudioChunk(bytes: ArrayBufferLike | ArrayBufferView): boolean;
  stop(): boolean;
  disconnect(): void;
}

export interface WebPathDeps extends HomeResultDeps {
  socket: WebPathSocket;
  // Stores a recording that will get no result as a failed history record.
  saveFailedRecording(entry: PendingAudioEntry): unknown;
}

export interface WebTranscriptionPath {
  startRecording(): Promise<void>;
  endRecording(entry: PendingAudioEntry | undefined): Promise<void>;
  clearProcessingTimers(): void;
  reset(): void;
  // Runs on every change of the socket unit's list of final results.
  handleResults(transcriptions: TranscriptionEntry[]): Promise<void>;
}

const toast = (type: DictationToast['type'], title: string, description: string): DictationToast => ({
  type,
  title: { key: title },
  description: { key: description },
});

export const PROCESSING_TOAST = toast('info', 'recording.processing', 'recording.processingWait');
export const SLOW_TOAST = toast('info', 'recording.takingLonger', 'recording.checkHistory');
export const GIVE_UP_TOAST = toast('info', 'recording.inProgress', 'recording.checkHistoryLater');
export const CONNECTION_FAILED_TOAST = toast('error', 'connection.failed', 'connection.couldNotConnect');
export const SEND_FAILED_TOAST = toast('error', 'connection.sendFailed', 'connection.couldNotSend');
export const PROCESSING_FAILED_TOAST = toast('error', 'connection.processingFailed', 'connection.errorOccurred');

class HandOverFailure extends Error {
  constructor(readonly toast: DictationToast) {
    super(String(toast.title));
  }
}

async function capturedContextNow(): Promise<AppContext | null> {
  try {
    return (await invoke<AppContext>('get_captured_context')) ?? null;
  } catch {
    return null;
  }
}

// The recording that waits for its result, with the context captured for it.
interface Awaiting {
  entry: PendingAudioEntry;
  context: AppContext | null;
  givenUp: boolean;
}

export function createWebTranscriptionPath(deps: WebPathDeps): WebTranscriptionPath {
  let isStreaming = false;
  let isSocketReady = false;
  let capturedContext: AppContext | null = null;
  let lastResultKey: string | null = null;
  let awaiting: Awaiting | null = null;
  let timers: ReturnType<typeof setTimeout>[] = [];
  const { socket } = deps;

  const sendContext = (context: AppContext | null) => {
    if (context) socket.sendConfig({ app_context: JSON.stringify(context), enhance: true });
  };

  function clearProcessingTimers() {
    for (const timer of timers) clearTimeout(timer);
    timers = [];
  }

  function armTimers() {
    clearProcessingTimers();
    timers = [
      setTimeout(() => sendDictationToast(deps, PROCESSING_TOAST), PROCESSING_TOAST_MS),
      setTimeout(() => sendDictationToast(deps, SLOW_TOAST), SLOW_TOAST_MS),
      setTimeout(() => {
        // The result may still come; it is handled completely until the next hand-over.
        if (awaiting) awaiting.givenUp = true;
        deps.setIsProcessing(false);
        sendState(deps, 'hidden');
        sendDictationToast(deps, GIVE_UP_TOAST);
      }, GIVE_UP_MS),
    ];
  }

  function storeAsFailed(entry: PendingAudioEntry) {
    if (!deps.getUserId()) return;
    try {
      const saved = deps.saveFailedRecording(entry);
      if (saved instanceof Promise) saved.catch(() => {});
    } catch {
      // The saver logs its own failures.
    }
  }

  async function connected(): Promise<void> {
    if (!(await socket.connectAndWait())) throw new HandOverFailure(CONNECTION_FAILED_TOAST);
  }

  function sendRecording(entry: PendingAudioEntry) {
    if (!socket.sendAudioChunk(new Uint8Array(float32ToPcm16(entry.audioData)))) throw new HandOverFailure(SEND_FAILED_TOAST);
    socket.stop();
  }

  return {
    async startRecording() {
      isStreaming = true;
      isSocketReady = false;
      capturedContext = await capturedContextNow();
      void socket.connectAndWait().then(
        (ok) => {
          if (!ok || !isStreaming) return;
          isSocketReady = true;
          sendContext(capturedContext);
        },
        () => {},
      );
    },

    async endRecording(entry) {
      sendState(deps, 'processing');
      armTimers();
      // A recording given up earlier gets no result now: it goes to the history as a failed record,
      // and a fresh connection keeps its late result from passing for this one's.
      const earlier = awaiting;
      awaiting = null;
      let fresh = false;
      if (earlier) {
        storeAsFailed(earlier.entry);
        socket.disconnect();
        fresh = true;
      }
      try {
        if (!entry) throw new HandOverFailure(PROCESSING_FAILED_TOAST);
        if (isStreaming && isSocketReady && !fresh) {
          isStreaming = false;
          awaiting = { entry, context: capturedContext, givenUp: false };
        } else {
          const streamed = isStreaming;
          isStreaming = false;
          if (!streamed) capturedContext = await capturedContextNow();
          await connected();
          sendContext(capturedContext);
          awaiting = { entry, context: capturedContext, givenUp: false };
        }
        sendRecording(entry);
      } catch (error) {
        awaiting = null;
        isStreaming = false;
        const failure = error instanceof HandOverFailure ? error.toast : PROCESSING_FAILED_TOAST;
        deps.playErrorSound();
        clearProcessingTimers();
        sendState(deps, 'hidden');
        sendDictationToast(deps, failure);
        deps.setIsProcessing(false);
        if (entry) storeAsFailed(entry);
      }
    },

    clearProcessingTimers,

    reset() {
      isStreaming = false;
      isSocketReady = false;
    },

    async handleResults(transcriptions) {
      const last = transcriptions.at(-1);
      if (!last || !last.isFinal || last.text.trim() === '') return;
      const key = `${last.text}-${last.timestamp}`;
      if (key === lastResultKey) return;
      lastResultKey = key;
      clearProcessingTimers();

      const taken = awaiting;
      awaiting = null;
      const id = crypto.randomUUID();
      const userId = deps.getUserId();
      if (!userId) {
        // The session ended while the result was on its way: nobody to keep it for. The user hears and
        // reads why, as the native path tells it ("Not signed in").
        deps.setIsProcessing(false);
        deps.playErrorSound();
        sendState(deps, 'hidden');
        sendDictationToast(deps, historySaveFailedToast(NOT_SIGNED_IN));
        return;
      }
      const context = taken ? taken.context : capturedContext;
      const record: Transcription = {
        id,
        user_id: userId,
        raw_text: last.rawText || last.text,
        formatted_text: last.text,
        timestamp: new Date().toISOString(),
        duration_seconds: taken ? taken.entry.durationMs / 1000 : last.duration ? last.duration / 1000 : 0,
        ...(context ? { app_context: JSON.stringify(context) } : {}),
      };
      let unsaved = false;
      try {
        await saveTranscription(record);
      } catch (error) {
        // The user is told why the history lacks it, and still gets the text.
        console.error('[Web Transcription] Save failed:', error);
        sendDictationToast(deps, historySaveFailedToast(error instanceof Error ? error.message : String(error)));
        unsaved = true;
      }
      await finishStoredResult(deps, record, { dictation: true, upload: unsaved ? undefined : taken?.entry, unsaved });
    },
  };
}
