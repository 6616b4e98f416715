// The dictation hotkey's recording state as a pure step: what a hotkey event or an operation does to
// the two halves (key held, toggle recording on), and which command and safety-timer work it asks for.
import type { RecordingMode } from '../overlayContract';

export interface HotkeyKeyState {
  isKeyHeld: boolean;
  isToggleRecording: boolean;
}

export type HotkeyInput =
  | 'hotkey-down'
  | 'hotkey-up'
  | 'hotkey-double-tap'
  | 'escape'
  | 'safety-timeout'
  | 'force-stop'
  | 'stop-toggle'
  | 'unregistered'
  | 'external-on'
  | 'external-off';

export interface HotkeyStep {
  next: HotkeyKeyState;
  // Whether the native side's toggle state is to be reset (`hotkey_reset_toggle`).
  resetToggle: boolean;
  safetyTimer?: 'arm' | 'cancel';
}

export const IDLE: HotkeyKeyState = { isKeyHeld: false, isToggleRecording: false };

export function hotkeyStep(state: HotkeyKeyState, input: HotkeyInput): HotkeyStep {
  const step = (next: Partial<HotkeyKeyState>, extra: Partial<HotkeyStep> = {}): HotkeyStep => ({
    next: { ...state, ...next },
    resetToggle: false,
    ...extra,
  });
  switch (input) {
    case 'hotkey-down':
      return step({ isKeyHeld: true }, { safetyTimer: 'arm' });
    case 'hotkey-up':
      return step({ isKeyHeld: false }, { safetyTimer: 'cancel' });
    case 'safety-timeout':
      return step({ isKeyHeld: false });
    case 'hotkey-double-tap':
      return step({ isToggleRecording: !state.isToggleRecording });
    // Escape acts only on a toggle recording.
    case 'escape':
      return state.isToggleRecording ? step({ isToggleRecording: false }, { resetToggle: true }) : step({});
    case 'stop-toggle':
      return step({ isToggleRecording: false }, { resetToggle: true });
    case 'force-stop':
      return step(IDLE, { resetToggle: true });
    case 'unregistered':
      return step(IDLE);
    case 'external-on':
      return step({ isToggleRecording: true });
    case 'external-off':
      return step({ isToggleRecording: false });
  }
}

export function recordingActivity({ isKeyHeld, isToggleRecording }: HotkeyKeyState): {
  isRecordingActive: boolean;
  recordingMode: RecordingMode | null;
} {
  return {
    isRecordingActive: isKeyHeld || isToggleRecording,
    recordingMode: isToggleRecording ? 'toggle' : isKeyHeld ? 'hold' : null,
  };
}
