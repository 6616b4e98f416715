import { Monitor, Moon, Sun } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { OnboardingLayout } from '../../components/onboarding/OnboardingLayout';
import { Button } from '../../components/ui/Button';
import type { ThemeChoice } from '../../lib/appSettings';
import { useTeam } from '../../providers/TeamProvider';
import { useTheme } from '../../providers/ThemeProvider';
import { ThemeOptionCard } from './ThemeOptionCard';
import { ThemePreview } from './ThemePreview';

const options = [
  { mode: 'light', Icon: Sun },
  { mode: 'dark', Icon: Moon },
  { mode: 'system', Icon: Monitor },
] as const;

export function OnboardingThemePage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { theme, setTheme, isLoading } = useTheme();
  const { hasTeam } = useTeam();
  const [selected, setSelected] = useState<ThemeChoice>(theme);
  const chosen = useRef(false);

  // The stored theme may still be on its way when the page first shows.
  useEffect(() => {
    if (!isLoading && !chosen.current) setSelected(theme);
  }, [isLoading, theme]);

  const choose = (mode: ThemeChoice) => {
    chosen.current = true;
    setSelected(mode);
    setTheme(mode);
  };

  return (
    <OnboardingLayout step="theme" rightContent={<ThemePreview mode={selected} />}>
      <h1 className="text-3xl font-bold">{t('theme.title')}</h1>
      <p className="mt-2 text-muted-foreground">{t('theme.subtitle')}</p>
      <div className="mt-6 flex flex-col gap-3">
        {options.map(({ mode, Icon }) => (
          <ThemeOptionCard
            key={mode}
            mode={mode}
            title={t(`theme.options.${mode}.title`)}
            description={t(`theme.options.${mode}.description`)}
            icon={<Icon className="h-6 w-6" aria-hidden />}
            selected={selected === mode}
            onSelect={() => choose(mode)}
          />
        ))}
      </div>
      {/* Team members go straight to the setup: read at the click, false while still unknown. */}
      <Button size="lg" className="mt-8 w-full" onClick={() => navigate(hasTeam ? '/onboarding/setup' : '/onboarding/survey')}>
        {t('common.continue')}
      </Button>
    </OnboardingLayout>
  );
}
