// The community's presentation for a user who has not joined yet.
import { Heart, TrendingUp, Trophy, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { TrophyAnimation } from './TrophyAnimation';

const WIDE_QUERY = '(min-width: 1024px)';

function useWide() {
  const [wide, setWide] = useState(() => window.matchMedia?.(WIDE_QUERY).matches ?? false);
  useEffect(() => {
    const query = window.matchMedia?.(WIDE_QUERY);
    if (!query) return;
    const follow = () => setWide(query.matches);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return wide;
}

const FEATURES: [LucideIcon, string][] = [
  [TrendingUp, 'feature1'],
  [Trophy, 'feature2'],
  [Heart, 'feature3'],
];

export function CommunityInfoScreen({ onJoin }: { onJoin: () => void }) {
  const { t } = useTranslation('community');
  const wide = useWide();
  return (
    <div data-community-info="" className="flex gap-8">
      <div className="flex flex-1 flex-col gap-6">
        <div>
          <h1 className="text-3xl font-bold">{t('info.title')}</h1>
          <p className="mt-2 text-muted-foreground">{t('info.subtitle')}</p>
        </div>
        {FEATURES.map(([Icon, key]) => (
          <div key={key} className="flex items-start gap-3">
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg bg-brand-primary/10 text-brand-primary">
              <Icon className="h-5 w-5" />
            </span>
            <div>
              <p className="font-semibold">{t(`info.${key}Title`)}</p>
              <p className="text-sm text-muted-foreground">{t(`info.${key}Desc`)}</p>
            </div>
          </div>
        ))}
        <Button className="self-start" onClick={onJoin}>
          {t('info.joinButton')}
        </Button>
      </div>
      {wide && (
        <div data-community-info-panel="" className="flex flex-1 items-center justify-center rounded-2xl bg-brand-primary/5">
          <TrophyAnimation position={2} loop style={{ width: 320, height: 320 }} />
        </div>
      )}
    </div>
  );
}
