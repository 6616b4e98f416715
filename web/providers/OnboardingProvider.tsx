// The signed-in user's onboarding status, read from the service on sign-in and after every new access
// token, and the operations the onboarding pages save their answers with. The operations answer
// true or false and never throw: a failed save never stops the onboarding.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getOnboardingClient, type OnboardingStatus, type SurveyRecord } from '../api/onboarding';
import { useAuth } from './AuthProvider';

export interface OnboardingContextValue {
  status: OnboardingStatus | null;
  isComplete: boolean;
  currentStep: number;
  isLoading: boolean;
  error: string | null;
  // No status could be read yet in this session (every read so far failed): whether the onboarding
  // is complete is unknown, which is not the same as incomplete.
  statusUnknown: boolean;
  refreshStatus: () => Promise<void>;
  saveSurvey: (survey: SurveyRecord) => Promise<boolean>;
  savePrivacyConsent: (consent: boolean) => Promise<boolean>;
  saveLanguages: (languages: string[], autoDetect?: boolean) => Promise<boolean>;
  completeStep: (step: number) => Promise<boolean>;
  skipOnboarding: () => Promise<boolean>;
}

const OnboardingContext = createContext<OnboardingContextValue | null>(null);

// Re-reads after a failed first read: 2 s, doubling up to a minute, until one succeeds.
export const RETRY_FIRST_MS = 2_000;
export const RETRY_MAX_MS = 60_000;

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function OnboardingProvider({ children }: { children: ReactNode }) {
  const { status: session, accessToken } = useAuth();
  const [status, setStatus] = useState<OnboardingStatus | null>(null);
  const [reading, setReading] = useState(true);
  // Whether this session has started a read: until it has, the provider counts as loading, so the
  // render in which the session turns signed in never shows a finished read.
  const [readStarted, setReadStarted] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [failedReads, setFailedReads] = useState(0);
  // The latest session values for asynchronous work that outlives the render which started it.
  const latest = useRef({ session, accessToken });
  latest.current = { session, accessToken };
  const hasStatus = useRef(false);

  const refreshStatus = useCallback(async () => {
    const { session: now, accessToken: token } = latest.current;
    if (!token || now !== 'authenticated') {
      hasStatus.current = false;
      setStatus(null);
      setReading(false);
      return;
    }
    setReadStarted(true);
    setReading(true);
    setError(null);
    try {
      const answer = await getOnboardingClient().getStatus();
      // A read that a sign-out overtook changes nothing.
      if (latest.current.session !== 'authenticated') return;
      hasStatus.current = true;
      setStatus(answer);
      setFailedReads(0);
    } catch (failure) {
      if (latest.current.session !== 'authenticated') return;
      setError(messageOf(failure, 'Failed to fetch onboarding status'));
      if (!hasStatus.current) setFailedReads((count) => count + 1);
    } finally {
      if (latest.current.session === 'authenticated') setReading(false);
    }
  }, []);

  // The shared client asks the session for its token from the first token on.
  useEffect(() => {
    if (accessToken) getOnboardingClient().setTokenGetter(async () => accessToken);
  }, [accessToken]);

  useEffect(() => {
    if (session === 'authenticated') {
      void refreshStatus();
    } else if (session === 'unauthenticated') {
      hasStatus.current = false;
      setStatus(null);
      setReading(false);
      setReadStarted(false);
      setFailedReads(0);
    }
  }, [session, accessToken, refreshStatus]);

  // While the session has no status, read again by itself with a growing pause.
  const statusUnknown = session === 'authenticated' && status === null && failedReads > 0;
  useEffect(() => {
    if (!statusUnknown || reading) return;
    const wait = Math.min(RETRY_FIRST_MS * 2 ** (failedReads - 1), RETRY_MAX_MS);
    const timer = setTimeout(() => void refreshStatus(), wait);
    return () => clearTimeout(timer);
  }, [statusUnknown, reading, failedReads, refreshStatus]);

  const send = useCallback(
    async (work: () => Promise<unknown>, fallback: string): Promise<boolean> => {
      try {
        await work();
      } catch (failure) {
        setError(messageOf(failure, fallback));
        return false;
      }
      await refreshStatus();
      return true;
    },
    [refreshStatus],
  );

  const value = useMemo<OnboardingContextValue>(
    () => ({
      status,
      isComplete: status?.completed === true,
      currentStep: typeof status?.current_step === 'number' ? status.current_step : 0,
      isLoading: reading || (session === 'authenticated' && !readStarted),
      error,
      statusUnknown,
      refreshStatus,
      saveSurvey: (survey) => send(() => getOnboardingClient().saveSurvey(survey), 'Failed to save survey'),
      savePrivacyConsent: (consent) =>
        send(() => getOnboardingClient().savePrivacyConsent(consent), 'Failed to save privacy consent'),
      saveLanguages: (languages, autoDetect) =>
        send(() => getOnboardingClient().saveLanguages(languages, autoDetect), 'Failed to save languages'),
      completeStep: (step) => send(() => getOnboardingClient().complete(step), 'Failed to complete step'),
      skipOnboarding: () => send(() => getOnboardingClient().skip(), 'Failed to skip onboarding'),
    }),
    [status, reading, session, readStarted, error, statusUnknown, refreshStatus, send],
  );

  return <OnboardingContext.Provider value={value}>{children}</OnboardingContext.Provider>;
}

export function useOnboardingContext(): OnboardingContextValue {
  const value = useContext(OnboardingContext);
  if (!value) throw new Error('useOnboardingContext must be used within an OnboardingProvider');
  return value;
}

// For tests of the pages and gates: a provider with a value given outright.
export const OnboardingContextProvider = OnboardingContext.Provider;
