// The signed-in user's team: the team, its members, the user's role and the invitations waiting for
// the user, with the team operations every page uses. Learnt when the session signs in, read again at
// every new access token and after every operation that changes the team, forgotten at sign-out.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { storedAccessToken } from '../api/client';
import {
  getTeamsClient,
  type PendingInvitation,
  type Team,
  type TeamInvitation,
  type TeamMember,
} from '../api/teams';
import { useAuth } from './AuthProvider';

export type { PendingInvitation, Team, TeamInvitation, TeamMember };

export interface TeamContextValue {
  currentTeam: Team | null;
  teamMembers: TeamMember[];
  userRole: string | null;
  hasTeam: boolean;
  isLoading: boolean;
  error: string | null;
  pendingInvitations: PendingInvitation[];
  refreshTeamStatus: () => Promise<void>;
  checkTeamName: (name: string) => Promise<{ available: boolean; slug: string | null }>;
  createTeam: (name: string) => Promise<Team>;
  updateTeam: (fields: { name?: string }) => Promise<unknown>;
  deleteTeam: () => Promise<void>;
  sendInvitations: (emails: string[], role?: string) => Promise<{ sentCount: number; failedEmails: string[] }>;
  getInvitations: () => Promise<TeamInvitation[]>;
  cancelInvitation: (invitationId: string) => Promise<void>;
  acceptInvitation: (token: string) => Promise<Team>;
  updateMemberRole: (memberId: string, role: string) => Promise<void>;
  removeMember: (memberId: string) => Promise<void>;
  leaveTeamAndBlock: () => Promise<void>;
  declineInvitation: (token: string) => Promise<void>;
  refreshPendingInvitations: () => Promise<void>;
}

// The part of the value that the gates, the onboarding steps, the sidebar and the settings overview
// read; their tests give it outright.
export type TeamValue = Pick<TeamContextValue, 'currentTeam' | 'hasTeam' | 'pendingInvitations' | 'isLoading'> &
  Partial<TeamContextValue>;

const TeamContext = createContext<TeamValue | null>(null);

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function TeamProvider({ children }: { children: ReactNode }) {
  const { status, accessToken } = useAuth();
  const [currentTeam, setCurrentTeam] = useState<Team | null>(null);
  const [teamMembers, setTeamMembers] = useState<TeamMember[]>([]);
  const [userRole, setUserRole] = useState<string | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [pendingInvitations, setPendingInvitations] = useState<PendingInvitation[]>([]);

  // The newest session and team for operations that outlive the render that made them.
  const session = useRef({ status, accessToken });
  session.current = { status, accessToken };
  const teamRef = useRef<Team | null>(null);
  teamRef.current = currentTeam;

  // A read ends only after a render has shown it loading: the gates count the first read of a
  // session by seeing loading begin and end, and a read that answered within one render would be
  // one they never saw. `shownLoading` is what the last commit showed; the waiters are reads that
  // ended before a commit showed them.
  const shownLoading = useRef(true);
  const showWaiters = useRef<(() => void)[]>([]);
  useEffect(() => {
    shownLoading.current = isLoading;
    if (isLoading || status !== 'authenticated') for (const resume of showWaiters.current.splice(0)) resume();
  }, [isLoading, status]);

  const signedOutState = useCallback(() => {
    setCurrentTeam(null);
    setTeamMembers([]);
    setUserRole(null);
    setIsLoading(false);
  }, []);

  const refreshTeamStatus = useCallback(async () => {
    const { status: now, accessToken: token } = session.current;
    if (!token || now !== 'authenticated') {
      signedOutState();
      return;
    }
    const mustShow = !shownLoading.current;
    const shown = mustShow ? new Promise<void>((resume) => showWaiters.current.push(resume)) : undefined;
    setIsLoading(true);
    setError(null);
    const client = getTeamsClient();
    let namedTeam = false;
    try {
      const answer = await client.getTeamStatus();
      setCurrentTeam(answer.team);
      setUserRole(answer.role);
      if (answer.team) {
        namedTeam = true;
        setTeamMembers(await client.listMembers(answer.team.id));
      }
    } catch (failure) {
      setError(messageOf(failure, 'Failed to fetch team status'));
    }
    if (namedTeam) setPendingInvitations([]);
    else {
      setTeamMembers([]);
      try {
        setPendingInvitations(await client.getMyInvitations());
      } catch {
        setPendingInvitations([]);
      }
    }
    await shown;
    setIsLoading(false);
  }, [signedOutState]);

  // The getter reads the token store for every request, so a refresh made anywhere in the window
  // reaches the next call without waiting for a render. Installed before the read the same token
  // change starts (effects run in order); a change to no token installs nothing.
  useEffect(() => {
    if (accessToken) getTeamsClient().setTokenGetter(storedAccessToken);
  }, [accessToken]);

  useEffect(() => {
    if (status === 'authenticated') void refreshTeamStatus();
    else if (status === 'unauthenticated') {
      signedOutState();
      setPendingInvitations([]);
    }
  }, [status, accessToken, refreshTeamStatus, signedOutState]);

  const requireTeam = (message: string): Team => {
    const team = teamRef.current;
    if (!team) throw new Error(message);
    return team;
  };

  const checkTeamName = useCallback(async (name: string) => {
    try {
      const answer = await getTeamsClient().checkTeamName(name);
      return { available: answer.available, slug: answer.suggested_slug };
    } catch (failure) {
      setError(messageOf(failure, 'Failed to check team name'));
      return { available: false, slug: null };
    }
  }, []);

  const createTeam = useCallback(
    async (name: string) => {
      const answer = await getTeamsClient().createTeam(name);
      await refreshTeamStatus();
      return answer;
    },
    [refreshTeamStatus],
  );

  const updateTeam = useCallback(
    async (fields: { name?: string }) => {
      const team = requireTeam('No team to update');
      const answer = await getTeamsClient().updateTeam(team.id, fields);
      await refreshTeamStatus();
      return answer;
    },
    [refreshTeamStatus],
  );

  const deleteTeam = useCallback(async () => {
    const team = requireTeam('No team to delete');
    await getTeamsClient().deleteTeam(team.id);
    await refreshTeamStatus();
  }, [refreshTeamStatus]);

  const sendInvitations = useCallback(async (emails: string[], role = 'member') => {
    const team = requireTeam('No team');
    const answer = await getTeamsClient().sendInvitations(team.id, emails, role);
    return { sentCount: answer.sent_count, failedEmails: answer.failed_emails };
  }, []);

  const getInvitations = useCallback(async () => {
    const team = teamRef.current;
    if (!team) return [];
    return (await getTeamsClient().listInvitations(team.id)).invitations;
  }, []);

  const cancelInvitation = useCallback(async (invitationId: string) => {
    const team = requireTeam('No team');
    await getTeamsClient().cancelInvitation(team.id, invitationId);
  }, []);

  const acceptInvitation = useCallback(
    async (token: string) => {
      const answer = await getTeamsClient().acceptInvitation(token);
      await refreshTeamStatus();
      return answer.team;
    },
    [refreshTeamStatus],
  );

  const updateMemberRole = useCallback(
    async (memberId: string, role: string) => {
      const team = requireTeam('No team');
      await getTeamsClient().updateMemberRole(team.id, memberId, role);
      await refreshTeamStatus();
    },
    [refreshTeamStatus],
  );

  const removeMember = useCallback(
    async (memberId: string) => {
      const team = requireTeam('No team');
      await getTeamsClient().removeMember(team.id, memberId);
      await refreshTeamStatus();
    },
    [refreshTeamStatus],
  );

  const leaveTeamAndBlock = useCallback(async () => {
    const team = requireTeam('No team to leave');
    await getTeamsClient().leaveTeamAndBlock(team.id);
    await refreshTeamStatus();
  }, [refreshTeamStatus]);

  const declineInvitation = useCallback(async (token: string) => {
    await getTeamsClient().declineInvitation(token);
    setPendingInvitations((held) => held.filter((invitation) => invitation.token !== token));
  }, []);

  const refreshPendingInvitations = useCallback(async () => {
    try {
      setPendingInvitations(await getTeamsClient().getMyInvitations());
    } catch {
      setPendingInvitations([]);
    }
  }, []);

  const value = useMemo<TeamContextValue>(
    () => ({
      currentTeam,
      teamMembers,
      userRole,
      hasTeam: currentTeam !== null,
      isLoading,
      error,
      pendingInvitations,
      refreshTeamStatus,
      checkTeamName,
      createTeam,
      updateTeam,
      deleteTeam,
      sendInvitations,
      getInvitations,
      cancelInvitation,
      acceptInvitation,
      updateMemberRole,
      removeMember,
      leaveTeamAndBlock,
      declineInvitation,
      refreshPendingInvitations,
    }),
    [
      currentTeam, teamMembers, userRole, isLoading, error, pendingInvitations, refreshTeamStatus, checkTeamName,
      createTeam, updateTeam, deleteTeam, sendInvitations, getInvitations, cancelInvitation, acceptInvitation,
      updateMemberRole, removeMember, leaveTeamAndBlock, declineInvitation, refreshPendingInvitations,
    ],
  );

  return <TeamContext.Provider value={value}>{children}</TeamContext.Provider>;
}

// The full value: inside the application it is always a TeamProvider's.
export function useTeam(): TeamContextValue {
  const value = useContext(TeamContext);
  if (!value) throw new Error('useTeam must be used within a TeamProvider');
  return value as TeamContextValue;
}

// For tests of the gates and pages: a team value given outright.
export const TeamContextProvider = TeamContext.Provider;
