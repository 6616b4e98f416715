// What runs while the signed-in application is shown: the keyboard capture's start and auto-learn.
import { useEffect, type ReactNode } from 'react';
import { Outlet } from 'react-router';
import { emit } from '../../lib/bridge';
import { initAutoLearn, setCorrectionLearnedCallback } from '../../lib/autoLearn';
import { useKeyboardCapture } from '../../providers/useKeyboardCapture';

export function KeyboardCaptureInitializer({ children }: { children: ReactNode }) {
  useKeyboardCapture();
  return <>{children}</>;
}

export function AutoLearnInitializer({ children }: { children: ReactNode }) {
  useEffect(() => {
    let unmounted = false;
    let cleanup: (() => void) | undefined;
    const dispose = (work: (() => void) | undefined) => {
      try {
        work?.();
      } catch {
        // The listeners are gone with the page either way.
      }
    };
    try {
      setCorrectionLearnedCallback((original, corrected) => {
        console.log('[AutoLearn] Correction learned callback fired:', original, corrected);
        emit('overlay:auto-learn-notification', { original, corrected }).catch((error: unknown) =>
          console.warn('[AutoLearn] Failed to emit overlay notification:', error),
        );
      });
      console.log('[AutoLearn] Callback set up, now initializing event listeners...');
      initAutoLearn()
        .then((remove) => {
          // Unmounted while the registration ran: nobody else will dispose of it.
          if (unmounted) return dispose(remove);
          cleanup = remove;
          console.log('[AutoLearn] Initialized auto-learning system successfully');
        })
        .catch((error: unknown) => console.error('[AutoLearn] Failed to initialize:', error));
    } catch (error) {
      console.error('[AutoLearn] Unexpected error during setup:', error);
    }
    return () => {
      unmounted = true;
      dispose(cleanup);
      cleanup = undefined;
      setCorrectionLearnedCallback(null);
    };
  }, []);
  return <>{children}</>;
}

export function AppInitializers() {
  return (
    <KeyboardCaptureInitializer>
      <AutoLearnInitializer>
        <Outlet />
      </AutoLearnInitializer>
    </KeyboardCaptureInitializer>
  );
}
