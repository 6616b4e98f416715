// The row of four figures in the home page's welcome header: days with a dictation, words dictated
// (raised to the community profile's count where that one is higher), the average speed, and the
// typing time saved, which opens the statistics page.
import { Calendar, Clock, TextAlignStart, Zap } from 'lucide-react';
import { Fragment, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { getDashboardStats, type DashboardStats } from '../../lib/db';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { formatCompactNumber, formatSavedTime } from '../../lib/savedTime';
import { useAuth } from '../../providers/AuthProvider';
import { useCommunity } from '../../providers/CommunityProvider';
import { StatChip } from './StatChip';

export interface StatsBarProps {
  className?: string;
  // Every change asks for a reload: the home page raises it after each finished dictation.
  refreshKey?: number | string;
}

export function StatsBar({ className, refreshKey = 0 }: StatsBarProps) {
  const { t } = useTranslation('home');
  const navigate = useNavigate();
  const { user } = useAuth();
  const { profile } = useCommunity();
  const userId = user?.id ?? null;
  const profileWords = profile?.total_words ?? 0;
  const [stats, setStats] = useState<DashboardStats | null>(null);
  // Only until the first load ends: later loads keep the previous figures on screen.
  const [loading, setLoading] = useState(true);
  const latestLoad = useRef(0);

  useEffect(() => {
    const load = ++latestLoad.current;
    // A newer load, or the strip's removal, makes this one's answer stale.
    const current = () => load === latestLoad.current;
    if (!userId) {
      setLoading(false);
      return;
    }
    void (async () => {
      try {
        const local = await getDashboardStats(userId);
        if (current()) setStats({ ...local, total_words: Math.max(local.total_words, profileWords) });
      } catch (error) {
        console.error('[StatsBar] Failed to load stats:', error);
      } finally {
        if (current()) setLoading(false);
      }
    })();
    return () => {
      latestLoad.current += 1;
    };
  }, [userId, refreshKey, profileWords]);

  if (loading && !stats) {
    return (
      <div data-stats-placeholder className={mergeClassNames('flex flex-wrap items-center gap-2', className)}>
        {['w-20', 'w-24', 'w-20'].map((width, index) => (
          <span key={index} className={`h-7 ${width} animate-pulse rounded-full bg-muted/50`} />
        ))}
      </div>
    );
  }
  if (!userId || !stats) return null;

  const pills: ReactNode[] = [
    <StatChip key="days" icon={Calendar} value={String(stats.days_active)} label={t('stats.days', { count: stats.days_active })} />,
    <StatChip key="words" icon={TextAlignStart} value={formatCompactNumber(stats.total_words)} label={t('stats.words', { count: stats.total_words })} />,
    <StatChip key="wpm" icon={Zap} value={String(stats.avg_wpm)} label={t('stats.wpm')} />,
    <button
      key="saved"
      type="button"
      aria-label={t('stats.savedAriaLabel', 'View statistics')}
      onClick={() => void navigate('/statistics')}
      className="cursor-pointer rounded-full transition-opacity hover:opacity-80 focus-visible:outline-2 focus-visible:outline-brand-primary"
    >
      <StatChip icon={Clock} value={formatSavedTime(stats.total_words)} label={t('stats.saved')} />
    </button>,
  ];

  return (
    <div data-stats-bar className={mergeClassNames('flex flex-wrap items-center gap-2', className)}>
      {pills.map((pill, index) => (
        <Fragment key={index}>
          {index > 0 && (
            <span aria-hidden className="text-muted-foreground/40">
              |
            </span>
          )}
          {pill}
        </Fragment>
      ))}
    </div>
  );
}
