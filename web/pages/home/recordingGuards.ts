// The checks a finished recording passes before the home page keeps its audio for the outcome that
// follows (a result, a failure, or no speech).
import type { RecordingResult } from '../../lib/desktopContract';
import { NO_AUDIO_TOAST, TOO_SHORT_TOAST, type DictationToast } from './dictationToasts';

// A second `native-recording-complete` within this time of an accepted one is the same recording
// reported twice.
export const DUPLICATE_WINDOW_MS = 1000;
// Shorter recordings are refused with the too-short toast.
export const MIN_RECORDING_MS = 200;
// The native side drops shorter recordings itself without any outcome event, so on the native path
// their audio is never queued: no outcome would ever take it off the queue again.
export const NATIVE_MIN_RECORDING_MS = 500;

export interface CompletionGuardState {
  isProcessing: boolean;
  // Milliseconds since the Unix epoch of the last accepted recording (0 before the first).
  lastCompleteAt: number;
}

export function isDuplicateCompletion(state: CompletionGuardState, now: number): boolean {
  return state.isProcessing || now - state.lastCompleteAt < DUPLICATE_WINDOW_MS;
}

// The toast that refuses the recording, or null when its audio is kept.
export function refusedRecordingToast(
  result: { audioData?: RecordingResult['audioData'] | null; durationMs: number },
): DictationToast | null {
  if (!result.audioData?.length) return NO_AUDIO_TOAST;
  if (result.durationMs < MIN_RECORDING_MS) return TOO_SHORT_TOAST;
  return null;
}

// Whether an accepted recording's audio joins the queue, once it is known which side transcribes it.
export function queuesPendingAudio(durationMs: number, nativeTranscription: boolean): boolean {
  return !nativeTranscription || durationMs >= NATIVE_MIN_RECORDING_MS;
}
