// Registration of the auto-learn listeners: the signatures the application gate starts and ends it
// with. The listeners themselves (edit detection, the learn request) come with the dictation side;
// until then a registration installs nothing and its clean-up removes nothing.

export type CorrectionLearnedCallback = (original: string, corrected: string) => void;

let correctionLearned: CorrectionLearnedCallback | null = null;
let registration: Promise<() => void> | null = null;
let cleanup: (() => void) | null = null;

// Installs the callback the listeners call once the service confirmed a learned correction; none
// clears it.
export function setCorrectionLearnedCallback(callback: CorrectionLearnedCallback | null | undefined) {
  correctionLearned = callback ?? null;
}

// For the listeners: tells the installed callback about a learned correction.
export function notifyCorrectionLearned(original: string, corrected: string) {
  correctionLearned?.(original, corrected);
}

// One registration at a time: a call while one is in flight shares it, a later one answers the
// existing clean-up. The clean-up removes the registration, so the next call registers again.
export function initAutoLearn(): Promise<() => void> {
  if (cleanup) {
    console.log('[AutoLearn] Already initialized, returning existing cleanup');
    return Promise.resolve(cleanup);
  }
  registration ??= (async () => {
    try {
      const remove = () => {
        if (cleanup === remove) cleanup = null;
      };
      cleanup = remove;
      return remove;
    } finally {
      registration = null;
    }
  })();
  return registration;
}
