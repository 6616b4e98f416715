// Ties a page to the global dictation hotkey: loads the configured hotkey, registers it when asked
// to and nothing holds it yet, and follows its presses as a small recording state (key held, toggle
// recording on), reporting the start and the end of activity through the callbacks.
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadHotkeyConfig, saveHotkeyConfig, type HotkeyConfig } from '../appSettings';
import { invoke, subscribe } from '../bridge';
import type { HotkeyEvent, RecordingMode } from '../desktopContract';

export interface UseHotkeyOptions {
  onRecordingStart?: (mode: RecordingMode) => void;
  onRecordingStop?: () => void;
  autoRegister?: boolean;
}

// A lost key release ends the held state after this long.
const SAFETY_RELEASE_MS = 60_000;

const isFnKey = (config: HotkeyConfig) => config.hotkey.toLowerCase() === 'fn';

export function useHotkey({ autoRegister = true, onRecordingStart, onRecordingStop }: UseHotkeyOptions = {}) {
  // The callbacks are read when they are needed, so new ones never cause a new registration.
  const callbacks = useRef({ onRecordingStart, onRecordingStop });
  useEffect(() => {
    callbacks.current = { onRecordingStart, onRecordingStop };
  });
  const [config, setConfig] = useState<HotkeyConfig | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [isRegistered, setIsRegistered] = useState(false);
  const [isKeyHeld, setIsKeyHeld] = useState(false);
  const [isToggleRecording, setIsToggleRecording] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    void loadHotkeyConfig().then((loaded) => {
      if (!alive.current) return;
      setConfig(loaded);
      setIsLoading(false);
    });
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!config) return;
    let current = true;
    invoke<boolean>(isFnKey(config) ? 'fn_key_is_active' : 'hotkey_is_registered')
      .then((answer) => current && setIsRegistered(answer === true))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [config]);

  useEffect(() => {
    let safety: ReturnType<typeof setTimeout> | undefined;
    const log = (event: HotkeyEvent) =>
      console.log(
        `[RECORDING-DEBUG] useHotkey: Received ${event.eventType} event (timestamp=${event.timestamp}, hotkey=${event.hotkey})`,
      );
    const removers = [
      subscribe<HotkeyEvent>('hotkey-down', (event) => {
        log(event);
        setIsKeyHeld(true);
        clearTimeout(safety);
        safety = setTimeout(() => {
          console.warn('[useHotkey] Safety timeout: forcing key release after 60s (key-up event lost)');
          setIsKeyHeld(false);
        }, SAFETY_RELEASE_MS);
      }),
      subscribe<HotkeyEvent>('hotkey-up', (event) => {
        log(event);
        clearTimeout(safety);
        setIsKeyHeld(false);
      }),
      subscribe<HotkeyEvent>('hotkey-double-tap', () => {
        console.log('[RECORDING-DEBUG] useHotkey: Received hotkey-double-tap event');
        setIsToggleRecording((on) => !on);
      }),
    ];
    return () => {
      clearTimeout(safety);
      for (const remove of removers) remove();
    };
  }, []);

  // Registers, then stores the registered hotkey in the app settings.
  const register = useCallback(async (next: HotkeyConfig) => {
    await invoke('hotkey_register', { config: next }).catch((failure: unknown) => {
      throw failure instanceof Error ? failure : new Error('Failed to register hotkey');
    });
    if (!alive.current) return;
    setConfig(next);
    setIsRegistered(true);
    await saveHotkeyConfig(next);
  }, []);

  // A failed registration is not retried until one of the inputs changes; it stays registered when
  // the page goes away.
  useEffect(() => {
    if (!autoRegister || !config || isRegistered || isLoading) return;
    let current = true;
    if (isFnKey(config)) {
      invoke('fn_key_start')
        .then(() => current && setIsRegistered(true))
        .catch(() =>
          invoke<boolean>('fn_key_is_active')
            .then((answer) => current && setIsRegistered(answer === true))
            .catch(() => undefined),
        );
    } else {
      register(config).catch((failure: unknown) => console.error('[useHotkey] Registration failed:', failure));
    }
    return () => {
      current = false;
    };
  }, [autoRegister, config, isRegistered, isLoading, register]);

  const isRecordingActive = isKeyHeld || isToggleRecording;
  const recordingMode: RecordingMode | null = isToggleRecording ? 'toggle' : isKeyHeld ? 'hold' : null;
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

  return { isRecordingActive };
}
