// The header's community chip: a member's trophy and place, or an invitation to join. It shines
// while an achievement waits and for five seconds after the place improved.
import { Trophy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { useCommunity } from '../../providers/CommunityProvider';
import { BADGE_TROPHY_COLOURS } from './display';
import './community.css';

export const IMPROVEMENT_SHINE_MS = 5000;

export function CommunityBadge() {
  const { t } = useTranslation('community');
  const navigate = useNavigate();
  const { isMember, position, positionTier, hasNewAchievement } = useCommunity();
  const [improved, setImproved] = useState(false);
  const seen = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const before = seen.current;
    seen.current = position;
    if (before === 0 || !(position > 0 && position < before)) return;
    clearTimeout(timer.current);
    setImproved(true);
    timer.current = setTimeout(() => setImproved(false), IMPROVEMENT_SHINE_MS);
  }, [position]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const open = () => {
    clearTimeout(timer.current);
    setImproved(false);
    navigate('/community');
  };

  const base = 'inline-flex items-center gap-1 rounded-full px-2.5 py-1 text-xs font-semibold transition-colors hover:bg-muted';
  if (!isMember)
    return (
      <button type="button" data-community-badge="join" onClick={open} className={mergeClassNames(base, 'text-muted-foreground')}>
        <Trophy className="h-3.5 w-3.5" />
        {t('nav.join')}
      </button>
    );
  const shining = hasNewAchievement || improved;
  return (
    <button
      type="button"
      data-community-badge="member"
      data-shining={shining}
      onClick={open}
      className={mergeClassNames(base, 'border', shining && 'community-badge-shine')}
    >
      <Trophy data-tier={positionTier} className="h-3.5 w-3.5" style={{ color: BADGE_TROPHY_COLOURS[positionTier] }} />#{position}
    </button>
  );
}
