// Stand-ins for the providers, gates, layout and pages that later work fills in. Each keeps the name
// and the place of the real one: a provider renders its children and its hook answers a value of the
// real shape; a gate lets its child routes through; a page is an empty element naming itself. Each
// is replaced by moving its name to the real module and importing it from there.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useAuth } from './providers/AuthProvider';

export interface TeamValue {
  currentTeam: { id: string; name: string } | null;
  hasTeam: boolean;
  pendingInvitations: { team_name: string; inviter_name: string; token: string }[];
  isLoading: boolean;
}

const noTeam: TeamValue = { currentTeam: null, hasTeam: false, pendingInvitations: [], isLoading: true };
const TeamContext = createContext<TeamValue>(noTeam);

// No team and no invitations. Its "read" runs while the session is being restored and once more at
// each sign-in, ending only after a render has shown it loading, so the gates see a first read begin
// and end as with a real one (ended at once, the two states could fall into one render and the gates
// would wait for a read they never saw).
export function TeamProvider({ children }: { children: ReactNode }) {
  const { status } = useAuth();
  const [isLoading, setIsLoading] = useState(true);
  useEffect(() => {
    if (status === 'loading') return;
    setIsLoading(status === 'authenticated');
  }, [status]);
  useEffect(() => {
    if (!isLoading || status !== 'authenticated') return;
    const timer = setTimeout(() => setIsLoading(false), 0);
    return () => clearTimeout(timer);
  }, [isLoading, status]);
  const value = useMemo(() => ({ ...noTeam, isLoading }), [isLoading]);
  return <TeamContext.Provider value={value}>{children}</TeamContext.Provider>;
}

export const useTeam = () => useContext(TeamContext);

// For tests of the gates and pages: a team value given outright.
export const TeamContextProvider = TeamContext.Provider;

// The community provider is real; its names stay reachable here for code written while it was a
// placeholder.
export { CommunityProvider, useCommunity } from './providers/CommunityProvider';

function page(name: string) {
  const Page = () => <div data-page={name} />;
  Page.displayName = name;
  return Page;
}

export const OnboardingTeamInvitePage = page('OnboardingTeamInvitePage');
export const CreateTeamPage = page('CreateTeamPage');
export const InviteMembersPage = page('InviteMembersPage');
export const TeamCreatedPage = page('TeamCreatedPage');
export const LeaveTeamPage = page('LeaveTeamPage');
export const InvitationPage = page('InvitationPage');
export const HomePage = page('HomePage');
export const TeamSettingsPage = page('TeamSettingsPage');
export const DictionaryPage = page('DictionaryPage');
export const SnippetsPage = page('SnippetsPage');
export const StylePage = page('StylePage');
export const NotesPage = page('NotesPage');
export const StatisticsPage = page('StatisticsPage');
export const CommunityPage = page('CommunityPage');
