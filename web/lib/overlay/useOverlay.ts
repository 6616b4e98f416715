// Drives the overlay window from a page of the main window: the recording state, the microphone
// level, toasts, the sign-in state and the microphone notice go out as events to every window; the
// overlay window is shown for an active state or a toast and hidden shortly after an ending state,
// or after the last toast. A stop request from the overlay's buttons goes back to the page.
import { useEffect, useMemo, useRef } from 'react';
import { emit, invoke, subscribe } from '../bridge';
import type { OverlayState, OverlayToastPayload, OverlayToastType, RecordingMode } from '../overlayContract';

// The shortest time between two level events of one user of the hook.
export const LEVEL_INTERVAL_MS = 50;
export const DEFAULT_TOAST_DURATION_MS = 5000;
// The wait before hiding after "hidden" or "done" when no toast is showing.
export const HIDE_DELAY_MS = 300;
// The extra wait after the end of the last toast.
export const TOAST_TAIL_MS = 500;

export type OverlayToastOptions = Partial<OverlayToastPayload>;

export interface UseOverlayOptions {
  onStopFromOverlay?: () => void;
}

const endsShowing = (state: OverlayState) => state === 'hidden' || state === 'done';
const ignore = () => undefined;

export function useOverlay({ onStopFromOverlay }: UseOverlayOptions = {}) {
  const lastLevelAt = useRef(0);
  const lastState = useRef<OverlayState>('hidden');
  const toastEnd = useRef(0);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const onStop = useRef(onStopFromOverlay);
  useEffect(() => {
    onStop.current = onStopFromOverlay;
  });

  useEffect(() => {
    const remove = subscribe('overlay:stop-recording', () => onStop.current?.());
    return () => {
      remove();
      clearTimeout(hideTimer.current);
    };
  }, []);

  return useMemo(() => {
    const showOverlay = async () => {
      clearTimeout(hideTimer.current);
      await invoke('show_overlay').catch(ignore);
    };
    const hideOverlay = async () => {
      await invoke('hide_overlay').catch(ignore);
    };
    // Waits out the last toast; a state sent meanwhile that is neither "hidden" nor "done" keeps the
    // window up.
    const scheduleHide = () => {
      clearTimeout(hideTimer.current);
      const remaining = Math.max(0, toastEnd.current - Date.now());
      hideTimer.current = setTimeout(
        () => {
          if (endsShowing(lastState.current)) void hideOverlay();
        },
        remaining > 0 ? remaining + TOAST_TAIL_MS : HIDE_DELAY_MS,
      );
    };
    return {
      showOverlay,
      hideOverlay,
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
      // The options' fields are laid over type, message and description.
      async sendToast(type: OverlayToastType, message: string, description?: string, options: OverlayToastOptions = {}) {
        toastEnd.current = Date.now() + (options.duration ?? DEFAULT_TOAST_DURATION_MS);
        await showOverlay();
        try {
          await emit('overlay:toast', { type, message, description, ...options });
        } catch (failure) {
          console.warn('[useOverlay] sendToast emit failed:', failure);
        }
        if (endsShowing(lastState.current)) scheduleHide();
      },
      async sendAuthStatus(isAuthenticated: boolean) {
        await emit('overlay:auth-status', { isAuthenticated });
      },
      async sendMicNotification(deviceName: string) {
        await emit('overlay:mic-notification', { deviceName });
      },
    };
  }, []);
}
