// Whether the session's first read of the onboarding status, and of the team status, is still
// pending. Counted once for the window (not per gate: a gate mounted after the read ended must not
// wait for another), from the moment the session is signed in until the provider's first read in
// that session has ended, with an answer or a failure. Later reads do not count; signing out starts
// the count again for the next session.
import { createContext, useContext, useRef, type ReactNode } from 'react';
import { useTeam } from '../../providers/TeamProvider';
import { useAuth, type AuthStatus } from '../../providers/AuthProvider';
import { useOnboardingContext } from '../../providers/OnboardingProvider';

interface Count {
  sawRead: boolean;
  ended: boolean;
}

// A read has ended once the provider, after loading at some point of this session (or of the start
// before it), reports no loading. The render in which the session turns signed in may come before
// the provider has started its read, so loading must have been seen first.
function advance(count: Count, session: AuthStatus, isLoading: boolean): boolean {
  if (session !== 'authenticated') {
    count.ended = false;
    count.sawRead = session === 'loading' && isLoading;
    return false;
  }
  if (isLoading) count.sawRead = true;
  else if (count.sawRead) count.ended = true;
  return !count.ended;
}

export interface FirstReads {
  onboardingPending: boolean;
  teamPending: boolean;
}

const FirstReadsContext = createContext<FirstReads | null>(null);

export function FirstReadsProvider({ children }: { children: ReactNode }) {
  const { status } = useAuth();
  const onboarding = useOnboardingContext();
  const team = useTeam();
  const counts = useRef({ onboarding: { sawRead: false, ended: false }, team: { sawRead: false, ended: false } });
  const value: FirstReads = {
    onboardingPending: advance(counts.current.onboarding, status, onboarding.isLoading),
    teamPending: advance(counts.current.team, status, team.isLoading),
  };
  return <FirstReadsContext.Provider value={value}>{children}</FirstReadsContext.Provider>;
}

export function useFirstReads(): FirstReads {
  const value = useContext(FirstReadsContext);
  if (!value) throw new Error('useFirstReads must be used within a FirstReadsProvider');
  return value;
}

// For tests of the gates: the counts given outright.
export const FirstReadsContextProvider = FirstReadsContext.Provider;
