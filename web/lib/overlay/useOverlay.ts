// Drives the overlay window from a page of the main window: the recording state, the microphone
// level and the sign-in state go out as events to every window; the overlay window is shown for an
// active state and hidden shortly after an ending one.
import { useEffect, useMemo, useRef } from 'react';
import { emit, invoke } from '../bridge';
import type { OverlayState, RecordingMode } from '../desktopContract';

// The shortest time between two level events of one user of the hook.
const LEVEL_INTERVAL_MS = 50;
// The wait before hiding after "hidden" or "done".
const HIDE_DELAY_MS = 300;

const endsShowing = (state: OverlayState) => state === 'hidden' || state === 'done';

export function useOverlay() {
  const lastLevelAt = useRef(0);
  const lastState = useRef<OverlayState>('hidden');
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(hideTimer.current), []);

  return useMemo(() => {
    const showOverlay = async () => {
      clearTimeout(hideTimer.current);
      await invoke('show_overlay').catch(() => undefined);
    };
    // A state sent meanwhile that is neither "hidden" nor "done" keeps the window up.
    const scheduleHide = () => {
      clearTimeout(hideTimer.current);
      hideTimer.current = setTimeout(() => {
        if (endsShowing(lastState.current)) void invoke('hide_overlay').catch(() => undefined);
      }, HIDE_DELAY_MS);
    };
    return {
      async sendRecordingState(state: OverlayState, mode: RecordingMode) {
        lastState.current = state;
        await emit('overlay:recording-state', { state, mode });
        if (endsShowing(state)) scheduleHide();
        else await showOverlay();
      },
      async sendAudioLevel(level: number) {
        const now = Date.now();
        if (now - lastLevelAt.current < LEVEL_INTERVAL_MS) return;
        lastLevelAt.current = now;
        await emit('overlay:audio-level', { level });
      },
      async sendAuthStatus(isAuthenticated: boolean) {
        await emit('overlay:auth-status', { isAuthenticated });
      },
    };
  }, []);
}
