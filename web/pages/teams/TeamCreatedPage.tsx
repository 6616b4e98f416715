// The last step of the team wizard: the celebration and the way on.
import { Check, Home, Settings } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { useTeam } from '../../providers/TeamProvider';
import { celebration } from './celebration';
import { TeamWizardLayout } from './TeamWizardLayout';

const COLOURS = ['#6366F1', '#A5B4FC', '#818CF8', '#C7D2FE', '#06B6D4'];

// Two side bursts at once, a wider one from the centre 200 ms later; `shown` stops what is left once
// the page has gone.
function volley(shown: () => boolean) {
  void celebration.fire({ particleCount: 100, spread: 70, origin: { x: 0.1, y: 0.6 }, colors: COLOURS });
  void celebration.fire({ particleCount: 100, spread: 70, origin: { x: 0.9, y: 0.6 }, colors: COLOURS });
  setTimeout(() => {
    if (shown()) void celebration.fire({ particleCount: 150, spread: 100, origin: { x: 0.5, y: 0.5 }, colors: [...COLOURS, '#FBBF24'] });
  }, 200);
}

export function TeamCreatedPage() {
  const { t } = useTranslation('teams');
  const navigate = useNavigate();
  const { currentTeam } = useTeam();
  // Once per mount: the flag outlives the effect's development-mode rerun, the mounted flag does not.
  const celebrated = useRef(false);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    if (!celebrated.current) {
      celebrated.current = true;
      const shown = () => mounted.current;
      volley(shown);
      setTimeout(() => shown() && volley(shown), 1000);
    }
    return () => {
      mounted.current = false;
    };
  }, []);

  return (
    <TeamWizardLayout step="success">
      <div data-page="TeamCreatedPage" className="mx-auto flex max-w-md flex-col items-center gap-6 text-center">
        <div className="flex h-20 w-20 items-center justify-center rounded-full bg-green-500">
          <Check className="h-10 w-10 text-white" aria-hidden="true" />
        </div>
        <h1 className="text-2xl font-semibold">{t('create.success.title')}</h1>
        <p className="text-muted-foreground">{t('create.success.description')}</p>
        {currentTeam && (
          <span data-slot="team-name" className="rounded-full bg-brand-primary/10 px-4 py-1.5 font-medium text-brand-primary">
            {currentTeam.name}
          </span>
        )}
        <div className="flex w-full gap-3">
          <Button variant="secondary" className="flex-1" icon={<Settings className="h-4 w-4" />} onClick={() => navigate('/settings/team')}>
            {t('create.success.goToSettings')}
          </Button>
          <Button className="flex-1" icon={<Home className="h-4 w-4" />} onClick={() => navigate('/')}>
            {t('create.success.startUsing')}
          </Button>
        </div>
      </div>
    </TeamWizardLayout>
  );
}
