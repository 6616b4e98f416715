// The overlay toasts of the home page's dictation controller, as translation keys: keys without a prefix
// are in the "home" namespace, "common:" keys in "common". The texts are looked up when a toast is sent,
// so they follow the interface language of that moment.
import type { TFunction } from 'i18next';
import type { NativeEvents } from '../../lib/desktopContract';
import type { OverlayToastType } from '../../lib/overlayContract';

// A translated text, or (for an error that the native side worded) a text shown as it came.
export type ToastText =
  | { key: string; defaultValue?: string; values?: Record<string, string | number> }
  | { text: string };

export interface DictationToast {
  type: OverlayToastType;
  title: ToastText;
  description: ToastText;
}

export const NO_AUDIO_TOAST: DictationToast = {
  type: 'error',
  title: { key: 'recording.noAudio' },
  description: { key: 'recording.checkMicrophone' },
};

export const TOO_SHORT_TOAST: DictationToast = {
  type: 'warning',
  title: { key: 'recording.tooShort' },
  description: { key: 'recording.holdLonger' },
};

export const NO_SPEECH_TOAST: DictationToast = {
  type: 'warning',
  title: { key: 'common:noSpeech.title' },
  description: { key: 'common:noSpeech.hint' },
};

export function retryToast(event: Pick<NativeEvents['transcription-retry'], 'attempt' | 'max_attempts'>): DictationToast {
  return {
    type: 'info',
    title: { key: 'recording.takingLonger' },
    description: { key: 'recording.retrying', values: { attempt: event.attempt, maxAttempts: event.max_attempts } },
  };
}

type ErrorEvent = NativeEvents['native-transcription-error'];

// The session keys are not in the "home" resources, so their default texts show in every language.
const ERROR_TOASTS: Partial<Record<string, Pick<DictationToast, 'title' | 'description'>>> = {
  connection_failed: { title: { key: 'connection.failed' }, description: { key: 'connection.couldNotConnect' } },
  timeout: { title: { key: 'common:transcription.timeout' }, description: { key: 'common:transcription.tryAgain' } },
  audio_too_short: { title: TOO_SHORT_TOAST.title, description: TOO_SHORT_TOAST.description },
  auth_error: {
    title: { key: 'auth.sessionExpired', defaultValue: 'Session Expired' },
    description: { key: 'auth.pleaseRetry', defaultValue: 'Your session expired. Please try again.' },
  },
};

// Any other code ("access_denied" among them) shows the native error text under a general title.
export function transcriptionErrorToast(event: Pick<ErrorEvent, 'error'> & { code: ErrorEvent['code'] | (string & {}) }): DictationToast {
  const known = Object.hasOwn(ERROR_TOASTS, event.code) ? ERROR_TOASTS[event.code] : undefined;
  return {
    ...(known ?? { title: { key: 'common:transcription.error' }, description: { text: event.error } }),
    type: 'error',
  };
}

// The toasts of a native dictation that failed for good: the failure itself, then, when the native side
// could not keep the recording, why it is not in the history.
export function failedDictationToasts(event: ErrorEvent): DictationToast[] {
  const toasts = [transcriptionErrorToast(event)];
  if (event.saveError) toasts.push(historySaveFailedToast(event.saveError));
  return toasts;
}

// Whether a write's failure text is one of the two ways a full disk is worded.
export function isDiskFull(cause: string): boolean {
  return /database or disk is full|no space left on device/i.test(cause);
}

// A history row or audio that could not be written, with the system's reason ("the disk is full" for
// the two ways a full disk is worded).
export function historySaveFailedToast(cause: string): DictationToast {
  const full = isDiskFull(cause);
  return {
    type: 'error',
    title: { key: 'common:toast.historySaveFailed' },
    description: full ? { key: 'common:toast.diskFull' } : { text: cause },
  };
}

// The toast's texts in the "home" namespace of `t`.
export function toastTexts(t: TFunction, toast: DictationToast): { type: OverlayToastType; title: string; description: string } {
  const resolve = (text: ToastText) =>
    'text' in text ? text.text : String(t(text.key, { ns: 'home', ...(text.defaultValue !== undefined ? { defaultValue: text.defaultValue } : {}), ...text.values }));
  return { type: toast.type, title: resolve(toast.title), description: resolve(toast.description) };
}
