// The overlay window's page: the recording pill with its level meter, the toasts and the two notices,
// all driven by events. It shows its window when it has something to draw and hides it 200 ms after
// everything is gone.
import { Square, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import i18n from '../../i18n';
import { followSoundEffectsSetting, playSound } from '../../lib/audio/feedback';
import { listen, type UnlistenFn } from '../../lib/bridge';
import type {
  LearnedWord,
  OverlayRecordingStatePayload,
  OverlayState,
  OverlayToastPayload,
  RecordingMode,
  ToastAction,
} from '../../lib/overlayContract';
import {
  hideOverlayWindow,
  readSignedIn,
  sendOverlayReady,
  sendStopRecording,
  showOverlayWindow,
} from '../../lib/overlayWindow';
import { AutoLearnPill } from './AutoLearnPill';
import { MicrophonePill } from './MicrophonePill';
import { OverlayToastCard } from './OverlayToastCard';
import { type OverlayToastItem, useOverlayToasts } from './useOverlayToasts';
import { Waveform } from './Waveform';

const DEFAULT_TOAST_MS = 5000;
const READY_RETRY_MS = 500;
const NATIVE_LEVEL_TIMEOUT_MS = 2000;
const MIC_NOTICE_MS = 2500;
const AUTO_LEARN_NOTICE_MS = 3000;
const HIDE_DELAY_MS = 200;

const translateCommon = (key: string) => i18n.t(key, { ns: 'common' });

// A toast as it arrived, with its keys translated in this window.
export function resolveToast(payload: OverlayToastPayload): Omit<OverlayToastItem, 'id'> {
  const withLabel = (button: ToastAction | undefined, key: string | undefined) =>
    button && key ? { ...button, label: translateCommon(key) } : button;
  return {
    type: payload.type,
    message: payload.messageKey ? translateCommon(payload.messageKey) : payload.message,
    description: payload.descriptionKey ? translateCommon(payload.descriptionKey) : payload.description,
    duration: payload.duration ?? DEFAULT_TOAST_MS,
    action: withLabel(payload.action, payload.actionKey),
    cancel: withLabel(payload.cancel, payload.cancelKey),
  };
}

// Registers the listeners one after the other; when the page goes first, what is in place is removed
// and the rest never registers. Answers whether all are in place.
async function listenInOrder(
  entries: [string, (payload: never) => void][],
  removers: UnlistenFn[],
  gone: () => boolean,
): Promise<boolean> {
  for (const [event, handler] of entries) {
    const remove = await listen(event, handler as (payload: unknown) => void);
    if (gone()) {
      remove();
      return false;
    }
    removers.push(remove);
  }
  return true;
}

export function OverlayApp() {
  const { t } = useTranslation('common');
  const [recordingState, setRecordingState] = useState<OverlayState>('hidden');
  const [mode, setMode] = useState<RecordingMode>('hold');
  const [level, setLevel] = useState(0);
  const [signedIn, setSignedIn] = useState(false);
  const [micName, setMicName] = useState<string | null>(null);
  const [learnedWord, setLearnedWord] = useState<LearnedWord | null>(null);
  const { toasts, addToast, removeToast } = useOverlayToasts();
  const signedInRef = useRef(false);

  // This window's sounds follow the user's sound switch, which the main window stores.
  useEffect(() => followSoundEffectsSetting(window), []);

  // Appearance: transparent, light until the main window names its theme; ask for it once more when
  // no answer came within 500 ms.
  useEffect(() => {
    const root = document.documentElement;
    root.style.background = 'transparent';
    document.body.style.background = 'transparent';
    let gone = false;
    let themeArrived = false;
    let removeTheme: UnlistenFn | undefined;
    let retry: ReturnType<typeof setTimeout> | undefined;
    const start = () => {
      root.classList.remove('dark');
      void sendOverlayReady();
      retry = setTimeout(() => {
        if (!themeArrived) void sendOverlayReady();
      }, READY_RETRY_MS);
    };
    listen<{ theme?: string }>('theme-changed', (payload) => {
      if (gone) return;
      root.classList.toggle('dark', payload?.theme === 'dark');
      themeArrived = true;
    })
      .then((remove) => {
        if (gone) return remove();
        removeTheme = remove;
        start();
      })
      .catch((error: unknown) => {
        console.error('[Overlay] Failed to listen for theme-changed:', error);
        if (!gone) start();
      });
    return () => {
      gone = true;
      clearTimeout(retry);
      removeTheme?.();
    };
  }, []);

  // Events, in the order they are registered; then the sign-in state that may have been sent before
  // the listener existed.
  useEffect(() => {
    let gone = false;
    let levelTimer: ReturnType<typeof setTimeout> | undefined;
    const removers: UnlistenFn[] = [];
    const setSigned = (value: boolean) => {
      signedInRef.current = value;
      setSignedIn(value);
    };
    const entries: [string, (payload: never) => void][] = [
      [
        'overlay:recording-state',
        (payload: OverlayRecordingStatePayload) => {
          if (gone) return;
          console.log(`[DIAG] overlay state transition: ${payload.state} (mode=${payload.mode}) at ${new Date().toISOString()}`);
          setRecordingState(payload.state);
          setMode(payload.mode);
        },
      ],
      [
        'overlay:audio-level',
        (payload: { level: number }) => {
          if (!gone) setLevel(payload.level);
        },
      ],
      [
        'native-audio-level',
        (payload: { level: number }) => {
          if (gone || !signedInRef.current) return;
          setLevel(payload.level);
          clearTimeout(levelTimer);
          setRecordingState((state) => (state === 'hidden' ? 'recording' : state));
          // Native levels alone take the pill down again when the closing state event was missed.
          levelTimer = setTimeout(
            () => setRecordingState((state) => (state === 'recording' ? 'hidden' : state)),
            NATIVE_LEVEL_TIMEOUT_MS,
          );
        },
      ],
      [
        'overlay:toast',
        (payload: OverlayToastPayload) => {
          if (gone) return;
          if (payload.sound) void playSound(payload.sound).catch(() => undefined);
          addToast(resolveToast(payload));
        },
      ],
      [
        'overlay:auth-status',
        (payload: { isAuthenticated: boolean }) => {
          if (!gone) setSigned(Boolean(payload.isAuthenticated));
        },
      ],
      [
        'overlay:mic-notification',
        (payload: { deviceName: string }) => {
          if (gone) return;
          setMicName(payload.deviceName);
          // Never cancelled: an earlier notice's timer also clears a later one.
          setTimeout(() => setMicName(null), MIC_NOTICE_MS);
        },
      ],
      [
        'overlay:auto-learn-notification',
        (payload: LearnedWord) => {
          if (gone) return;
          console.log('[Overlay] Received auto-learn notification:', payload);
          setLearnedWord({ original: payload.original, corrected: payload.corrected });
          console.log('[Overlay] Auto-learn notification state set, showing overlay');
          setTimeout(() => setLearnedWord(null), AUTO_LEARN_NOTICE_MS);
        },
      ],
    ];
    void listenInOrder(entries, removers, () => gone)
      .then(async (complete) => {
        if (!complete) return;
        const answer = await readSignedIn();
        if (!gone && answer !== undefined) setSigned(answer);
      })
      .catch((error: unknown) => console.error('[Overlay] Failed to listen for overlay events:', error));
    return () => {
      gone = true;
      clearTimeout(levelTimer);
      for (const remove of removers) remove();
    };
  }, [addToast]);

  // Showing: on entering recording or processing, whenever toasts are showing and their number changes,
  // and for each learned word. The microphone notice alone does not show the window.
  useEffect(() => {
    if (recordingState === 'recording' || recordingState === 'processing') void showOverlayWindow();
  }, [recordingState]);
  useEffect(() => {
    if (toasts.length > 0) void showOverlayWindow();
  }, [toasts.length]);
  useEffect(() => {
    if (learnedWord) void showOverlayWindow();
  }, [learnedWord]);

  // Hiding: 200 ms after the last change that leaves nothing to draw. "done" neither shows nor hides.
  const empty = recordingState === 'hidden' && toasts.length === 0 && !learnedWord && !micName;
  useEffect(() => {
    if (!empty) return;
    const timer = setTimeout(() => void hideOverlayWindow(), HIDE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [empty, recordingState, toasts.length, learnedWord, micName]);

  const recording = recordingState === 'recording';
  const processing = recordingState === 'processing';
  const showPill = signedIn && (recording || processing) && toasts.length === 0;
  const withButtons = mode === 'toggle' && recording;

  return (
    <div className="pointer-events-none fixed inset-0 flex flex-col items-center justify-end pb-4">
      {toasts.length > 0 && (
        <div className="absolute bottom-20 left-0 right-0 mx-auto flex w-full max-w-[392px] flex-col items-center gap-2 px-4">
          {toasts.map((toast) => (
            <OverlayToastCard key={toast.id} toast={toast} onRemove={removeToast} />
          ))}
        </div>
      )}
      <div className="flex flex-col items-center gap-2">
        {micName !== null && <MicrophonePill deviceName={micName} />}
        {learnedWord && <AutoLearnPill word={learnedWord} />}
        {showPill && (
          <div
            data-testid="recording-pill"
            data-state={recordingState}
            className="pointer-events-auto flex items-center gap-2 rounded-full bg-zinc-900/90 px-3 py-2 shadow-lg backdrop-blur-md"
          >
            {withButtons && (
              <button
                type="button"
                aria-label={t('recording.cancel')}
                onClick={() => void sendStopRecording()}
                className="flex h-6 w-6 items-center justify-center rounded-full bg-zinc-500 text-white"
              >
                <X className="h-3.5 w-3.5" />
              </button>
            )}
            <Waveform level={level} barCount={processing ? 5 : 10} frozen={processing} height={18} />
            {processing && (
              <div data-testid="processing-dots" className="flex items-center gap-[2px]">
                {['-0.3s', '-0.15s', '0s'].map((delay) => (
                  <span key={delay} className="voxlane-dot h-1 w-1 rounded-full bg-brand-primary" style={{ animationDelay: delay }} />
                ))}
              </div>
            )}
            {withButtons && (
              <button
                type="button"
                aria-label={t('recording.stop')}
                onClick={() => void sendStopRecording()}
                className="flex h-6 w-6 items-center justify-center rounded-full bg-red-500 text-white"
              >
                <Square className="h-2.5 w-2.5 fill-current" strokeWidth={0} />
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
