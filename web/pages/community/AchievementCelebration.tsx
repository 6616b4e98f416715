// The celebration of a climb into the first four places: the place's trophy, the success sound and
// the confetti, until the user continues to the rankings.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { playSuccessSound } from '../../lib/audio/feedback';
import { useCommunity } from '../../providers/CommunityProvider';
import { playConfettiVolley } from '../onboarding/successConfetti';
import { celebration } from '../teams/celebration';
import { TIER_LABELS } from './display';
import { TrophyAnimation } from './TrophyAnimation';

export function AchievementCelebration() {
  const { t } = useTranslation('community');
  const navigate = useNavigate();
  const { achievementPosition, dismissAchievement } = useCommunity();

  useEffect(() => {
    if (achievementPosition === null) return;
    playSuccessSound();
    // The bursts run to their end even when the layer goes first.
    playConfettiVolley((options) => celebration.fire(options));
  }, [achievementPosition]);

  if (achievementPosition === null) return null;
  return (
    <div data-achievement-celebration={achievementPosition} className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-4 bg-background/95 p-6 text-center backdrop-blur">
      <h1 className="text-3xl font-bold">{t('achievement.congratulations')}</h1>
      <p className="text-lg text-muted-foreground">{t('achievement.reached', { position: TIER_LABELS[achievementPosition] })}</p>
      <TrophyAnimation key={achievementPosition} position={achievementPosition} style={{ width: '80vh', maxWidth: '100%', height: '60vh' }} />
      <Button
        onClick={() => {
          dismissAchievement();
          navigate('/community');
        }}
      >
        {t('achievement.continue')}
      </Button>
    </div>
  );
}
