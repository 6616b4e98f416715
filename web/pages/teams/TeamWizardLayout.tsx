// The frame of the team creation pages: the step bar with its progress line and the page on the
// left, an illustration (or the page's own content) on the right of wide windows.
import { ChevronLeft, Users } from 'lucide-react';
import { Fragment, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';

const STEPS = ['name', 'invite', 'success'] as const;
export type TeamWizardStep = (typeof STEPS)[number];

export function TeamIllustration() {
  const { t } = useTranslation('teams');
  return (
    <div className="flex max-w-md flex-col items-center gap-6 text-center">
      <div className="flex h-32 w-32 items-center justify-center rounded-full bg-brand-primary/10">
        <Users className="h-16 w-16 text-brand-primary" aria-hidden="true" />
      </div>
      <h2 className="text-2xl font-semibold">{t('wizard.illustration.title')}</h2>
      <p className="text-muted-foreground">{t('wizard.illustration.description')}</p>
    </div>
  );
}

export function TeamWizardLayout({
  step,
  showBack = false,
  onBack,
  rightContent,
  children,
}: {
  step: TeamWizardStep;
  showBack?: boolean;
  onBack?: () => void;
  rightContent?: ReactNode;
  children: ReactNode;
}) {
  const { t } = useTranslation('teams');
  const navigate = useNavigate();
  const current = STEPS.indexOf(step);
  return (
    <div className="flex h-screen w-full bg-background text-foreground">
      <div className="flex w-full flex-col lg:w-[45%]">
        <div className="px-8 pt-6">
          <nav className="flex items-center justify-center gap-2 text-xs font-medium">
            {STEPS.map((entry, index) => (
              <Fragment key={entry}>
                {index > 0 && <span className="text-muted-foreground">›</span>}
                <span data-current={index === current || undefined} className={index <= current ? 'text-foreground' : 'text-muted-foreground'}>
                  {t(`wizard.steps.${entry}`)}
                </span>
              </Fragment>
            ))}
          </nav>
          <div className="mt-3 h-0.5 w-full bg-muted">
            <div
              className="h-full bg-brand-primary transition-[width] duration-300"
              style={{ width: `${((current + 1) / STEPS.length) * 100}%` }}
            />
          </div>
        </div>
        <div className="flex-1 overflow-y-auto px-8 py-6">
          {showBack && (
            <button
              type="button"
              onClick={() => (onBack ? onBack() : navigate(-1))}
              className="mb-6 flex cursor-pointer items-center gap-1 text-sm text-muted-foreground hover:text-foreground"
            >
              <ChevronLeft className="h-4 w-4" aria-hidden="true" />
              {t('common.back')}
            </button>
          )}
          {children}
        </div>
      </div>
      <div className="hidden items-center justify-center bg-muted/40 p-12 lg:flex lg:w-[55%]">
        {rightContent ?? <TeamIllustration />}
      </div>
    </div>
  );
}
