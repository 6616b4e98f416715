// The team's members ranked by words; pressing one makes that member the scope.
import { useTranslation } from 'react-i18next';
import { formatSavedTime } from '../../lib/savedTime';
import { memberLabel, rankContributors } from './memberLabels';
import type { MemberStat } from './statisticsSummary';

export interface TopContributorsProps {
  members: MemberStat[];
  currentUserId: string | null;
  onSelectMember: (userId: string) => void;
}

export function TopContributors({ members, currentUserId, onSelectMember }: TopContributorsProps) {
  const { t, i18n } = useTranslation('statistics');
  const ranked = rankContributors(members);
  if (ranked.length === 0) return null;
  const grouping = new Intl.NumberFormat(i18n.language);
  return (
    <div className="rounded-xl border border-border bg-card p-6" data-top-contributors>
      <h2 className="mb-3 text-base font-semibold">{t('topContributors.title')}</h2>
      <ol className="flex flex-col">
        {ranked.map((member, i) => (
          <li key={member.userId}>
            <button
              type="button"
              className="flex w-full cursor-pointer items-center gap-3 rounded-md px-2 py-2 text-left text-sm hover:bg-muted"
              onClick={() => onSelectMember(member.userId)}
              data-contributor
            >
              <span className="w-6 shrink-0 text-xs font-semibold text-muted-foreground">{i + 1}.</span>
              <span className="min-w-0 flex-1 truncate">{memberLabel(member, currentUserId, t)}</span>
              <span className="shrink-0 text-xs text-muted-foreground">
                {grouping.format(member.words)} {t('topContributors.words')}
              </span>
              <span className="shrink-0 font-medium text-foreground">{formatSavedTime(member.words)}</span>
            </button>
          </li>
        ))}
      </ol>
    </div>
  );
}
