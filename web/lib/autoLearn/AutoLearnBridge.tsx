// Keeps the auto-learn listeners registered while the signed-in application frame is shown, and
// passes each learned word on to the overlay's notice.
import { useEffect, type ReactNode } from 'react';
import { initAutoLearn, setAutoLearnNotifier } from '../autoLearn';
import { emit } from '../bridge';

// Bridges mounted now: an unmounted bridge whose registration arrives late leaves it to a newer one.
let mountedBridges = 0;

function dispose(work: (() => void) | undefined) {
  try {
    work?.();
  } catch {
    // The listeners are gone with the page either way.
  }
}

export function AutoLearnBridge({ children }: { children: ReactNode }) {
  useEffect(() => {
    let unmounted = false;
    let cleanup: (() => void) | undefined;
    mountedBridges++;
    try {
      setAutoLearnNotifier((original, corrected) => {
        console.log('[AutoLearn] Correction learned callback fired:', original, corrected);
        emit('overlay:auto-learn-notification', { original, corrected }).catch((error: unknown) =>
          console.warn('[AutoLearn] Failed to emit overlay notification:', error),
        );
      });
      console.log('[AutoLearn] Callback set up, now initializing event listeners...');
      initAutoLearn()
        .then((remove) => {
          if (unmounted) {
            if (mountedBridges === 0) dispose(remove);
            return;
          }
          cleanup = remove;
          console.log('[AutoLearn] Initialized auto-learning system successfully');
        })
        .catch((error: unknown) => console.error('[AutoLearn] Failed to initialize:', error));
    } catch (error) {
      console.error('[AutoLearn] Unexpected error during setup:', error);
    }
    return () => {
      unmounted = true;
      mountedBridges--;
      dispose(cleanup);
      cleanup = undefined;
      setAutoLearnNotifier(null);
    };
  }, []);
  return <>{children}</>;
}
