// The closing page of the onboarding: reports the last step, which marks the onboarding complete, and
// celebrates with confetti; its button leads into the application.
import { Mic } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { KeyCapText } from '../../components/ui/KeyCapText';
import { usePlatform } from '../../lib/usePlatform';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import { celebration } from '../teams/celebration';
import { playSuccessConfetti } from './successConfetti';

export function OnboardingSuccessPage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { hotkeyDisplayName } = usePlatform();
  const { completeStep } = useOnboardingContext();
  // Once per display: the development build runs every effect twice on mount, so the first run
  // starts the work, and a clean-up stops the volleys only when no second run follows at once (a
  // real unmount).
  const started = useRef<{ cancel: () => void; stopping?: ReturnType<typeof setTimeout> } | null>(null);

  useEffect(() => {
    if (!started.current) {
      void completeStep(7);
      // Drawn on the page's own thread (the page policy refuses the library's worker), and stopped
      // with the page: what is still falling does not follow the user into the application.
      const cancel = playSuccessConfetti((options) => celebration.fire(options));
      started.current = {
        cancel: () => {
          cancel();
          celebration.stop();
        },
      };
    }
    const show = started.current;
    clearTimeout(show.stopping);
    return () => {
      show.stopping = setTimeout(show.cancel, 0);
    };
  }, [completeStep]);

  return (
    <div data-page="OnboardingSuccessPage" className="flex min-h-screen flex-col items-center justify-center gap-6 bg-background p-8 text-center text-foreground">
      <img src="/voxlane-logo.svg" alt="Voxlane" className="h-16" />
      <div className="flex h-24 w-24 items-center justify-center rounded-full bg-gradient-to-br from-brand-primary to-brand-primary/70 shadow-[0_0_40px] shadow-brand-primary/50">
        <Mic className="h-10 w-10 text-white" aria-hidden />
      </div>
      <h1 className="text-5xl font-bold">{t('success.title')}</h1>
      <p className="text-lg text-muted-foreground">{t('success.subtitle')}</p>
      <p className="text-muted-foreground">
        <KeyCapText i18nKey="onboarding:success.hotkeyHint" values={{ hotkey: hotkeyDisplayName }} />
      </p>
      <Button size="lg" className="px-10 py-4 text-lg shadow-lg" onClick={() => navigate('/')}>
        {t('success.cta')}
      </Button>
      <p className="text-sm text-muted-foreground/50">{t('success.footer')}</p>
    </div>
  );
}
