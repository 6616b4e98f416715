import { Navigate, Route, Routes } from 'react-router';
import { StatisticsPage } from './pages/statistics/StatisticsPage';
import { StylePage } from './pages/style/StylePage';
import { NotesPage } from './pages/notes/NotesPage';
import { DictionaryPage } from './pages/dictionary/DictionaryPage';
import { SnippetsPage } from './pages/snippets/SnippetsPage';
import { CommunityPage } from './pages/community/CommunityPage';
import { HomePage } from './pages/home/HomePage';
import { CreateTeamPage } from './pages/teams/CreateTeamPage';
import { InvitationPage } from './pages/teams/InvitationPage';
import { InviteMembersPage } from './pages/teams/InviteMembersPage';
import { LeaveTeamPage } from './pages/teams/LeaveTeamPage';
import { OnboardingTeamInvitePage } from './pages/teams/OnboardingTeamInvitePage';
import { TeamCreatedPage } from './pages/teams/TeamCreatedPage';
import { TeamSettingsPage } from './pages/teams/TeamSettingsPage';
import { FirstReadsProvider } from './components/gates/firstReads';
import { AppLayout } from './components/layout/AppLayout';
import { HelpPage } from './pages/help/HelpPage';
import { NotificationSettingsPage } from './pages/settings/NotificationSettingsPage';
import { OnboardingGate, PublicAuthGate, RequireAppAccess } from './components/gates/gates';
import { OnboardingLearnPage } from './pages/onboarding/OnboardingLearnPage';
import { OnboardingPermissionsPage } from './pages/onboarding/OnboardingPermissionsPage';
import { OnboardingSetupPage } from './pages/onboarding/OnboardingSetupPage';
import { OnboardingSuccessPage } from './pages/onboarding/OnboardingSuccessPage';
import { OnboardingPrivacyPage } from './pages/onboarding/OnboardingPrivacyPage';
import { OnboardingSurveyPage } from './pages/onboarding/OnboardingSurveyPage';
import { OnboardingThemePage } from './pages/onboarding/OnboardingThemePage';
import { LanguagesSettingsPage } from './pages/settings/LanguagesSettingsPage';
import { SystemSettingsPage } from './pages/settings/SystemSettingsPage';
import { ForgotPasswordPage } from './pages/auth/ForgotPasswordPage';
import { GetStartedPage } from './pages/auth/GetStartedPage';
import { GoogleCallbackPage } from './pages/auth/GoogleCallbackPage';
import { LoginPage } from './pages/auth/LoginPage';
import { RegisterPage } from './pages/auth/RegisterPage';
import { ResetPasswordPage } from './pages/auth/ResetPasswordPage';
import { VerifyEmailPage } from './pages/auth/VerifyEmailPage';
import { GeneralSettingsPage } from './pages/settings/GeneralSettingsPage';
import { SettingsPage } from './pages/settings/SettingsPage';
import { AccountSettingsPage } from './pages/settings/AccountSettingsPage';
import { ExperimentalSettingsPage } from './pages/settings/ExperimentalSettingsPage';
import { PrivacySettingsPage } from './pages/settings/PrivacySettingsPage';
import { VibeCodingSettingsPage } from './pages/settings/VibeCodingSettingsPage';

// The gates count the session's first reads once for the window, around every route.
export function AppRoutes() {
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

      <Route element={<RequireAppAccess />}>
        <Route path="/teams/create" element={<CreateTeamPage />} />
        <Route path="/teams/create/invite" element={<InviteMembersPage />} />
        <Route path="/teams/create/success" element={<TeamCreatedPage />} />
        <Route path="/teams/leave" element={<LeaveTeamPage />} />
        <Route path="/invitations/:token" element={<InvitationPage />} />
        <Route element={<AppLayout />}>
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
