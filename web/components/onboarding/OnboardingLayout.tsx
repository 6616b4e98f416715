// The frame of the onboarding pages: the step bar with its progress line, the page content with an
// optional back button and the help button on the left, an illustration panel on the right.
import { ChevronLeft } from 'lucide-react';
import { Fragment, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { openUrl } from '../../lib/bridge';
import { mergeClassNames } from '../../lib/mergeClassNames';

export const onboardingSteps = [
  { id: 'theme', key: 'layout.steps.theme' },
  { id: 'sign-in', key: 'layout.steps.signIn' },
  { id: 'permissions', key: 'layout.steps.permissions' },
  { id: 'setup', key: 'layout.steps.setup' },
  { id: 'learn', key: 'layout.steps.learn' },
] as const;

export type OnboardingStep = (typeof onboardingSteps)[number]['id'];

// Where the help button leads: the product's help pages in the system browser.
export const HELP_URL = 'https://voxlane.app/help';

export function OnboardingLayout({
  step = 'sign-in',
  children,
  rightContent,
  className,
  showBack = false,
  onBack,
  showRightPanel = true,
}: {
  step?: OnboardingStep;
  children: ReactNode;
  rightContent?: ReactNode;
  className?: string;
  showBack?: boolean;
  onBack?: () => void;
  showRightPanel?: boolean;
}) {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const current = onboardingSteps.findIndex((entry) => entry.id === step);
  const progress = ((current + 1) / onboardingSteps.length) * 100;
  return (
    <div className="flex h-screen w-full bg-background text-foreground">
      <div className="flex w-full flex-col lg:w-2/5">
        <div className="px-8 pt-6">
          <nav className="flex items-center justify-center gap-2 text-xs font-medium" aria-label="Onboarding steps">
            {onboardingSteps.map((entry, index) => (
              <Fragment key={entry.id}>
                {index > 0 && <span className="text-muted-foreground">›</span>}
                <span
                  data-current={index === current || undefined}
                  className={index <= current ? 'text-foreground' : 'text-muted-foreground'}
                >
                  {t(entry.key)}
                </span>
              </Fragment>
            ))}
          </nav>
          <div className="mt-3 h-0.5 w-full overflow-hidden rounded-full bg-muted">
            <div
              data-testid="onboarding-progress"
              data-progress={progress}
              className="h-full bg-foreground transition-all duration-300"
              style={{ width: `${progress}%` }}
            />
          </div>
        </div>
        <div className="flex flex-1 flex-col overflow-y-auto px-8 py-6">
          {showBack && (
            <button
              type="button"
              onClick={() => (onBack ? onBack() : navigate(-1))}
              className="mb-4 inline-flex items-center gap-1 self-start text-sm text-muted-foreground hover:text-foreground"
            >
              <ChevronLeft className="h-4 w-4" aria-hidden />
              {t('common.back')}
            </button>
          )}
          <div className={mergeClassNames('flex flex-1 flex-col justify-center', className)}>{children}</div>
          <button
            type="button"
            onClick={() => void openUrl(HELP_URL).catch(() => undefined)}
            className="mt-6 inline-flex items-center gap-2 self-start text-sm text-muted-foreground hover:text-foreground"
          >
            <span className="flex h-5 w-5 items-center justify-center rounded-full border border-current text-xs">?</span>
            {t('common.help')}
          </button>
        </div>
      </div>
      {showRightPanel && (
        <div className="hidden items-center justify-center bg-brand-primary/5 lg:flex lg:w-3/5 dark:bg-brand-primary/10">
          {rightContent}
        </div>
      )}
    </div>
  );
}
