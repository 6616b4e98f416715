// The home page's hand-over to the web transcription path: what the dictation controller calls when
// the native side leaves a recording's transcription to the web interface. The controller builds the
// path with `createWebTranscriptionPath` unless a test gives it another one.
import type { AppContext } from '../../lib/desktopContract';
import type { TranscriptionEntry } from '../../lib/ws/useTranscriptionSocket';
import type { PendingAudioEntry } from './webPathResult';
import type { WebPathDeps } from './webTranscriptionPath';

export type { PendingAudioEntry } from './webPathResult';
export type { WebPathDeps } from './webTranscriptionPath';

export interface WebTranscriptionPath {
  // A recording started while the native side reads as not transcribing.
  startRecording(): Promise<void>;
  // The recording ended and the web interface transcribes it. The entry has already left the
  // controller's queue; undefined when the recording was not queued.
  endRecording(entry: PendingAudioEntry | undefined): Promise<void>;
  clearProcessingTimers(): void;
  // No live chunks belong to the socket any more and none are waiting for it.
  reset(): void;
  // Runs on every change of the page socket's list of final results.
  handleResults?(transcriptions: TranscriptionEntry[]): Promise<void>;
  // The context captured at the recording start, for the service's copy of a native result.
  capturedContext?(): AppContext | null;
}

export type CreateWebTranscriptionPath = (deps: WebPathDeps) => WebTranscriptionPath;
