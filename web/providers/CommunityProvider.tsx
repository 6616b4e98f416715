// The signed-in user's standing in the public rankings: the community profile, the last rankings,
// the position with its tier, and a climb into the first four places that waits to be celebrated.
// The only user of the community client. Nothing is kept between runs.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { storedAccessToken } from '../api/client';
import {
  getCommunityClient,
  type CommunityProfile,
  type RankingEntry,
  type RankingsResponse,
} from '../api/community';
import { getDashboardStats } from '../lib/db';
import { useAuth } from './AuthProvider';

export type { CommunityProfile, RankingEntry, RankingsResponse };

export type PositionTier = 'platinum' | 'gold' | 'silver' | 'bronze' | 'numbered';

const TIERS: Record<number, PositionTier> = { 1: 'platinum', 2: 'gold', 3: 'silver', 4: 'bronze' };

export function getPositionTier(position: number): PositionTier {
  return TIERS[position] ?? 'numbered';
}

export interface CommunitySyncResult {
  success: boolean;
  skipped?: boolean;
  error?: string;
  positionChanged?: boolean;
  newPosition?: number;
  previousPosition?: number;
}

export interface CommunityContextValue {
  profile: CommunityProfile | null;
  rankings: RankingsResponse | null;
  isMember: boolean;
  isLoading: boolean;
  position: number;
  positionTier: PositionTier;
  hasNewAchievement: boolean;
  achievementPosition: number | null;
  joinCommunity: (username: string) => Promise<void>;
  checkUsername: (username: string) => Promise<{ available: boolean }>;
  refreshRankings: () => Promise<void>;
  toggleLike: (entryId: string) => Promise<void>;
  syncStats: () => Promise<CommunitySyncResult>;
  uploadImage: (file: Blob) => Promise<string>;
  dismissAchievement: () => void;
}

const CommunityContext = createContext<CommunityContextValue | null>(null);

// A signed-in user's profile may still be on its way when the first dictation ends.
export const PROFILE_WAIT_PAUSES = 10;
export const PROFILE_WAIT_MS = 200;
// The join's first sync, once the service has the new member.
export const JOIN_SYNC_DELAY_MS = 500;
// Places 1 to 4 are celebrated when reached from further down.
const ACHIEVEMENT_PLACES = 4;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const present = <T,>(value: T | null | undefined): value is T => value !== null && value !== undefined;

export function CommunityProvider({ children }: { children: ReactNode }) {
  const { status, accessToken, user } = useAuth();
  const [profile, setProfileState] = useState<CommunityProfile | null>(null);
  const [rankings, setRankings] = useState<RankingsResponse | null>(null);
  const [isLoading, setIsLoading] = useState(false);
  const [achievementPosition, setAchievementPosition] = useState<number | null>(null);

  // The newest session values and profile for the asynchronous work, which outlives the render that
  // started it: a sync waiting for the profile, or one that a second sync overtook, sees them.
  const session = useRef({ status, accessToken, user });
  session.current = { status, accessToken, user };
  const profileRef = useRef<CommunityProfile | null>(null);
  // Moves on at every sign-out: work started for the earlier session writes nothing afterwards, so
  // the last user's figures never come back once the profile has been cleared.
  const generation = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  // Applied to the newest profile, never to a copy taken when the work started.
  const updateProfile = useCallback((change: (current: CommunityProfile | null) => CommunityProfile | null) => {
    const next = change(profileRef.current);
    profileRef.current = next;
    setProfileState(next);
  }, []);

  // The client reads the token store for every request it builds, so a refresh made anywhere in
  // the window (another client's 401, the periodic check) reaches it without waiting for a render.
  useEffect(() => {
    if (accessToken) getCommunityClient().setTokenGetter(storedAccessToken);
  }, [accessToken]);

  useEffect(() => {
    if (status === 'unauthenticated') {
      generation.current += 1;
      updateProfile(() => null);
      setRankings(null);
      return;
    }
    if (status !== 'authenticated') return;
    if (!accessToken) {
      updateProfile(() => null);
      return;
    }
    let current = true;
    void (async () => {
      let loaded: CommunityProfile | null = null;
      try {
        loaded = await getCommunityClient().getProfile();
      } catch (error) {
        console.warn('[Community] Failed to load the profile:', error);
      }
      // A load that a newer token or a sign-out overtook changes nothing.
      if (current) updateProfile(() => loaded);
    })();
    return () => {
      current = false;
    };
  }, [status, accessToken, updateProfile]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const refreshRankings = useCallback(async () => {
    const { status: now, accessToken: token } = session.current;
    if (!token || now !== 'authenticated') return;
    const started = generation.current;
    setIsLoading(true);
    try {
      const answer = await getCommunityClient().getRankings();
      if (started !== generation.current) return;
      setRankings(answer);
      if (present(answer.user_position)) {
        const userPosition = answer.user_position;
        updateProfile((held) => (held && held.position !== userPosition ? { ...held, position: userPosition } : held));
      }
    } catch (error) {
      console.warn('[Community] Failed to refresh rankings:', error);
    } finally {
      setIsLoading(false);
    }
  }, [updateProfile]);

  const syncStats = useCallback(async (): Promise<CommunitySyncResult> => {
    const { accessToken: token, status: now, user: who } = session.current;
    let held = profileRef.current;
    if (!held && token && now === 'authenticated' && who) {
      for (let pause = 0; pause < PROFILE_WAIT_PAUSES && !profileRef.current; pause++) await sleep(PROFILE_WAIT_MS);
      held = profileRef.current;
      if (!held) return { success: false, skipped: true, error: 'Profile not loaded after wait' };
    }
    if (!token || now !== 'authenticated' || !who || !held) {
      const what = !token ? 'token' : !who ? 'user' : 'profile';
      return { success: false, skipped: true, error: `Missing: ${what}` };
    }

    const started = generation.current;
    const stillSession = () => started === generation.current;
    try {
      const local = await getDashboardStats(who.id);
      const previousPosition = present(held.position) ? held.position : undefined;
      const client = getCommunityClient();
      const answer = await client.syncStats(local.total_words, local.avg_wpm);
      const totalWords = present(answer.total_words) ? answer.total_words : local.total_words;
      const answerRankings = await client.getRankings();
      if (!stillSession()) return { success: false, error: 'Failed to sync stats' };
      setRankings(answerRankings);
      const found = present(answerRankings.user_position) ? answerRankings.user_position : answer.new_position;
      const newPosition = present(found) ? found : undefined;

      updateProfile((current) =>
        current
          ? {
              ...current,
              total_words: totalWords,
              avg_wpm: local.avg_wpm,
              ranking_score: answer.ranking_score,
              position: newPosition,
              previous_position: previousPosition,
            }
          : current,
      );
      // A climb into the first places from further down; a lost position (none, or 0) is no climb.
      if (
        previousPosition !== undefined &&
        newPosition !== undefined &&
        previousPosition > ACHIEVEMENT_PLACES &&
        newPosition >= 1 &&
        newPosition <= ACHIEVEMENT_PLACES &&
        newPosition < previousPosition
      ) {
        setAchievementPosition(newPosition);
      }
      return { success: true, positionChanged: newPosition !== previousPosition, newPosition, previousPosition };
    } catch (error) {
      console.warn('[Community] Failed to sync stats:', error);
      return { success: false, error: 'Failed to sync stats' };
    }
  }, [updateProfile]);

  const joinCommunity = useCallback(
    async (username: string) => {
      const started = generation.current;
      const answer = await getCommunityClient().joinCommunity(username);
      if (started !== generation.current) return;
      updateProfile(() => answer.profile);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        void syncStats();
      }, JOIN_SYNC_DELAY_MS);
      timers.current.add(timer);
    },
    [syncStats, updateProfile],
  );

  const toggleLike = useCallback(async (entryId: string) => {
    const started = generation.current;
    const { liked, total_likes } = await getCommunityClient().toggleLike(entryId);
    if (started !== generation.current) return;
    setRankings((held) =>
      held
        ? {
            ...held,
            rankings: held.rankings.map((entry) =>
              entry.id === entryId ? { ...entry, liked_by_user: liked, likes_received: total_likes } : entry,
            ),
          }
        : held,
    );
  }, []);

  const uploadImage = useCallback(
    async (file: Blob) => {
      const started = generation.current;
      const { image_url } = await getCommunityClient().uploadImage(file);
      if (started === generation.current) updateProfile((held) => (held ? { ...held, image: image_url } : held));
      return image_url;
    },
    [updateProfile],
  );

  const checkUsername = useCallback((username: string) => getCommunityClient().checkUsername(username), []);
  const dismissAchievement = useCallback(() => setAchievementPosition(null), []);

  const value = useMemo<CommunityContextValue>(() => {
    const position = profile?.position ?? 0;
    return {
      profile,
      rankings,
      isMember: profile !== null,
      isLoading,
      position,
      positionTier: getPositionTier(position),
      hasNewAchievement: achievementPosition !== null,
      achievementPosition,
      joinCommunity,
      checkUsername,
      refreshRankings,
      toggleLike,
      syncStats,
      uploadImage,
      dismissAchievement,
    };
  }, [profile, rankings, isLoading, achievementPosition, joinCommunity, checkUsername, refreshRankings, toggleLike, syncStats, uploadImage, dismissAchievement]);

  return <CommunityContext.Provider value={value}>{children}</CommunityContext.Provider>;
}

export function useCommunity(): CommunityContextValue {
  const value = useContext(CommunityContext);
  if (!value) throw new Error('useCommunity must be used within a CommunityProvider');
  return value;
}

// For tests of the pages: a community value given outright.
export const CommunityContextProvider = CommunityContext.Provider;
