// Shown instead of sending anyone into the onboarding while the onboarding status could not be read:
// an unreachable service says nothing about whether the user has finished it.
import { CloudOff } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import { Button } from '../ui/Button';

export function StatusUnknownScreen() {
  const { t } = useTranslation('common');
  const { isLoading, refreshStatus } = useOnboardingContext();
  return (
    <div
      data-testid="status-unknown"
      className="flex h-screen w-screen flex-col items-center justify-center gap-4 bg-background px-6 text-center text-foreground"
    >
      <CloudOff className="h-10 w-10 text-muted-foreground" aria-hidden />
      <h1 className="text-xl font-semibold">{t('statusUnknown.title')}</h1>
      <p className="max-w-sm text-sm text-muted-foreground">{t('statusUnknown.description')}</p>
      <Button onClick={() => void refreshStatus()} loading={isLoading}>
        {isLoading ? t('statusUnknown.retrying') : t('statusUnknown.retry')}
      </Button>
    </div>
  );
}
