// The four figures of the range: time saved, words, dictations and the average speed.
import { Clock, FileText, Mic, Zap, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { formatCompactNumber, formatSavedTime } from '../../lib/savedTime';
import type { StatisticsSummary } from './statisticsSummary';

export interface SummaryCardProps {
  icon: LucideIcon;
  label: string;
  value: string;
  isLoading: boolean;
}

export function SummaryCard({ icon: Icon, label, value, isLoading }: SummaryCardProps) {
  return (
    <div className="rounded-xl border border-border bg-card p-5" data-summary-card>
      <Icon className="h-5 w-5 text-brand-primary" aria-hidden="true" />
      <div className="mt-3">
        {isLoading ? (
          <div className="h-7 w-16 animate-pulse rounded-md bg-muted" data-summary-placeholder />
        ) : (
          <p className="text-2xl font-semibold tracking-tight" data-summary-value>
            {value}
          </p>
        )}
      </div>
      <p className="text-sm text-muted-foreground">{label}</p>
    </div>
  );
}

export function SummaryCards({ summary, isLoading }: { summary: StatisticsSummary; isLoading: boolean }) {
  const { t } = useTranslation('statistics');
  const cards: [LucideIcon, string, string][] = [
    [Clock, 'summary.savedTime', formatSavedTime(summary.totalWords)],
    [FileText, 'summary.words', formatCompactNumber(summary.totalWords)],
    [Mic, 'summary.dictations', formatCompactNumber(summary.totalDictations)],
    [Zap, 'summary.avgWpm', summary.avgWpm > 0 ? String(summary.avgWpm) : '—'],
  ];
  return (
    <div className="grid grid-cols-2 gap-4 sm:grid-cols-4">
      {cards.map(([icon, key, value]) => (
        <SummaryCard key={key} icon={icon} label={t(key)} value={value} isLoading={isLoading} />
      ))}
    </div>
  );
}
