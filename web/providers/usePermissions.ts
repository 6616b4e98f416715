// The window's one permission state. The application gate and the permissions page both read it, so
// a re-check made by the page (after the user granted access there) swaps the gate's screen at once,
// without waiting for a focus change.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { invoke, onWindowFocus, type UnlistenFn } from '../lib/bridge';
import { detectPlatform } from '../lib/platform';

// The answer of `check_permissions`.
export interface PermissionStatus {
  accessibility_granted: boolean;
  microphone_granted: boolean;
}

export interface PermissionAnswer {
  accessibility: boolean;
  microphone: boolean;
}

// A failed check reads as nothing granted, so the pages offer Allow again.
export async function checkPermissions(): Promise<PermissionAnswer> {
  try {
    const status = await invoke<PermissionStatus>('check_permissions');
    return { accessibility: status?.accessibility_granted === true, microphone: status?.microphone_granted === true };
  } catch {
    return { accessibility: false, microphone: false };
  }
}

export interface PermissionsState {
  accessibilityGranted: boolean;
  microphoneGranted: boolean;
  isChecking: boolean;
  allGranted: boolean;
  recheckPermissions: () => Promise<void>;
}

interface Snapshot {
  accessibilityGranted: boolean;
  microphoneGranted: boolean;
  isChecking: boolean;
}

const initial: Snapshot = { accessibilityGranted: false, microphoneGranted: false, isChecking: true };
let snapshot: Snapshot = initial;
const listeners = new Set<() => void>();

function publish(next: Snapshot) {
  snapshot = next;
  for (const listener of [...listeners]) listener();
}

// Only macOS asks for the accessibility permission; elsewhere it always counts as granted.
function needsAccessibility(): boolean {
  return detectPlatform() === 'macos';
}

// Overlapping checks each apply their own answer when it arrives: the latest answer wins.
export async function runPermissionCheck(): Promise<void> {
  const answer = await checkPermissions();
  publish({
    accessibilityGranted: needsAccessibility() ? answer.accessibility : true,
    microphoneGranted: answer.microphone,
    isChecking: false,
  });
}

// For tests: back to the state of a freshly loaded window.
export function resetPermissionState() {
  publish(initial);
}

function subscribeState(listener: () => void) {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export function usePermissions(): PermissionsState {
  const state = useSyncExternalStore(subscribeState, () => snapshot);

  // A check when this user is first shown, and at every focus gain while it lives.
  useEffect(() => {
    let disposed = false;
    let unlisten: UnlistenFn | undefined;
    void runPermissionCheck();
    onWindowFocus(() => void runPermissionCheck())
      .then((remove) => {
        if (disposed) remove();
        else unlisten = remove;
      })
      .catch((error: unknown) => console.warn('[Permissions] Failed to listen for window focus:', error));
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);

  const recheckPermissions = useCallback(() => runPermissionCheck(), []);
  const accessibilityOk = !needsAccessibility() || state.accessibilityGranted;
  return {
    ...state,
    allGranted: accessibilityOk && state.microphoneGranted,
    recheckPermissions,
  };
}
