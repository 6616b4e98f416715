// Ties a page to the global dictation hotkey: loads the configured hotkey, registers it when asked
// to and nothing holds it yet (or starts the Fn-key capture), and follows its presses as a small
// recording state (key held, toggle recording on), reporting the start and the end of activity
// through the callbacks. It records nothing and sends nothing to the overlay itself.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getDefaultHotkeyConfig, loadHotkeyConfig, saveHotkeyConfig, type HotkeyConfig } from '../appSettings';
import { invoke, listen, type UnlistenFn } from '../bridge';
import type { HotkeyEvent, RecordingMode } from '../desktopContract';
import { hotkeyStep, IDLE, recordingActivity, type HotkeyInput, type HotkeyKeyState } from './hotkeyMachine';

export interface UseHotkeyOptions {
  onRecordingStart?: (mode: RecordingMode) => void;
  onRecordingStop?: () => void;
  onHotkeyEvent?: (event: HotkeyEvent) => void;
  onError?: (message: string) => void;
  autoRegister?: boolean;
}

// A lost key release ends the held state after this long.
export const SAFETY_RELEASE_MS = 60_000;

const HOTKEY_EVENTS = ['hotkey-down', 'hotkey-up', 'hotkey-double-tap'] as const;

export const isFnKey = (config: HotkeyConfig) => config.hotkey.toLowerCase() === 'fn';

const ignore = () => undefined;

// The native default's accelerator in the settings module's default configuration; that default
// alone when the native side cannot answer. The command answers a whole configuration record; a bare
// accelerator text is taken as well.
export async function getDefaultConfig(): Promise<HotkeyConfig> {
  const fallback = getDefaultHotkeyConfig();
  try {
    const answer = await invoke<unknown>('hotkey_get_default');
    const accelerator =
      typeof answer === 'string' ? answer : (answer as { hotkey?: unknown } | null | undefined)?.hotkey;
    return typeof accelerator === 'string' && accelerator !== '' ? { ...fallback, hotkey: accelerator } : fallback;
  } catch {
    return fallback;
  }
}

export function useHotkey({ autoRegister = true, ...handlers }: UseHotkeyOptions = {}) {
  // The callbacks are read when they are needed, so new ones never cause a new registration.
  const callbacks = useRef(handlers);
  useEffect(() => {
    callbacks.current = handlers;
  });
  const [config, setConfig] = useState<HotkeyConfig | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [isRegistered, setIsRegistered] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [keys, setKeys] = useState<HotkeyKeyState>(IDLE);
  // The latest key state, for steps taken between two renders.
  const keysNow = useRef<HotkeyKeyState>(IDLE);
  const safety = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);

  const apply = useCallback((input: HotkeyInput): Promise<void> => {
    const step = hotkeyStep(keysNow.current, input);
    keysNow.current = step.next;
    setKeys(step.next);
    if (step.safetyTimer) clearTimeout(safety.current);
    if (step.safetyTimer === 'arm') {
      safety.current = setTimeout(() => {
        console.warn('[useHotkey] Safety timeout: forcing key release after 60s (key-up event lost)');
        void apply('safety-timeout');
      }, SAFETY_RELEASE_MS);
    }
    return step.resetToggle ? invoke('hotkey_reset_toggle').then(ignore, ignore) : Promise.resolve();
  }, []);

  const load = useCallback(async () => {
    setIsLoading(true);
    const loaded = await loadHotkeyConfig();
    if (!alive.current) return;
    setConfig(loaded);
    setError(null);
    setIsLoading(false);
  }, []);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
      clearTimeout(safety.current);
    };
  }, [load]);

  // Registration check.
  useEffect(() => {
    if (!config) return;
    invoke<boolean>(isFnKey(config) ? 'fn_key_is_active' : 'hotkey_is_registered')
      .then((answer) => alive.current && setIsRegistered(answer === true))
      .catch(ignore);
  }, [config]);

  // Listeners, registered one after the other; one whose registration completes after the unit went
  // away is removed at once.
  useEffect(() => {
    let disposed = false;
    const removers: UnlistenFn[] = [];
    const received = (name: (typeof HOTKEY_EVENTS)[number], event: HotkeyEvent) => {
      if (disposed) return;
      if (name === 'hotkey-double-tap') {
        console.log('[RECORDING-DEBUG] useHotkey: Received hotkey-double-tap event');
      } else {
        console.log(
          `[RECORDING-DEBUG] useHotkey: Received ${name} event (timestamp=${event?.timestamp}, hotkey=${event?.hotkey})`,
        );
      }
      void apply(name);
      callbacks.current.onHotkeyEvent?.(event);
    };
    void (async () => {
      try {
        for (const name of HOTKEY_EVENTS) {
          const remove = await listen<HotkeyEvent>(name, (event) => received(name, event));
          if (disposed) return remove();
          removers.push(remove);
        }
      } catch (failure) {
        console.error('[useHotkey] Failed to setup listeners:', failure);
      }
    })();
    return () => {
      disposed = true;
      for (const remove of removers) remove();
    };
  }, [apply]);

  // Escape ends a toggle recording while the main window has the keyboard focus.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && keysNow.current.isToggleRecording) void apply('escape');
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [apply]);

  // Puts the failure's text into `error` and hands it to onError; answers the failure itself for the
  // caller. The native commands fail with plain text, so the fixed text is what a user sees.
  const reported = useCallback((failure: unknown, fixed: string) => {
    const text = failure instanceof Error ? failure.message : fixed;
    if (alive.current) setError(text);
    callbacks.current.onError?.(text);
    return failure;
  }, []);

  // Registers, then stores the registered hotkey in the app settings; a failed store counts as a
  // failed registration although the native side holds the hotkey.
  const registerWith = useCallback(
    async (command: 'hotkey_register' | 'hotkey_update_config', fixed: string, next: HotkeyConfig) => {
      setError(null);
      try {
        await invoke(command, { config: next });
        if (alive.current) {
          setConfig(next);
          setIsRegistered(true);
        }
        await saveHotkeyConfig(next);
      } catch (failure) {
        throw reported(failure, fixed);
      }
    },
    [reported],
  );

  const register = useCallback(
    (next: HotkeyConfig) => registerWith('hotkey_register', 'Failed to register hotkey', next),
    [registerWith],
  );
  const updateConfig = useCallback(
    (next: HotkeyConfig) => registerWith('hotkey_update_config', 'Failed to update hotkey config', next),
    [registerWith],
  );

  // The Fn-key capture, when it runs, keeps running.
  const unregister = useCallback(async () => {
    setError(null);
    try {
      await invoke('hotkey_unregister');
    } catch (failure) {
      throw reported(failure, 'Failed to unregister hotkey');
    }
    if (!alive.current) return;
    setIsRegistered(false);
    await apply('unregistered');
  }, [apply]);

  // The local state changes first, whatever the native side answers.
  const stopToggleRecording = useCallback(() => apply('stop-toggle'), [apply]);
  const forceStopRecording = useCallback(() => apply('force-stop'), [apply]);
  const setExternalToggle = useCallback((on: boolean) => void apply(on ? 'external-on' : 'external-off'), [apply]);

  // A failed registration is not retried until one of the inputs changes.
  useEffect(() => {
    if (!autoRegister || !config || isRegistered || isLoading) return;
    if (isFnKey(config)) {
      invoke('fn_key_start')
        .then(() => alive.current && setIsRegistered(true))
        .catch(() =>
          invoke<boolean>('fn_key_is_active')
            .then((answer) => alive.current && setIsRegistered(answer === true))
            .catch(ignore),
        );
    } else {
      // The failure is already in `error` and went to onError.
      register(config).catch(ignore);
    }
  }, [autoRegister, config, isRegistered, isLoading, register]);

  const { isRecordingActive, recordingMode } = recordingActivity(keys);
  const { isKeyHeld, isToggleRecording } = keys;
  const wasActive = useRef(false);
  useEffect(() => {
    if (isRecordingActive && !wasActive.current) {
      console.log(
        `[RECORDING-DEBUG] useHotkey: Recording state transition: STARTED (mode=${recordingMode}, isKeyHeld=${isKeyHeld}, isToggleRecording=${isToggleRecording})`,
      );
      callbacks.current.onRecordingStart?.(recordingMode ?? 'hold');
    } else if (!isRecordingActive && wasActive.current) {
      console.log(
        `[RECORDING-DEBUG] useHotkey: Recording state transition: STOPPED (isKeyHeld=${isKeyHeld}, isToggleRecording=${isToggleRecording})`,
      );
      callbacks.current.onRecordingStop?.();
    }
    wasActive.current = isRecordingActive;
  }, [isRecordingActive, recordingMode, isKeyHeld, isToggleRecording]);

  return {
    isRegistered,
    isKeyHeld,
    isToggleRecording,
    config,
    isLoading,
    error,
    isRecordingActive,
    recordingMode,
    register,
    updateConfig,
    unregister,
    stopToggleRecording,
    forceStopRecording,
    setExternalToggle,
    reloadConfig: load,
    getDefaultConfig,
  };
}
