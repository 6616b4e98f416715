import { ArrowLeft } from 'lucide-react';
import type { HTMLAttributes, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Spinner } from '../../components/ui/Spinner';

// The frame of one settings page: a back arrow to the overview, the title and the subtitle; a centred
// spinner in place of the content while the page loads.
export function SettingsSubpage({
  title,
  subtitle,
  loading = false,
  page,
  children,
}: {
  title: string;
  subtitle: string;
  loading?: boolean;
  page: string;
  children: ReactNode;
}) {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  if (loading)
    return (
      <div data-page={page} data-loading="true" className="flex min-h-[50vh] items-center justify-center">
        <Spinner className="h-8 w-8 text-muted-foreground" />
      </div>
    );
  return (
    <div data-page={page} className="mx-auto flex w-full max-w-2xl flex-col gap-6 p-6">
      <header className="flex items-center gap-3">
        <button
          type="button"
          onClick={() => navigate('/settings')}
          className="cursor-pointer rounded-full p-2 text-muted-foreground hover:bg-muted hover:text-foreground"
        >
          <ArrowLeft className="h-5 w-5" aria-hidden="true" />
          <span className="sr-only">{t('buttons.back')}</span>
        </button>
        <div>
          <h1 className="text-2xl font-bold">{title}</h1>
          <p className="text-sm text-muted-foreground">{subtitle}</p>
        </div>
      </header>
      {children}
    </div>
  );
}

// A titled group of cards.
export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{title}</h2>
      {children}
    </section>
  );
}

export function SettingsCard({ children, className = '', ...rest }: HTMLAttributes<HTMLDivElement> & { children: ReactNode }) {
  return (
    <div className={`rounded-xl border border-border bg-card p-4 text-card-foreground ${className}`} {...rest}>
      {children}
    </div>
  );
}
