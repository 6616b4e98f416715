// @vitest-environment jsdom
// The gates' rules, with the providers' values given outright.
import { render, screen, waitFor } from '@testing-library/react';
import type { ComponentType, ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from 'react-router';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../i18n';
import { TeamContextProvider, type TeamValue } from '../../providers/TeamProvider';
import { AuthContextProvider, type AuthContextValue, type AuthStatus } from '../../providers/AuthProvider';
import { OnboardingContextProvider, type OnboardingContextValue } from '../../providers/OnboardingProvider';
import { resetPermissionState } from '../../providers/usePermissions';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { deferred } from '../../test/fakeService';
import { FirstReadsContextProvider } from './firstReads';
import { OnboardingGate, PublicAuthGate, RequireAppAccess } from './gates';

interface Inputs {
  status: AuthStatus;
  verified?: boolean;
  onboardingPending?: boolean;
  teamPending?: boolean;
  unknown?: boolean;
  complete?: boolean;
  invited?: boolean;
  // A promise: the check answers when it settles.
  microphone?: boolean | Promise<boolean>;
}

// What the user sees: "loading", "child", "permissions", "status-unknown", or the redirect's path.
type Seen = string;

let desktop: FakeDesktop;
beforeEach(() => {
  resetPermissionState();
  desktop = installFakeDesktop();
  desktop.respond('initialize_keyboard_capture', () => null);
});
afterEach(() => removeFakeDesktop());

function Landed() {
  const { pathname } = useLocation();
  return <div data-testid="landed" data-path={pathname} data-how={useNavigationType()} />;
}

function mount(Gate: ComponentType, inputs: Inputs) {
  // The application gate shows the permissions screen the route table gives it.
  const Shown = Gate as ComponentType<{ permissions?: ReactNode }>;
  desktop.respond('check_permissions', () =>
    Promise.resolve(inputs.microphone ?? true).then((microphone) => ({ accessibility_granted: true, microphone_granted: microphone })),
  );
  const auth = { status: inputs.status, isEmailVerified: inputs.verified ?? true } as unknown as AuthContextValue;
  const onboarding = {
    isComplete: inputs.complete ?? false,
    statusUnknown: inputs.unknown ?? false,
    isLoading: false,
    refreshStatus: async () => {},
  } as unknown as OnboardingContextValue;
  const team: TeamValue = {
    currentTeam: null,
    hasTeam: false,
    isLoading: false,
    pendingInvitations: inputs.invited ? [{ team_name: 'Crew', inviter_name: 'Ann', token: 't1' }] : [],
  };
  render(
    <AuthContextProvider value={auth}>
      <OnboardingContextProvider value={onboarding}>
        <TeamContextProvider value={team}>
          <FirstReadsContextProvider
            value={{ onboardingPending: inputs.onboardingPending ?? false, teamPending: inputs.teamPending ?? false }}
          >
            <MemoryRouter initialEntries={['/guarded']}>
              <Routes>
                <Route element={<Shown permissions={<div data-page="PermissionsPage" />} />}>
                  <Route path="/guarded" element={<div data-testid="child" />} />
                </Route>
                <Route path="*" element={<Landed />} />
              </Routes>
            </MemoryRouter>
          </FirstReadsContextProvider>
        </TeamContextProvider>
      </OnboardingContextProvider>
    </AuthContextProvider>,
  );
}

function current(): Seen {
  const landed = screen.queryByTestId('landed');
  if (landed) return `${landed.dataset.path} (${landed.dataset.how})`;
  if (screen.queryByTestId('child')) return 'child';
  if (document.querySelector('[data-page="PermissionsPage"]')) return 'permissions';
  if (screen.queryByTestId('status-unknown')) return 'status-unknown';
  if (screen.queryByTestId('loading-screen')) return 'loading';
  return 'nothing';
}

// A redirect must replace the history entry.
const expectSeen = (expected: Seen) =>
  waitFor(() => expect(current()).toBe(expected.startsWith('/') ? `${expected} (REPLACE)` : expected));

const signedIn = { status: 'authenticated' } as const;
const cases: [string, Inputs, { pub: Seen; onboarding: Seen; app: Seen }][] = [
  ['session loading', { status: 'loading' }, { pub: 'loading', onboarding: 'loading', app: 'loading' }],
  ['signed out', { status: 'unauthenticated' }, { pub: 'child', onboarding: '/auth/get-started', app: '/auth/get-started' }],
  ['signed out while first reads are pending elsewhere', { status: 'unauthenticated', teamPending: true },
    { pub: 'child', onboarding: '/auth/get-started', app: '/auth/get-started' }],
  ['first onboarding read pending', { ...signedIn, onboardingPending: true }, { pub: 'loading', onboarding: 'loading', app: 'loading' }],
  ['first team read pending', { ...signedIn, teamPending: true }, { pub: '/', onboarding: 'child', app: 'loading' }],
  ['known to be unverified', { ...signedIn, verified: false }, { pub: 'child', onboarding: '/auth/verify-email', app: '/auth/verify-email' }],
  // Verification that could not be read counts as verified (the provider reports isEmailVerified).
  ['verification unknown, onboarding incomplete', { ...signedIn, verified: true },
    { pub: '/', onboarding: 'child', app: '/onboarding/theme' }],
  ['status unknown after the first read failed', { ...signedIn, unknown: true },
    { pub: '/', onboarding: 'status-unknown', app: 'status-unknown' }],
  ['incomplete with an invitation', { ...signedIn, invited: true },
    { pub: '/', onboarding: 'child', app: '/onboarding/team-invite' }],
  ['complete, microphone present', { ...signedIn, complete: true }, { pub: '/', onboarding: '/', app: 'child' }],
  ['complete, microphone missing', { ...signedIn, complete: true, microphone: false },
    { pub: '/', onboarding: '/', app: 'permissions' }],
];

describe.each([
  ['PublicAuthGate', PublicAuthGate, 'pub'],
  ['OnboardingGate', OnboardingGate, 'onboarding'],
  ['RequireAppAccess', RequireAppAccess, 'app'],
] as const)('%s', (_name, Gate, column) => {
  it.each(cases)('%s', async (_case, inputs, expected) => {
    mount(Gate, inputs);
    await expectSeen(expected[column]);
  });
});

it('the application gate holds the loading screen until the first permission check has answered', async () => {
  const answer = deferred<boolean>();
  mount(RequireAppAccess, { ...signedIn, complete: true, microphone: answer.promise });
  await waitFor(() => expect(desktop.calls.some((c) => c.cmd === 'check_permissions')).toBe(true));
  expect(current()).toBe('loading');
  answer.resolve(true);
  await expectSeen('child');
});
