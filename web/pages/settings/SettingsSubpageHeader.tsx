import { ArrowLeft } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';

// The head of every settings page below the overview: a back arrow to "/settings", the title and
// the subtitle.
export function SettingsSubpageHeader({ title, subtitle }: { title: string; subtitle: string }) {
  const navigate = useNavigate();
  const { t } = useTranslation('common');
  return (
    <header className="flex items-start gap-3">
      <button
        type="button"
        onClick={() => navigate('/settings')}
        aria-label={t('buttons.back')}
        className="mt-1 flex h-8 w-8 cursor-pointer items-center justify-center rounded-lg text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        <ArrowLeft className="h-5 w-5" aria-hidden />
      </button>
      <div>
        <h1 className="text-2xl font-bold">{title}</h1>
        <p className="text-sm text-muted-foreground">{subtitle}</p>
      </div>
    </header>
  );
}
