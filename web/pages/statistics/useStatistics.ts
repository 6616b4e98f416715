// The statistics page's figures for a range and a scope: the user's own from the service's copy of
// the history, the team's and its members' from the team statistics of that range.
//
// Both requests go through the shared clients as they are: their token getter is the stored-token
// reader, so a refresh made anywhere reaches the next request. The access token passed in only
// starts a run (a new token runs again) and, when absent, gives the empty result.
import { useEffect, useState } from 'react';
import { getTeamsClient, type TeamStats } from '../../api/teams';
import { useAuth } from '../../providers/AuthProvider';
import { useTeam } from '../../providers/TeamProvider';
import type { DateRange } from './rangePresets';
import {
  EMPTY_SUMMARY,
  computeOwnStatistics,
  computeScopedStatistics,
  type DailyStat,
  type MemberStat,
  type StatisticsSummary,
} from './statisticsSummary';
import { fetchTranscriptionsInRange } from './transcriptionsInRange';

export interface StatisticsState {
  summary: StatisticsSummary;
  byDay: DailyStat[];
  members: MemberStat[];
  isLoading: boolean;
  error: string | null;
}

export interface StatisticsResult extends StatisticsState {
  hasTeam: boolean;
}

const EMPTY: StatisticsState = { summary: EMPTY_SUMMARY, byDay: [], members: [], isLoading: false, error: null };

export function useStatistics(range: DateRange, scope: string, options: { accessToken: string | null | undefined }): StatisticsResult {
  const { user } = useAuth();
  const { hasTeam, currentTeam } = useTeam();
  const userId = user?.id ?? null;
  const teamId = currentTeam?.id ?? null;
  const { accessToken } = options;
  const startMs = range.start.getTime();
  const endMs = range.end.getTime();
  const [state, setState] = useState<StatisticsState>({ ...EMPTY, isLoading: true });

  useEffect(() => {
    // Cleared when a newer run starts or the page goes: such a run changes nothing when it ends.
    let current = true;
    setState((held) => ({ ...held, isLoading: true, error: null }));
    if (!userId || !accessToken) {
      setState(EMPTY);
      return () => void (current = false);
    }
    void (async () => {
      let next: StatisticsState;
      try {
        const start = new Date(startMs);
        const end = new Date(endMs);
        const own = computeOwnStatistics(await fetchTranscriptionsInRange(accessToken, start, end), { start, end });
        let team: TeamStats | null = null;
        if (hasTeam && teamId) team = await getTeamsClient().getTeamStats(teamId, { startDate: start, endDate: end });
        next = { ...computeScopedStatistics(own, team, scope, userId), isLoading: false, error: null };
      } catch (failure) {
        if (!current) return;
        console.error('[useStatistics] failed to load:', failure);
        next = { ...EMPTY, error: failure instanceof Error ? failure.message : 'Failed to load' };
      }
      if (current) setState(next);
    })();
    return () => void (current = false);
  }, [userId, hasTeam, teamId, scope, startMs, endMs, accessToken]);

  return { ...state, hasTeam };
}
