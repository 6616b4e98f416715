// Tells the user of a native dictation that failed for good, whichever page is shown and whether or
// not anyone is signed in: the error sound and the toasts on the overlay. The native side has kept the
// recording as a failed history row with its audio before the event arrives (or says why it could
// not, "Not signed in" among the reasons), so nothing here depends on the home page being mounted; it
// is mounted once in the main window's frame, outside the sign-in gate.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { playErrorSound } from '../../lib/audio/feedback';
import { subscribe } from '../../lib/bridge';
import type { NativeEvents } from '../../lib/desktopContract';
import { useOverlay } from '../../lib/overlay/useOverlay';
import { failedDictationToasts, toastTexts } from './dictationToasts';

export function DictationFailureNotice() {
  const { t } = useTranslation(['home', 'common']);
  const overlay = useOverlay();
  const latest = useRef({ t, overlay });
  latest.current = { t, overlay };

  useEffect(
    () =>
      subscribe<NativeEvents['native-transcription-error']>('native-transcription-error', (payload) => {
        const { t: translate, overlay: toOverlay } = latest.current;
        if (!payload) return;
        playErrorSound();
        for (const toast of failedDictationToasts(payload)) {
          const { type, title, description } = toastTexts(translate, toast);
          void toOverlay.sendToast(type, title, description).catch(() => undefined);
        }
      }),
    [],
  );
  return null;
}
