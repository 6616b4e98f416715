// What the overlay page asks of the native side and tells the main window. It calls no other command.
import { emit, invoke } from './bridge';
import type { ToastButtonEvent } from './overlayContract';

// Shows the overlay window without taking the keyboard focus; a failure is ignored.
export const showOverlayWindow = () => invoke('show_overlay').then(() => undefined, () => undefined);
export const hideOverlayWindow = () => invoke('hide_overlay').then(() => undefined, () => undefined);

// The native side's sign-in state; none when it cannot be read.
export const readSignedIn = () =>
  invoke<boolean>('auth_is_authenticated').then(
    (value) => Boolean(value),
    () => undefined,
  );

export const sendOverlayReady = () => emit('overlay:ready', { timestamp: Date.now() }).catch(() => undefined);
export const sendStopRecording = () => emit('overlay:stop-recording').catch(() => undefined);
export const sendToastButtonEvent = (event: ToastButtonEvent) => emit(event).catch(() => undefined);
