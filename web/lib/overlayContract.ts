// The overlay's event contract: what the main window's pages, the native side and the overlay page
// send each other about the overlay window. Every sender and the test fakes take these types.

export type OverlayState = 'hidden' | 'recording' | 'processing' | 'done';
export type RecordingMode = 'hold' | 'toggle';

// A toast button: its label and the event a click sends, without payload.
export interface ToastAction {
  label: string;
  event: string;
}

export type OverlayToastType = 'success' | 'error' | 'info' | 'warning';

export interface OverlayToastPayload {
  // One of OverlayToastType; the overlay draws any other type as "info".
  type: OverlayToastType | (string & {});
  message?: string;
  // A key of the "common" namespace; wins over message.
  messageKey?: string;
  description?: string;
  descriptionKey?: string;
  // Milliseconds the toast stays; 5000 when absent.
  duration?: number;
  action?: ToastAction;
  actionKey?: string;
  cancel?: ToastAction;
  cancelKey?: string;
  // A feedback sound name the overlay plays when the toast arrives.
  sound?: string;
}

export interface OverlayRecordingStatePayload {
  state: OverlayState;
  mode: RecordingMode;
}

export interface LearnedWord {
  original: string;
  corrected: string;
}

// The only events a toast button may send; the program refuses any other event from the overlay.
export const TOAST_BUTTON_EVENTS = ['open-troubleshoot-article', 'dismiss-toast'] as const;
export type ToastButtonEvent = (typeof TOAST_BUTTON_EVENTS)[number];

export const isToastButtonEvent = (event: string): event is ToastButtonEvent =>
  (TOAST_BUTTON_EVENTS as readonly string[]).includes(event);
