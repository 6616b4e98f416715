import { Fragment, useSyncExternalStore, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { LogoWordmark } from '../ui/Logo';
import { FeatureCarousel } from './FeatureCarousel';

export const authSteps = [
  { id: 'sign-in', key: 'auth.steps.signIn' },
  { id: 'permissions', key: 'auth.steps.permissions' },
  { id: 'setup', key: 'auth.steps.setup' },
  { id: 'learn', key: 'auth.steps.learn' },
] as const;

export type AuthStep = (typeof authSteps)[number]['id'];

const WIDE_QUERY = '(min-width: 1024px)';

// The carousel is mounted only in a wide window, so its timer stops (and its first slide comes
// back) whenever the window narrows.
function useWideWindow(): boolean {
  return useSyncExternalStore(
    (changed) => {
      const query = window.matchMedia(WIDE_QUERY);
      query.addEventListener('change', changed);
      return () => query.removeEventListener('change', changed);
    },
    () => window.matchMedia(WIDE_QUERY).matches,
  );
}

// The carousel column exists only from 1024 px on (Tailwind's lg), so a narrow window gives the
// page the whole width.
export function AuthLayout({
  step = 'sign-in',
  children,
  className,
  showCarousel = true,
}: {
  step?: AuthStep;
  children: ReactNode;
  className?: string;
  showCarousel?: boolean;
}) {
  const { t } = useTranslation('common');
  const wide = useWideWindow();
  const currentIndex = authSteps.findIndex((entry) => entry.id === step);
  return (
    <div className="flex h-screen w-full">
      <div className="flex w-full flex-col bg-background lg:w-1/2">
        <nav className="flex items-center gap-2 pt-4 pr-8 pb-4 pl-20 text-xs font-medium">
          {authSteps.map((entry, index) => (
            <Fragment key={entry.id}>
              <span
                data-step={entry.id}
                className={
                  index === currentIndex
                    ? 'text-brand-primary'
                    : index < currentIndex
                      ? 'text-foreground'
                      : 'text-muted-foreground'
                }
              >
                {t(entry.key)}
              </span>
              {index < authSteps.length - 1 && <span className="mx-2 text-muted-foreground">›</span>}
            </Fragment>
          ))}
        </nav>
        <div className="flex flex-1 flex-col overflow-y-auto p-8 lg:px-16">
          <div className="mb-8">
            <LogoWordmark variant="primary" />
          </div>
          <div className={mergeClassNames('flex flex-1 flex-col', className)}>{children}</div>
          <button
            type="button"
            className="mt-8 flex items-center gap-2 self-start text-sm text-foreground/50 hover:text-foreground"
          >
            <span className="flex h-5 w-5 items-center justify-center rounded-full border border-current">?</span>
            {t('auth.needHelp')}
          </button>
        </div>
      </div>
      {showCarousel && wide && (
        <div className="w-1/2 bg-brand-primary/5 dark:bg-brand-primary/10" data-testid="carousel-column">
          <FeatureCarousel />
        </div>
      )}
    </div>
  );
}
