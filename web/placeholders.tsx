// Stand-ins for the providers, gates, layout and pages that later work fills in. Each keeps the name
// and the place of the real one: a provider renders its children and its hook answers a value of the
// real shape; a gate lets its child routes through; a page is an empty element naming itself. Each
// is replaced by moving its name to the real module and importing it from there.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Outlet } from 'react-router';
import { useAuth } from './providers/AuthProvider';

function placeholderProvider<T>(value: T) {
  const Context = createContext<T>(value);
  function Provider({ children }: { children: ReactNode }) {
    return <Context.Provider value={value}>{children}</Context.Provider>;
  }
  return [Provider, () => useContext(Context)] as const;
}

// Above the router and the session.
export function DmgCleanup() {
  return null;
}

export function SplashScreen({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

export const [UpdateProvider, useUpdate] = placeholderProvider({
  updateAvailable: false,
  updateVersion: null as string | null,
  checkForUpdates: async () => {},
});

export interface TeamValue {
  currentTeam: { id: string; name: string } | null;
  hasTeam: boolean;
  pendingInvitations: { team_name: string; inviter_name: string; token: string }[];
  isLoading: boolean;
}

const noTeam: TeamValue = { currentTeam: null, hasTeam: false, pendingInvitations: [], isLoading: true };
const TeamContext = createContext<TeamValue>(noTeam);

// No team and no invitations. Its "read" runs while the session is being restored and once more at
// each sign-in, ending at once, so the gates see a first read begin and end as with a real one.
export function TeamProvider({ children }: { children: ReactNode }) {
  const { status } = useAuth();
  const [isLoading, setIsLoading] = useState(true);
  useEffect(() => {
    if (status === 'loading') return;
    if (status === 'unauthenticated') return setIsLoading(false);
    let current = true;
    setIsLoading(true);
    void Promise.resolve().then(() => current && setIsLoading(false));
    return () => {
      current = false;
    };
  }, [status]);
  const value = useMemo(() => ({ ...noTeam, isLoading }), [isLoading]);
  return <TeamContext.Provider value={value}>{children}</TeamContext.Provider>;
}

export const useTeam = () => useContext(TeamContext);

// For tests of the gates and pages: a team value given outright.
export const TeamContextProvider = TeamContext.Provider;

// The community provider is real; its names stay reachable here for code written while it was a
// placeholder.
export { CommunityProvider, useCommunity } from './providers/CommunityProvider';

export const [RecordingProvider, useRecording] = placeholderProvider({
  recordingState: 'hidden' as 'hidden' | 'recording' | 'processing' | 'done',
  isRecordingActive: false,
});

export const [NotificationProvider, useNotifications] = placeholderProvider({
  unreadCount: 0,
  updateUnreadCountFromPush: (_count: number) => {},
});

export function AppLayout() {
  return (
    <main data-layout="AppLayout" className="min-h-screen bg-background text-foreground">
      <Outlet />
    </main>
  );
}

function page(name: string) {
  const Page = () => <div data-page={name} />;
  Page.displayName = name;
  return Page;
}

export const OnboardingTeamInvitePage = page('OnboardingTeamInvitePage');
export const OnboardingSetupPage = page('OnboardingSetupPage');
export const OnboardingLearnPage = page('OnboardingLearnPage');
export const OnboardingSuccessPage = page('OnboardingSuccessPage');
export const CreateTeamPage = page('CreateTeamPage');
export const InviteMembersPage = page('InviteMembersPage');
export const TeamCreatedPage = page('TeamCreatedPage');
export const LeaveTeamPage = page('LeaveTeamPage');
export const InvitationPage = page('InvitationPage');
export const HomePage = page('HomePage');
export const SettingsPage = page('SettingsPage');
export const GeneralSettingsPage = page('GeneralSettingsPage');
export const SystemSettingsPage = page('SystemSettingsPage');
export const LanguagesSettingsPage = page('LanguagesSettingsPage');
export const TeamSettingsPage = page('TeamSettingsPage');
export const NotificationSettingsPage = page('NotificationSettingsPage');
export const HelpPage = page('HelpPage');
export const DictionaryPage = page('DictionaryPage');
export const SnippetsPage = page('SnippetsPage');
export const StylePage = page('StylePage');
export const NotesPage = page('NotesPage');
export const StatisticsPage = page('StatisticsPage');
export const CommunityPage = page('CommunityPage');
