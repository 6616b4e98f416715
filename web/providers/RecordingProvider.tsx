// An application-wide view of dictation from the native events alone, whichever page is shown:
// whether a recording or its processing is under way.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { subscribe } from '../lib/bridge';
import type { OverlayRecordingStatePayload, OverlayState } from '../lib/overlayContract';

export interface RecordingContextValue {
  recordingState: OverlayState;
  isRecordingActive: boolean;
}

// "done" turns "hidden" after this long.
export const DONE_HIDE_MS = 500;
// A processing that no ending event closes turns "hidden" after this long, well above the native
// path's three attempts.
export const PROCESSING_TIMEOUT_MS = 150_000;

const RecordingContext = createContext<RecordingContextValue | null>(null);

// For tests of the providers below it: a value given outright.
export const RecordingContextProvider = RecordingContext.Provider;

const isActive = (state: OverlayState) => state === 'recording' || state === 'processing';

export function RecordingProvider({ children }: { children: ReactNode }) {
  const [recordingState, setRecordingState] = useState<OverlayState>('hidden');
  const current = useRef<OverlayState>('hidden');
  const doneTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const set = (state: OverlayState) => {
      current.current = state;
      setRecordingState(state);
    };
    const cancelAndSet = (state: OverlayState) => () => {
      clearTimeout(doneTimer.current);
      set(state);
    };
    const removers = [
      subscribe('hotkey-down', cancelAndSet('recording')),
      subscribe('native-recording-complete', () => set('processing')),
      subscribe('native-transcription-complete', () => {
        clearTimeout(doneTimer.current);
        set('done');
        doneTimer.current = setTimeout(() => set('hidden'), DONE_HIDE_MS);
      }),
      subscribe('native-transcription-error', cancelAndSet('hidden')),
      // Endings that send none of the events above: no speech, and a recording the native side drops
      // or a release with nothing recorded, for which it sends the overlay "hidden".
      subscribe('no-speech-detected', cancelAndSet('hidden')),
      subscribe<OverlayRecordingStatePayload>('overlay:recording-state', (payload) => {
        if (payload?.state === 'hidden' && isActive(current.current)) cancelAndSet('hidden')();
      }),
    ];
    return () => {
      clearTimeout(doneTimer.current);
      for (const remove of removers) remove();
    };
  }, []);

  useEffect(() => {
    if (recordingState !== 'processing') return;
    const timer = setTimeout(() => {
      current.current = 'hidden';
      setRecordingState('hidden');
    }, PROCESSING_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [recordingState]);

  const value = useMemo(
    () => ({ recordingState, isRecordingActive: isActive(recordingState) }),
    [recordingState],
  );
  return <RecordingContext.Provider value={value}>{children}</RecordingContext.Provider>;
}

export function useRecording(): RecordingContextValue {
  const value = useContext(RecordingContext);
  if (!value) throw new Error('useRecording must be used within RecordingProvider');
  return value;
}
