import { ChevronRight } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useTeam } from '../../providers/TeamProvider';
import { settingsNavItems } from './settingsNavItems';

// The overview that leads to each settings page.
export function SettingsPage() {
  const { t } = useTranslation('settings');
  const navigate = useNavigate();
  const { hasTeam } = useTeam();
  return (
    <div data-page="SettingsPage" className="mx-auto w-full max-w-3xl p-8">
      <header className="mb-6">
        <h1 className="text-2xl font-bold">{t('title')}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{t('subtitle')}</p>
      </header>
      <nav className="space-y-2">
        {settingsNavItems(hasTeam).map(({ id, route, icon: Icon, labelKey, descriptionKey }) => (
          <button
            key={id}
            type="button"
            data-nav={id}
            onClick={() => navigate(route)}
            className="flex w-full cursor-pointer items-center gap-4 rounded-xl border border-border bg-card p-4 text-left transition-colors hover:bg-muted"
          >
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
              <Icon className="h-5 w-5" aria-hidden="true" />
            </span>
            <span className="flex-1">
              <span className="block font-medium">{t(labelKey)}</span>
              <span className="block text-sm text-muted-foreground">{t(descriptionKey)}</span>
            </span>
            <ChevronRight className="h-5 w-5 text-muted-foreground" aria-hidden="true" />
          </button>
        ))}
      </nav>
    </div>
  );
}
