// The three forms of a ranking entry: the first place's card, the podium of places 2 to 4 and the
// rows below. Usernames are plain text.
import { Trophy, User } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { getApiBaseUrl } from '../../api/client';
import { mergeClassNames } from '../../lib/mergeClassNames';
import type { PositionTier, RankingEntry } from '../../providers/CommunityProvider';
import { LikeButton } from './LikeButton';
import { PAGE_TROPHY_COLOURS, TIER_LABELS, formatWords, formatWpm, pictureAddress } from './display';

// The entry's picture in a round frame; the user icon without one, for one of another origin, or
// when it fails to load.
export function EntryPicture({ image, size }: { image?: string; size: number }) {
  const address = pictureAddress(image, getApiBaseUrl());
  const [failed, setFailed] = useState<string | null>(null);
  const box = { width: size, height: size };
  if (!address || failed === address)
    return (
      <span data-entry-picture="none" style={box} className="inline-flex shrink-0 items-center justify-center rounded-full bg-muted text-muted-foreground">
        <User style={{ width: size * 0.55, height: size * 0.55 }} />
      </span>
    );
  return (
    <img
      src={address}
      alt=""
      data-entry-picture="image"
      style={box}
      className="shrink-0 rounded-full object-cover"
      onError={() => setFailed(address)}
    />
  );
}

function Figures({ entry, className }: { entry: RankingEntry; className?: string }) {
  const { i18n } = useTranslation();
  return (
    <span className={mergeClassNames('flex gap-2 text-muted-foreground', className)}>
      <span data-entry-words="">{formatWords(entry.total_words, i18n.language)}</span>
      <span data-entry-wpm="">{formatWpm(entry.avg_wpm)}</span>
    </span>
  );
}

function Name({ entry, className }: { entry: RankingEntry; className?: string }) {
  return (
    <span data-entry-name="" title={entry.username} className={mergeClassNames('truncate font-medium', className)}>
      {entry.username}
    </span>
  );
}

const like = (entry: RankingEntry, own: boolean, size: 'sm' | 'md'): ReactNode =>
  own ? null : <LikeButton entryId={entry.id} liked={entry.liked_by_user} count={entry.likes_received} size={size} />;

export function TopRankCard({ entry, isOwn }: { entry: RankingEntry; isOwn: boolean }) {
  return (
    <div data-top-rank={entry.id} className="flex items-center gap-4 rounded-2xl border border-brand-primary/20 bg-brand-primary/5 p-5">
      <EntryPicture image={entry.image} size={56} />
      <div className="flex min-w-0 flex-1 items-center gap-3">
        <div className="flex min-w-0 flex-col">
          <Name entry={entry} className="text-lg" />
          <Figures entry={entry} className="text-sm" />
        </div>
        {like(entry, isOwn, 'md')}
      </div>
      <div className="flex flex-col items-center">
        <Trophy style={{ width: 40, height: 40, color: PAGE_TROPHY_COLOURS[1] }} />
        <span className="text-xs font-semibold">{TIER_LABELS[1]}</span>
      </div>
      <span className="text-4xl font-bold">#{entry.position}</span>
    </div>
  );
}

export function PodiumEntry({ entry, tier, isOwn, isGold }: { entry: RankingEntry; tier: PositionTier; isOwn: boolean; isGold: boolean }) {
  return (
    <div data-podium-entry={entry.id} data-tier={tier} className="flex flex-col items-center gap-1 rounded-xl border bg-background p-3">
      <span className={mergeClassNames('font-bold', isGold ? 'text-2xl' : 'text-lg')}>#{entry.position}</span>
      <Trophy style={{ width: isGold ? 56 : 40, height: isGold ? 56 : 40, color: PAGE_TROPHY_COLOURS[entry.position] }} />
      <div className="flex items-center gap-1.5">
        <EntryPicture image={entry.image} size={isGold ? 32 : 24} />
        <Name entry={entry} className="max-w-[80px] text-sm" />
        {like(entry, isOwn, 'sm')}
      </div>
      <Figures entry={entry} className="text-xs" />
    </div>
  );
}

// Places 3, 2 and 4 from left to right, the side columns a little lower; a missing place leaves
// its column empty.
export function RankingsPodium({ entries, profileId }: { entries: (RankingEntry | undefined)[]; profileId?: string }) {
  const [second, third, fourth] = entries;
  const columns: [RankingEntry | undefined, PositionTier, boolean][] = [
    [third, 'silver', false],
    [second, 'gold', true],
    [fourth, 'bronze', false],
  ];
  return (
    <div data-podium="" className="grid grid-cols-3 items-start gap-3">
      {columns.map(([entry, tier, gold]) => (
        <div key={tier} data-podium-column={tier} className={gold ? '' : 'mt-6'}>
          {entry && <PodiumEntry entry={entry} tier={tier} isOwn={entry.id === profileId} isGold={gold} />}
        </div>
      ))}
    </div>
  );
}

export function RankingRow({ entry, isOwn, highlighted = false }: { entry: RankingEntry; isOwn: boolean; highlighted?: boolean }) {
  return (
    <div
      data-ranking-row={entry.id}
      data-own={isOwn || undefined}
      className={mergeClassNames(
        'flex items-center gap-3 rounded-xl p-3',
        isOwn || highlighted ? 'bg-brand-primary/10' : 'border bg-background',
        highlighted && 'shadow-lg',
      )}
    >
      <span className="w-10 shrink-0 font-bold">#{entry.position}</span>
      <EntryPicture image={entry.image} size={36} />
      <Name entry={entry} className="min-w-0 flex-1" />
      <Figures entry={entry} className="text-sm" />
      {like(entry, isOwn, 'md')}
    </div>
  );
}
