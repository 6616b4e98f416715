// The home page's part in every dictation while the page is shown: the recording state and toasts it
// sends to the overlay, an in-memory copy of each accepted recording until its outcome arrives, the
// follow-up of a result and the failed record of a web-path failure. The native side records,
// transcribes, inserts and keeps a failed dictation by itself, and `DictationFailureNotice` tells the
// user of it on any page; everything here stops when the page goes away.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { loadSettings } from '../../lib/appSettings';
import { pcm16ToFloat32 } from '../../lib/audio/pcm';
import { playErrorSound } from '../../lib/audio/feedback';
import { useAudioCapture } from '../../lib/audio/useAudioCapture';
import { invoke, subscribe } from '../../lib/bridge';
import type { NativeEvents, OverlayState, RecordingMode } from '../../lib/desktopContract';
import { useHotkey } from '../../lib/hotkey/useHotkey';
import { useOverlay } from '../../lib/overlay/useOverlay';
import { useTranscriptionSocket } from '../../lib/ws/useTranscriptionSocket';
import { useAuth, useTokenRefreshNeeded } from '../../providers/AuthProvider';
import {
  historySaveFailedToast,
  NO_SPEECH_TOAST,
  retryToast,
  toastTexts,
  type DictationToast,
} from './dictationToasts';
import type { TranscriptionCompletePayload } from './followUpRecords';
import { microphoneInUse } from './microphoneInUse';
import { isDuplicateCompletion, queuesPendingAudio, refusedRecordingToast } from './recordingGuards';
import { saveFailedRecording as storeFailedRecording } from './failedRecordings';
import type { HomeResultDeps } from './webPathResult';
import { createWebTranscriptionPath } from './webTranscriptionPath';
import type { CreateWebTranscriptionPath, PendingAudioEntry, WebTranscriptionPath } from './webTranscriptionPathSeam';

// The overlay goes from "done" to "hidden" this long after a web-path result.
export const DONE_TO_HIDDEN_MS = 200;
const FALLBACK_MICROPHONE_NAME = 'Microphone';

export type SaveFailedRecording = (entry: PendingAudioEntry) => unknown;

// What the page lends the result handling of its own transcriptions; read at each use.
export type PageResultDeps = Pick<HomeResultDeps, 'getRetention' | 'isSyncEnabled' | 'syncStats' | 'saveToClipboardHistory'>;

export interface DictationControllerOptions {
  // The page's follow-up of a native result; the web path's captured context comes along.
  followUp(payload: TranscriptionCompletePayload, capturedContext: ReturnType<NonNullable<WebTranscriptionPath['capturedContext']>> | null): void;
  raiseRefreshCounter(): void;
  raiseStatsRefreshKey(): void;
  page: PageResultDeps;
  createWebPath?: CreateWebTranscriptionPath;
  saveFailedRecording?: SaveFailedRecording;
}

// Once per load of the main window's web interface, across openings of the page.
let micNoticeShown = false;
export const resetMicNoticeForTests = () => {
  micNoticeShown = false;
};

const ignore = () => undefined;

async function nativeTranscriptionEnabled(): Promise<boolean> {
  return (await invoke<boolean>('transcription_is_native_enabled')) === true;
}
// After a recording has ended, a flag that cannot be read counts as off.
const nativeTranscriptionEnabledOrOff = () => nativeTranscriptionEnabled().catch(() => false);

export function useAuthReady() {
  const { status, isEmailVerified, accessToken } = useAuth();
  return status === 'authenticated' && isEmailVerified && !!accessToken;
}

export function useDictationController(options: DictationControllerOptions) {
  const { t } = useTranslation(['home', 'common']);
  const auth = useAuth();
  const ready = useAuthReady();
  const latest = useRef({ options, auth, t });
  latest.current = { options, auth, t };

  const shown = useRef(true);
  const currentMode = useRef<RecordingMode>('hold');
  const isProcessing = useRef(false);
  const lastCompleteAt = useRef(0);
  const pendingAudio = useRef<PendingAudioEntry[]>([]);
  // Set once the socket unit below exists; the web path calls it only later.
  const socketRef = useRef<ReturnType<typeof useTranscriptionSocket>>(null!);

  // The units are reached through refs from handlers set up once.
  const overlayRef = useRef<ReturnType<typeof useOverlay> | null>(null);
  const hotkeyRef = useRef<ReturnType<typeof useHotkey> | null>(null);

  const sendState = useCallback((state: OverlayState, mode: RecordingMode = currentMode.current) => {
    void overlayRef.current?.sendRecordingState(state, mode).catch(ignore);
  }, []);
  const sendToast = useCallback((toast: DictationToast) => {
    const { type, title, description } = toastTexts(latest.current.t, toast);
    void overlayRef.current?.sendToast(type, title, description).catch(ignore);
  }, []);

  // The signed-in user's failed recording becomes a history record with its audio.
  const saveFailed = useCallback<SaveFailedRecording>((entry) => {
    const { options: current, auth: session } = latest.current;
    if (current.saveFailedRecording) return current.saveFailedRecording(entry);
    if (!session.user) return null;
    return storeFailedRecording(entry, {
      userId: session.user.id,
      retention: current.page.getRetention(),
      raiseRefresh: () => latest.current.options.raiseRefreshCounter(),
      onSaveFailed: (cause) => sendToast(historySaveFailedToast(cause)),
    });
  }, [sendToast]);

  // The units the handling of the page's own transcriptions drives: the web path's and the retry's.
  const [resultDeps] = useState<HomeResultDeps>(() => ({
    t: ((...args: Parameters<TFunction>) => latest.current.t(...args)) as TFunction,
    overlay: {
      sendRecordingState: (state, mode) => overlayRef.current?.sendRecordingState(state, mode),
      sendToast: (type, message, description) => overlayRef.current?.sendToast(type, message, description),
    },
    getUserId: () => latest.current.auth.user?.id ?? null,
    getRetention: () => latest.current.options.page.getRetention(),
    getMode: () => currentMode.current,
    isSyncEnabled: () => latest.current.options.page.isSyncEnabled(),
    playErrorSound,
    setIsProcessing: (on) => {
      isProcessing.current = on;
    },
    raiseRefresh: () => latest.current.options.raiseRefreshCounter(),
    raiseStatsRefresh: () => latest.current.options.raiseStatsRefreshKey(),
    syncStats: () => latest.current.options.page.syncStats(),
    saveToClipboardHistory: (record) => latest.current.options.page.saveToClipboardHistory(record),
  }));

  const [webPath] = useState<WebTranscriptionPath>(() =>
    (options.createWebPath ?? createWebTranscriptionPath)({
      ...resultDeps,
      // The socket unit's functions change with its state; the latest ones are called.
      socket: {
        connectAndWait: () => socketRef.current.connectAndWait(),
        sendConfig: (config) => socketRef.current.sendConfig(config),
        sendAudioChunk: (bytes) => socketRef.current.sendAudioChunk(bytes),
        stop: () => socketRef.current.stop(),
        disconnect: () => socketRef.current.disconnect(),
      },
      saveFailedRecording: saveFailed,
    }),
  );

  const overlay = useOverlay({
    onStopFromOverlay: () => {
      if (!shown.current) return;
      void hotkeyRef.current?.stopToggleRecording();
      invoke('fn_key_stop_recording').catch(ignore);
    },
  });
  overlayRef.current = overlay;

  const socket = useTranscriptionSocket({ token: auth.accessToken, autoConnect: false });
  socketRef.current = socket;
  const { transcriptions } = socket;
  useEffect(() => void webPath.handleResults?.(transcriptions), [webPath, transcriptions]);

  // The microphone the notice names: the list is loaded when the page opens.
  const audio = useAudioCapture();
  const { refreshDevices } = audio;
  const [chosenMicrophone, setChosenMicrophone] = useState<string | null>(null);
  useEffect(() => {
    void refreshDevices();
    void loadSettings().then((settings) => shown.current && setChosenMicrophone(settings.audio.selectedMicrophoneName));
  }, [refreshDevices]);
  const microphoneName = useRef(FALLBACK_MICROPHONE_NAME);
  microphoneName.current = microphoneInUse(audio.devices, chosenMicrophone)?.label ?? FALLBACK_MICROPHONE_NAME;

  const onRecordingStart = useCallback(
    async (mode: RecordingMode) => {
      const { waitForTokenReady, ensureValidToken } = latest.current.auth;
      await waitForTokenReady();
      const valid = await ensureValidToken();
      if (!shown.current) return;
      if (!valid) {
        void hotkeyRef.current?.forceStopRecording();
        return;
      }
      currentMode.current = mode;
      sendState('recording', mode);
      if (!micNoticeShown) {
        micNoticeShown = true;
        void overlayRef.current?.sendMicNotification(microphoneName.current).catch(ignore);
      }
      socketRef.current.clearTranscriptions();
      let native: boolean;
      try {
        native = await nativeTranscriptionEnabled();
      } catch {
        return;
      }
      if (!native && shown.current) await webPath.startRecording();
    },
    [sendState, webPath],
  );

  const hotkey = useHotkey({
    autoRegister: ready,
    onRecordingStart: (mode) => void onRecordingStart(mode),
    onRecordingStop: ignore,
    onError: () => playErrorSound(),
  });
  hotkeyRef.current = hotkey;

  useTokenRefreshNeeded();

  // The hotkey stays registered only while the user is ready; a registration outlives the page.
  const { isRegistered, unregister } = hotkey;
  useEffect(() => {
    if (!ready && isRegistered) unregister().catch(ignore);
  }, [ready, isRegistered, unregister]);

  useEffect(() => {
    shown.current = true;
    const stopProcessing = () => {
      isProcessing.current = false;
      webPath.reset();
    };

    const onRecordingComplete = async (result: NativeEvents['native-recording-complete']) => {
      const now = Date.now();
      if (isDuplicateCompletion({ isProcessing: isProcessing.current, lastCompleteAt: lastCompleteAt.current }, now)) {
        webPath.reset();
        return;
      }
      isProcessing.current = true;
      lastCompleteAt.current = now;
      const refused = refusedRecordingToast(result);
      if (refused) {
        playErrorSound();
        sendToast(refused);
        sendState('hidden');
        stopProcessing();
        return;
      }
      const entry: PendingAudioEntry = {
        audioData: pcm16ToFloat32(Uint8Array.from(result.audioData).buffer),
        durationMs: result.durationMs,
        sampleRate: result.sampleRate,
      };
      pendingAudio.current.push(entry);
      const native = await nativeTranscriptionEnabledOrOff();
      if (!shown.current) return;
      if (native && queuesPendingAudio(result.durationMs, true)) {
        stopProcessing();
        return;
      }
      // Off the queue: either the web path takes it, or the native side drops it without an outcome.
      pendingAudio.current = pendingAudio.current.filter((queued) => queued !== entry);
      if (native) {
        stopProcessing();
        return;
      }
      await webPath.endRecording(entry);
    };

    const onResult = async (payload: TranscriptionCompletePayload) => {
      webPath.clearProcessingTimers();
      const native = await nativeTranscriptionEnabledOrOff();
      if (!shown.current) return;
      hotkeyRef.current?.setExternalToggle(false);
      if (!native) sendState('done');
      const { options } = latest.current;
      options.followUp(payload, webPath.capturedContext?.() ?? null);
      options.raiseRefreshCounter();
      if (!native) setTimeout(() => sendState('hidden'), DONE_TO_HIDDEN_MS);
      pendingAudio.current.shift();
      isProcessing.current = false;
    };

    // The native side has kept the recording as a failed row, and the session's failure notice has told
    // the user (sound and toast), whichever page is shown; here only the page's own state ends.
    const onFailure = (payload: NativeEvents['native-transcription-error']) => {
      webPath.clearProcessingTimers();
      hotkeyRef.current?.setExternalToggle(false);
      isProcessing.current = false;
      pendingAudio.current.shift();
      if (payload?.transcriptionId) latest.current.options.raiseRefreshCounter();
    };

    // Outcomes come in recording order, so the oldest entry is this recording's.
    const onNoSpeech = () => {
      sendToast(NO_SPEECH_TOAST);
      hotkeyRef.current?.setExternalToggle(false);
      pendingAudio.current.shift();
    };

    const onLocked = () => {
      currentMode.current = 'toggle';
      hotkeyRef.current?.setExternalToggle(true);
      sendState('recording', 'toggle');
    };

    const whileShown =
      <T,>(handler: (payload: T) => unknown) =>
      (payload: T) => {
        if (shown.current) void handler(payload);
      };
    const removers = [
      subscribe('native-recording-complete', whileShown(onRecordingComplete)),
      subscribe('native-transcription-complete', whileShown(onResult)),
      subscribe('native-transcription-error', whileShown(onFailure)),
      subscribe('no-speech-detected', whileShown(onNoSpeech)),
      subscribe<NativeEvents['transcription-retry']>('transcription-retry', whileShown((event) => sendToast(retryToast(event)))),
      subscribe('fn-key-locked', whileShown(onLocked)),
      subscribe<NativeEvents['native-audio-level']>(
        'native-audio-level',
        whileShown((event) => overlayRef.current?.sendAudioLevel(event.level).catch(ignore)),
      ),
    ];
    return () => {
      shown.current = false;
      for (const remove of removers) remove();
      pendingAudio.current = [];
      webPath.clearProcessingTimers();
    };
  }, [sendState, sendToast, webPath, saveFailed]);

  return { ready, hotkey, overlay, socket, pendingAudio, webPath, resultDeps };
}
