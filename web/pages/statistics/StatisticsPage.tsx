// The statistics page at "/statistics": the range, the scope, the figures, the chart and the ranking.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuth } from '../../providers/AuthProvider';
import { RangePresetMenu } from './RangePresetMenu';
import { SavedTimeChart } from './SavedTimeChart';
import { ScopeSelector } from './ScopeSelector';
import { SummaryCards } from './SummaryCards';
import { TopContributors } from './TopContributors';
import { DEFAULT_RANGE_PRESET, getRangePreset, type DateRange, type RangePresetId } from './rangePresets';
import { TEAM_SCOPE } from './statisticsSummary';
import { useStatistics } from './useStatistics';

export function StatisticsPage() {
  const { t } = useTranslation('statistics');
  const { user, accessToken } = useAuth();
  const createdAt = user?.created_at ?? null;
  const [choice, setChoice] = useState<{ presetId: RangePresetId; range: DateRange }>(() => ({
    presetId: DEFAULT_RANGE_PRESET,
    range: getRangePreset(DEFAULT_RANGE_PRESET).build(new Date(), createdAt),
  }));
  const [scope, setScope] = useState(TEAM_SCOPE);
  const { summary, byDay, members, hasTeam, isLoading, error } = useStatistics(choice.range, scope, { accessToken });
  const userId = user?.id ?? null;

  return (
    <div className="flex h-full flex-col gap-6 overflow-y-auto p-6" data-page="StatisticsPage">
      <div className="flex flex-col gap-4 sm:flex-row sm:items-start sm:justify-between">
        <div>
          <h1 className="text-2xl font-semibold">{t('title')}</h1>
          <p className="text-muted-foreground">{t('subtitle')}</p>
        </div>
        <RangePresetMenu
          presetId={choice.presetId}
          range={choice.range}
          userCreatedAt={createdAt}
          onChange={(presetId, range) => setChoice({ presetId, range })}
        />
      </div>
      {hasTeam && userId && <ScopeSelector scope={scope} members={members} currentUserId={userId} onChange={setScope} />}
      {error && (
        <div className="rounded-lg bg-destructive/10 p-3 text-sm text-destructive" role="alert">
          {error}
        </div>
      )}
      <SummaryCards summary={summary} isLoading={isLoading} />
      {/* The home page's strip counts this computer's history for all time; these figures come from
          elsewhere, and the page says so rather than let the two seem to disagree. */}
      <p className="-mt-3 text-xs text-muted-foreground" data-statistics-source>
        {t(hasTeam && scope !== userId ? 'source.team' : 'source.own')}
      </p>
      <SavedTimeChart byDay={byDay} isLoading={isLoading} />
      {hasTeam && scope === TEAM_SCOPE && userId && (
        <TopContributors members={members} currentUserId={userId} onSelectMember={setScope} />
      )}
    </div>
  );
}
