// The home page's hand-over to the web transcription path: what the dictation controller calls when
// the native side leaves a recording's transcription to the web interface. Until that path is in
// place, `failingWebTranscriptionPath` stands in for it and ends every hand-over as a failed one.
import type { AppContext, OverlayState } from '../../lib/desktopContract';
import type { DictationToast } from './dictationToasts';

// The home page's in-memory copy of an accepted recording.
export interface PendingAudioEntry {
  // Float samples in [-1, 1], one per 16-bit PCM sample of the recording.
  audioData: Float32Array;
  durationMs: number;
  sampleRate: number;
}

export interface WebTranscriptionPath {
  // A recording started while the native side reads as not transcribing.
  startRecording(): Promise<void>;
  // The recording ended and the web interface transcribes it. The entry has already left the
  // controller's queue; undefined when the recording was not queued.
  endRecording(entry: PendingAudioEntry | undefined): Promise<void>;
  clearProcessingTimers(): void;
  // No live chunks belong to the socket any more and none are waiting for it.
  reset(): void;
  // The context captured at the recording start, for the service's copy of a native result.
  capturedContext?(): AppContext | null;
}

// What the controller lends the path: its overlay, its processing flag and its counters.
export interface WebPathContext {
  sendRecordingState(state: OverlayState): void;
  sendToast(toast: DictationToast): void;
  playErrorSound(): void;
  setProcessing(on: boolean): void;
  raiseRefreshCounter(): void;
  raiseStatsRefreshKey(): void;
}

export type CreateWebTranscriptionPath = (context: WebPathContext) => WebTranscriptionPath;

export const PROCESSING_FAILED_TOAST: DictationToast = {
  type: 'error',
  title: { key: 'connection.processingFailed' },
  description: { key: 'connection.errorOccurred' },
};

export const failingWebTranscriptionPath: CreateWebTranscriptionPath = (context) => ({
  async startRecording() {},
  async endRecording() {
    context.playErrorSound();
    context.sendRecordingState('hidden');
    context.sendToast(PROCESSING_FAILED_TOAST);
    context.setProcessing(false);
  },
  clearProcessingTimers() {},
  reset() {},
});
