// The bar chart of the time saved per day.
import { useTranslation } from 'react-i18next';
import { formatSavedTime } from '../../lib/savedTime';
import { CHART, chartScaleTop, formatAxisTime, gridLines, layoutBars } from './chartGeometry';
import { dateOfKey, shortDate } from './dateText';
import { toLocalDateKey, type DailyStat } from './statisticsSummary';

const CARD = 'rounded-xl border border-border bg-card p-6';

export function SavedTimeChart({ byDay, isLoading }: { byDay: DailyStat[]; isLoading: boolean }) {
  const { t } = useTranslation('statistics');
  if (isLoading) {
    return (
      <div className={CARD} data-chart-loading>
        <div className="h-5 w-40 animate-pulse rounded-md bg-muted" />
        <div className="mt-4 h-64 animate-pulse rounded-md bg-muted" />
      </div>
    );
  }
  const title = <h2 className="text-base font-semibold">{t('chart.title')}</h2>;
  if (byDay.length === 0 || byDay.every((day) => day.words === 0)) {
    return (
      <div className={CARD}>
        {title}
        <div className="flex h-64 items-center justify-center text-sm text-muted-foreground" data-chart-empty>
          {t('chart.empty')}
        </div>
      </div>
    );
  }
  const top = chartScaleTop(Math.max(...byDay.map((day) => day.savedSeconds)));
  const bars = layoutBars(byDay, top);
  const today = toLocalDateKey(new Date());
  return (
    <div className={CARD}>
      {title}
      <svg
        viewBox={`0 0 ${CHART.width} ${CHART.height}`}
        preserveAspectRatio="xMidYMid meet"
        className="mt-4 h-64 w-full"
        role="img"
        aria-label={t('chart.title')}
      >
        {gridLines(top).map(({ value, y }, i) => (
          <g key={i} data-grid-line={formatAxisTime(value)}>
            <line
              x1={CHART.left}
              x2={CHART.right}
              y1={y}
              y2={y}
              stroke="var(--color-border)"
              strokeWidth={i === 0 ? 1.5 : 0.75}
              strokeDasharray={i === 0 ? undefined : '4 4'}
              opacity={i === 0 ? 0.8 : 0.5}
            />
            <text x={52} y={y + 4} textAnchor="end" fontSize={12} fill="var(--color-muted-foreground)">
              {formatAxisTime(value)}
            </text>
          </g>
        ))}
        {byDay.map((day, i) => {
          const bar = bars[i];
          const label = shortDate(dateOfKey(day.date));
          return (
            <g key={day.date} data-day={day.date}>
              <rect
                x={bar.x}
                y={bar.y}
                width={bar.width}
                height={bar.height}
                rx={3}
                data-today={day.date === today || undefined}
                fill={day.date === today ? 'var(--color-brand-primary)' : 'color-mix(in oklab, var(--color-brand-primary) 65%, transparent)'}
              >
                <title>{`${label} — ${formatSavedTime(day.words)}`}</title>
              </rect>
              {bar.labelled && (
                <text x={bar.centre} y={248} textAnchor="middle" fontSize={11} fill="var(--color-muted-foreground)" data-day-label>
                  {label}
                </text>
              )}
            </g>
          );
        })}
      </svg>
    </div>
  );
}
