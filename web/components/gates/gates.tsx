// The layout-route elements that decide, from the session, the e-mail verification, the onboarding
// status, the team invitations and the permissions, which screen the user may see. Every redirect
// replaces the current history entry and never remembers the refused address.
import type { ReactNode } from 'react';
import { Navigate, Outlet } from 'react-router';
import { useTeam } from '../../providers/TeamProvider';
import { useAuth } from '../../providers/AuthProvider';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import { usePermissions } from '../../providers/usePermissions';
import { LoadingScreen } from '../LoadingScreen';
import { AppInitializers } from './AppInitializers';
import { useFirstReads } from './firstReads';
import { StatusUnknownScreen } from './StatusUnknownScreen';

// `isEmailVerified` is false only for an address known to be unverified: a verification that could
// not be read at start-up (the service out of reach) does not send the user to the code page.

export function PublicAuthGate() {
  const { status, isEmailVerified } = useAuth();
  const { onboardingPending } = useFirstReads();
  if (status === 'loading' || onboardingPending) return <LoadingScreen />;
  if (status === 'authenticated' && isEmailVerified) return <Navigate to="/" replace />;
  return <Outlet />;
}

export function OnboardingGate() {
  const { status, isEmailVerified } = useAuth();
  const { isComplete, statusUnknown } = useOnboardingContext();
  const { onboardingPending } = useFirstReads();
  if (status === 'loading' || onboardingPending) return <LoadingScreen />;
  if (status === 'unauthenticated') return <Navigate to="/auth/get-started" replace />;
  if (!isEmailVerified) return <Navigate to="/auth/verify-email" replace />;
  if (statusUnknown) return <StatusUnknownScreen />;
  if (isComplete) return <Navigate to="/" replace />;
  return <Outlet />;
}

// `permissions`: the screen shown while a permission is missing (the route table gives the page).
export function RequireAppAccess({ permissions }: { permissions?: ReactNode }) {
  const { status, isEmailVerified } = useAuth();
  const { isComplete, statusUnknown } = useOnboardingContext();
  const { pendingInvitations } = useTeam();
  const { onboardingPending, teamPending } = useFirstReads();
  // Mounted here, above the loading rule, so the check starts with the gate and its focus listener
  // lives as long as the gate does.
  const { allGranted, isChecking } = usePermissions();
  // A signed-out user is sent away even while other providers are still loading.
  if (status === 'unauthenticated') return <Navigate to="/auth/get-started" replace />;
  if (status === 'loading' || onboardingPending || teamPending) return <LoadingScreen />;
  if (!isEmailVerified) return <Navigate to="/auth/verify-email" replace />;
  if (statusUnknown) return <StatusUnknownScreen />;
  if (!isComplete)
    return <Navigate to={pendingInvitations.length > 0 ? '/onboarding/team-invite' : '/onboarding/theme'} replace />;
  if (isChecking) return <LoadingScreen />;
  if (allGranted) return <AppInitializers />;
  return permissions ?? null;
}
