// Covers the application at every start while it looks for an update; a found update is installed
// and the program restarted before anything else is shown. The application is mounted beneath from
// the first render, so the session is restored during the check.
import { useEffect, useState, type ReactNode } from 'react';
import { check, relaunch } from '../lib/bridge';
import { updateCheckOptions } from '../lib/systemSettings';
import { progressCounter } from '../providers/UpdateProvider';
import { LogoMark } from './ui/Logo';
import { SPLASH_CHECKING_TEXT, SPLASH_LAYER, SPLASH_LINE, SPLASH_MARK, SPLASH_MARK_SIZE } from './splashLook';

// Lets the splash paint before the check starts.
export const SPLASH_CHECK_DELAY_MS = 200;
// A feed that never answers must not keep the application hidden; a later answer is dropped.
export const SPLASH_CHECK_TIMEOUT_MS = 10_000;
const FADE_START_MS = 300;
const DONE_MS = 800;

type Phase = 'checking' | 'downloading' | 'ready' | 'fade-out';

class CheckTimedOut extends Error {
  constructor() {
    super(`The update check did not answer within ${SPLASH_CHECK_TIMEOUT_MS / 1000} s`);
  }
}

export function SplashScreen({ children }: { children: ReactNode }) {
  const [phase, setPhase] = useState<Phase>('checking');
  const [progress, setProgress] = useState(0);
  const [done, setDone] = useState(false);

  useEffect(() => {
    let mounted = true;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const after = (ms: number, work: () => void) => timers.push(setTimeout(work, ms));

    const showApplication = () => {
      setPhase('ready');
      after(FADE_START_MS, () => setPhase('fade-out'));
      after(DONE_MS, () => setDone(true));
    };

    const run = async () => {
      try {
        const found = await new Promise<Awaited<ReturnType<typeof check>>>((resolve, reject) => {
          after(SPLASH_CHECK_TIMEOUT_MS, () => reject(new CheckTimedOut()));
          check(updateCheckOptions()).then(resolve, reject);
        });
        if (!mounted) return;
        if (!found) return showApplication();
        setPhase('downloading');
        await found.downloadAndInstall(progressCounter((percent) => mounted && setProgress(percent)));
        await relaunch();
      } catch (error) {
        if (!mounted) return;
        console.error('[SplashScreen] Update check failed:', error);
        showApplication();
      }
    };
    after(SPLASH_CHECK_DELAY_MS, () => void run());
    return () => {
      mounted = false;
      timers.forEach(clearTimeout);
    };
  }, []);

  const fading = phase === 'fade-out';
  return (
    <>
      {/* One element throughout, so that the application is not mounted again when the splash goes. */}
      <div
        data-splash-content
        className={done ? undefined : 'transition-opacity duration-500'}
        style={done ? undefined : { opacity: fading ? 1 : 0 }}
      >
        {children}
      </div>
      {!done && (
        <div
          data-splash={phase}
          className={`${SPLASH_LAYER} transition-opacity duration-500`}
          style={{ opacity: fading ? 0 : 1, pointerEvents: fading ? 'none' : 'auto' }}
        >
          <div className={SPLASH_MARK}>
            <LogoMark size={SPLASH_MARK_SIZE} variant="primary" />
          </div>
          {(phase === 'checking' || phase === 'downloading') && (
            <p data-splash-line className={`animate-[splash-line-in_0.5s_ease-out_0.3s_both] ${SPLASH_LINE}`}>
              {phase === 'checking' ? SPLASH_CHECKING_TEXT : `Downloading update... ${progress}%`}
            </p>
          )}
          {phase === 'downloading' && (
            <div className="h-1.5 w-48 overflow-hidden rounded-full bg-muted">
              <div className="h-full bg-primary transition-[width]" style={{ width: `${progress}%` }} />
            </div>
          )}
        </div>
      )}
    </>
  );
}
