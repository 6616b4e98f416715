// Stand-ins for the providers, gates, layout and pages that later work fills in. Each keeps the name
// and the place of the real one: a provider renders its children and its hook answers a value of the
// real shape; a gate lets its child routes through; a page is an empty element naming itself. Each
// is replaced by moving its name to the real module and importing it from there.
import { createContext, useContext, type ReactNode } from 'react';
import { Outlet } from 'react-router';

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

export function AuthRequiredToast() {
  return null;
}

export const [OnboardingProvider, useOnboardingContext] = placeholderProvider({
  isLoading: false,
  isOnboardingComplete: false,
  currentStep: 0,
});

export const [TeamProvider, useTeam] = placeholderProvider({
  currentTeam: null as { id: string; name: string } | null,
  hasTeam: false,
  pendingInvitations: [] as { team_name: string; inviter_name: string; token: string }[],
  isLoading: false,
});

export const [CommunityProvider, useCommunity] = placeholderProvider({ isMember: false });

export const [RecordingProvider, useRecording] = placeholderProvider({
  recordingState: 'hidden' as 'hidden' | 'recording' | 'processing' | 'done',
  isRecordingActive: false,
});

export const [NotificationProvider, useNotifications] = placeholderProvider({
  unreadCount: 0,
  updateUnreadCountFromPush: (_count: number) => {},
});

// Gates: let their child routes through.
export const PublicAuthGate = () => <Outlet />;
export const OnboardingGate = () => <Outlet />;
export const RequireAppAccess = () => <Outlet />;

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
export const OnboardingThemePage = page('OnboardingThemePage');
export const OnboardingSurveyPage = page('OnboardingSurveyPage');
export const OnboardingPrivacyPage = page('OnboardingPrivacyPage');
export const OnboardingPermissionsPage = page('OnboardingPermissionsPage');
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
export const ExperimentalSettingsPage = page('ExperimentalSettingsPage');
export const VibeCodingSettingsPage = page('VibeCodingSettingsPage');
export const PrivacySettingsPage = page('PrivacySettingsPage');
export const AccountSettingsPage = page('AccountSettingsPage');
export const TeamSettingsPage = page('TeamSettingsPage');
export const NotificationSettingsPage = page('NotificationSettingsPage');
export const HelpPage = page('HelpPage');
export const DictionaryPage = page('DictionaryPage');
export const SnippetsPage = page('SnippetsPage');
export const StylePage = page('StylePage');
export const NotesPage = page('NotesPage');
export const StatisticsPage = page('StatisticsPage');
export const CommunityPage = page('CommunityPage');
