// The community page ("/community"): the rankings with likes for a member, the presentation and
// the join flow for anyone else, the welcome after a join and the celebration of a climb.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Spinner } from '../../components/ui/Spinner';
import { useAuth } from '../../providers/AuthProvider';
import { useCommunity, type RankingEntry, type RankingsResponse } from '../../providers/CommunityProvider';
import { playConfettiVolley } from '../onboarding/successConfetti';
import { celebration } from '../teams/celebration';
import { AchievementCelebration } from './AchievementCelebration';
import { CommunityInfoScreen } from './CommunityInfoScreen';
import { CommunityJoinFlow } from './CommunityJoinFlow';
import { RankingRow, RankingsPodium, TopRankCard } from './RankingViews';
import { TrophyAnimation } from './TrophyAnimation';

// The own row counts as seen while a tenth of it shows; the observer also reports entering and
// leaving the view.
const OWN_ROW_THRESHOLD = 0.1;

export function CommunityPage() {
  const { hasNewAchievement, isMember, isLoading, rankings, refreshRankings } = useCommunity();
  const { status, accessToken } = useAuth();
  const [welcome, setWelcome] = useState(false);
  const [joinOpen, setJoinOpen] = useState(false);
  const wasMember = useRef(isMember);
  const confettiFired = useRef(false);

  useEffect(() => {
    if (!wasMember.current && isMember) setWelcome(true);
    wasMember.current = isMember;
  }, [isMember]);

  useEffect(() => {
    if (!welcome || confettiFired.current) return;
    confettiFired.current = true;
    playConfettiVolley((options) => celebration.fire(options));
  }, [welcome]);

  useEffect(() => {
    if (isMember && !welcome) void refreshRankings();
  }, [isMember, welcome, status, accessToken, refreshRankings]);

  let content;
  if (hasNewAchievement) content = <AchievementCelebration />;
  else if (welcome) content = <WelcomeCard onContinue={() => (setWelcome(false), void refreshRankings())} />;
  else if (!isMember) content = joinOpen ? <CommunityJoinFlow /> : <CommunityInfoScreen onJoin={() => setJoinOpen(true)} />;
  else if (isLoading && !rankings)
    content = (
      <div className="flex justify-center py-16">
        <Spinner className="h-8 w-8" />
      </div>
    );
  else if (!rankings) content = null;
  else content = <RankingsView rankings={rankings} />;
  return <div data-page="CommunityPage">{content}</div>;
}

function WelcomeCard({ onContinue }: { onContinue: () => void }) {
  const { t } = useTranslation('community');
  return (
    <div data-community-welcome="" className="mx-auto flex max-w-md flex-col items-center gap-4 rounded-2xl border border-brand-primary/20 bg-brand-primary/5 p-8 text-center">
      <TrophyAnimation position={2} style={{ width: 280, height: 280 }} />
      <h1 className="text-2xl font-bold">{t('welcome.title')}</h1>
      <p className="text-muted-foreground">{t('welcome.subtitle')}</p>
      <Button className="w-full" onClick={onContinue}>
        {t('welcome.continue')}
      </Button>
    </div>
  );
}

const firstAt = (entries: RankingEntry[], position: number) => entries.find((entry) => entry.position === position);

function RankingsView({ rankings }: { rankings: RankingsResponse }) {
  const { t } = useTranslation('community');
  const { profile } = useCommunity();
  const [ownOutOfView, setOwnOutOfView] = useState(false);
  const ownRow = useRef<HTMLDivElement | null>(null);
  const profileId = profile?.id;
  const entries = rankings.rankings;
  const top = firstAt(entries, 1);
  const podium = [2, 3, 4].map((position) => firstAt(entries, position));
  const rows = entries.filter((entry) => entry.position > 4);
  // The user's own row sent apart, unless the list already holds it: the user is shown once.
  const sent = rankings.user_entry;
  const userEntry = sent && !entries.some((entry) => entry.id === sent.id) ? sent : undefined;
  const ownEntry = userEntry ?? entries.find((entry) => entry.id === profileId);

  useEffect(() => {
    const row = ownRow.current;
    if (!profile || !row) return;
    const watch = new IntersectionObserver(
      (changes) => {
        const last = changes.at(-1);
        if (last) setOwnOutOfView(!last.isIntersecting);
      },
      { threshold: OWN_ROW_THRESHOLD },
    );
    watch.observe(row);
    return () => watch.disconnect();
  }, [profile, rankings]);

  // The own row of the list, unless the service sent it apart.
  const ownRowRef = useCallback((id: string) => (!userEntry && id === profileId ? ownRow : undefined), [userEntry, profileId]);
  const pinned = ownOutOfView && ownEntry;

  return (
    <div data-rankings="" className={pinned ? 'flex flex-col gap-4 pb-20' : 'flex flex-col gap-4'}>
      <h1 className="text-2xl font-bold">{t('page.title')}</h1>
      {top && <TopRankCard entry={top} isOwn={top.id === profileId} />}
      {podium.some(Boolean) && <RankingsPodium entries={podium} profileId={profileId} />}
      <div className="flex flex-col gap-2">
        {rows.map((entry) => (
          <div key={entry.id} ref={ownRowRef(entry.id)}>
            <RankingRow entry={entry} isOwn={entry.id === profileId} />
          </div>
        ))}
        {userEntry && (
          <div ref={ownRow}>
            <RankingRow entry={userEntry} isOwn />
          </div>
        )}
      </div>
      {pinned && (
        <div data-pinned-own-row="" className="sticky bottom-0 -mx-1">
          <RankingRow entry={ownEntry} isOwn highlighted />
        </div>
      )}
    </div>
  );
}
