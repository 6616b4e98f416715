import { type ComponentType, lazy, Suspense, useEffect } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { HomePage } from './pages/home/HomePage';
import { FirstReadsProvider } from './components/gates/firstReads';
import { AppLayout } from './components/layout/AppLayout';
import { OnboardingGate, PublicAuthGate, RequireAppAccess } from './components/gates/gates';
import { GetStartedPage } from './pages/auth/GetStartedPage';
import { CommunityBadge } from './pages/community/CommunityBadge';
import { NotesCapture } from './pages/notes/useNotesCapture';
import { PermissionsPage } from './pages/permissions/PermissionsPage';

// Every screen but the two a start can open on (the first-run screen and the home screen) is fetched
// when it is first shown or, earlier, once the first screen is up and the program idle, so a start
// parses only what its first screen needs and a first visit later paints at once. A screen still
// being fetched shows nothing in its place for those few milliseconds; the layout around it stays.
const screenLoads: (() => Promise<unknown>)[] = [];

function screen<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) {
  screenLoads.push(load);
  const Screen = lazy<ComponentType>(() => load().then((module) => ({ default: module[name] })));
  return function LazyScreen() {
    return (
      <Suspense fallback={null}>
        <Screen />
      </Suspense>
    );
  };
}

type IdleWindow = Window & { requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number };

let fetchedAhead = false;

// Fetches the other screens' code one after another while the program is idle; once per window.
// Failures are left to the screen's own first showing, which fetches again.
export function fetchScreensWhenIdle(target: IdleWindow = window) {
  if (fetchedAhead) return;
  fetchedAhead = true;
  const idle = (next: () => void) =>
    target.requestIdleCallback ? target.requestIdleCallback(next, { timeout: 5000 }) : target.setTimeout(next, 200);
  const fetchFrom = (index: number) => {
    if (index >= screenLoads.length) return;
    idle(() => {
      void screenLoads[index]()
        .catch(() => undefined)
        .finally(() => fetchFrom(index + 1));
    });
  };
  fetchFrom(0);
}

const StatisticsPage = screen(() => import('./pages/statistics/StatisticsPage'), 'StatisticsPage');
const StylePage = screen(() => import('./pages/style/StylePage'), 'StylePage');
const NotesPage = screen(() => import('./pages/notes/NotesPage'), 'NotesPage');
const DictionaryPage = screen(() => import('./pages/dictionary/DictionaryPage'), 'DictionaryPage');
const SnippetsPage = screen(() => import('./pages/snippets/SnippetsPage'), 'SnippetsPage');
const CommunityPage = screen(() => import('./pages/community/CommunityPage'), 'CommunityPage');
const CreateTeamPage = screen(() => import('./pages/teams/CreateTeamPage'), 'CreateTeamPage');
const InvitationPage = screen(() => import('./pages/teams/InvitationPage'), 'InvitationPage');
const InviteMembersPage = screen(() => import('./pages/teams/InviteMembersPage'), 'InviteMembersPage');
const LeaveTeamPage = screen(() => import('./pages/teams/LeaveTeamPage'), 'LeaveTeamPage');
const OnboardingTeamInvitePage = screen(
  () => import('./pages/teams/OnboardingTeamInvitePage'),
  'OnboardingTeamInvitePage',
);
const TeamCreatedPage = screen(() => import('./pages/teams/TeamCreatedPage'), 'TeamCreatedPage');
const TeamSettingsPage = screen(() => import('./pages/teams/TeamSettingsPage'), 'TeamSettingsPage');
const HelpPage = screen(() => import('./pages/help/HelpPage'), 'HelpPage');
const NotificationSettingsPage = screen(
  () => import('./pages/settings/NotificationSettingsPage'),
  'NotificationSettingsPage',
);
const OnboardingLearnPage = screen(
  () => import('./pages/onboarding/OnboardingLearnPage'),
  'OnboardingLearnPage',
);
const OnboardingPermissionsPage = screen(
  () => import('./pages/onboarding/OnboardingPermissionsPage'),
  'OnboardingPermissionsPage',
);
const OnboardingSetupPage = screen(
  () => import('./pages/onboarding/OnboardingSetupPage'),
  'OnboardingSetupPage',
);
const OnboardingSuccessPage = screen(
  () => import('./pages/onboarding/OnboardingSuccessPage'),
  'OnboardingSuccessPage',
);
const OnboardingPrivacyPage = screen(
  () => import('./pages/onboarding/OnboardingPrivacyPage'),
  'OnboardingPrivacyPage',
);
const OnboardingSurveyPage = screen(
  () => import('./pages/onboarding/OnboardingSurveyPage'),
  'OnboardingSurveyPage',
);
const OnboardingThemePage = screen(
  () => import('./pages/onboarding/OnboardingThemePage'),
  'OnboardingThemePage',
);
const LanguagesSettingsPage = screen(
  () => import('./pages/settings/LanguagesSettingsPage'),
  'LanguagesSettingsPage',
);
const SystemSettingsPage = screen(() => import('./pages/settings/SystemSettingsPage'), 'SystemSettingsPage');
const ForgotPasswordPage = screen(() => import('./pages/auth/ForgotPasswordPage'), 'ForgotPasswordPage');
const GoogleCallbackPage = screen(() => import('./pages/auth/GoogleCallbackPage'), 'GoogleCallbackPage');
const LoginPage = screen(() => import('./pages/auth/LoginPage'), 'LoginPage');
const RegisterPage = screen(() => import('./pages/auth/RegisterPage'), 'RegisterPage');
const ResetPasswordPage = screen(() => import('./pages/auth/ResetPasswordPage'), 'ResetPasswordPage');
const VerifyEmailPage = screen(() => import('./pages/auth/VerifyEmailPage'), 'VerifyEmailPage');
const GeneralSettingsPage = screen(
  () => import('./pages/settings/GeneralSettingsPage'),
  'GeneralSettingsPage',
);
const SettingsPage = screen(() => import('./pages/settings/SettingsPage'), 'SettingsPage');
const AccountSettingsPage = screen(
  () => import('./pages/settings/AccountSettingsPage'),
  'AccountSettingsPage',
);
const ExperimentalSettingsPage = screen(
  () => import('./pages/settings/ExperimentalSettingsPage'),
  'ExperimentalSettingsPage',
);
const PrivacySettingsPage = screen(
  () => import('./pages/settings/PrivacySettingsPage'),
  'PrivacySettingsPage',
);
const VibeCodingSettingsPage = screen(
  () => import('./pages/settings/VibeCodingSettingsPage'),
  'VibeCodingSettingsPage',
);

// The gates count the session's first reads once for the window, around every route.
export function AppRoutes() {
  // After the first screen's commit; the fetches themselves wait for idle time.
  useEffect(() => fetchScreensWhenIdle(), []);
  return (
    <FirstReadsProvider>
      <RouteTable />
    </FirstReadsProvider>
  );
}

// Every redirect replaces the current history entry, so Back never returns to an address that only
// forwards again.
function RouteTable() {
  return (
    <Routes>
      <Route element={<PublicAuthGate />}>
        <Route path="/auth/get-started" element={<GetStartedPage />} />
        <Route path="/auth/login" element={<LoginPage />} />
        <Route path="/auth/register" element={<RegisterPage />} />
        <Route path="/auth/forgot-password" element={<ForgotPasswordPage />} />
        <Route path="/auth/reset-password" element={<ResetPasswordPage />} />
      </Route>
      <Route path="/auth/google-callback" element={<GoogleCallbackPage />} />
      <Route path="/auth/verify-email" element={<VerifyEmailPage />} />

      <Route element={<OnboardingGate />}>
        <Route path="/onboarding" element={<Navigate to="/onboarding/theme" replace />} />
        <Route path="/onboarding/team-invite" element={<OnboardingTeamInvitePage />} />
        <Route path="/onboarding/theme" element={<OnboardingThemePage />} />
        <Route path="/onboarding/survey" element={<OnboardingSurveyPage />} />
        <Route path="/onboarding/privacy" element={<OnboardingPrivacyPage />} />
        <Route path="/onboarding/permissions" element={<OnboardingPermissionsPage />} />
        <Route path="/onboarding/setup" element={<OnboardingSetupPage />} />
        <Route path="/onboarding/learn" element={<OnboardingLearnPage />} />
      </Route>
      <Route path="/onboarding/success" element={<OnboardingSuccessPage />} />

      <Route element={<RequireAppAccess permissions={<PermissionsPage />} />}>
        <Route path="/teams/create" element={<CreateTeamPage />} />
        <Route path="/teams/create/invite" element={<InviteMembersPage />} />
        <Route path="/teams/create/success" element={<TeamCreatedPage />} />
        <Route path="/teams/leave" element={<LeaveTeamPage />} />
        <Route path="/invitations/:token" element={<InvitationPage />} />
        <Route element={<AppLayout communityChip={<CommunityBadge />} behind={<NotesCapture />} />}>
          <Route path="/" element={<HomePage />} />
          <Route path="/settings" element={<SettingsPage />} />
          <Route path="/settings/general" element={<GeneralSettingsPage />} />
          <Route path="/settings/system" element={<SystemSettingsPage />} />
          <Route path="/settings/languages" element={<LanguagesSettingsPage />} />
          <Route path="/settings/experimental" element={<ExperimentalSettingsPage />} />
          <Route path="/settings/vibe-coding" element={<VibeCodingSettingsPage />} />
          <Route path="/settings/privacy" element={<PrivacySettingsPage />} />
          <Route path="/settings/account" element={<AccountSettingsPage />} />
          <Route path="/settings/team" element={<TeamSettingsPage />} />
          <Route path="/settings/notifications" element={<NotificationSettingsPage />} />
          <Route path="/help" element={<HelpPage />} />
          <Route path="/dictionary" element={<DictionaryPage />} />
          <Route path="/snippets" element={<SnippetsPage />} />
          <Route path="/style" element={<StylePage />} />
          <Route path="/notes" element={<NotesPage />} />
          <Route path="/statistics" element={<StatisticsPage />} />
          <Route path="/community" element={<CommunityPage />} />
        </Route>
      </Route>

      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
