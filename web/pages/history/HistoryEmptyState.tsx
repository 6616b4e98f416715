// What the history shows without records: the no-results texts for a search, else the first-use ones.
import { History, SearchX } from 'lucide-react';
import { useTranslation } from 'react-i18next';

export function HistoryEmptyState({ query }: { query: string }) {
  const { t } = useTranslation('history');
  const searching = query !== '';
  const Icon = searching ? SearchX : History;
  return (
    <div data-history-empty className="flex flex-col items-center justify-center gap-2 py-16 text-center">
      <Icon aria-hidden size={32} className="text-muted-foreground" />
      <p className="text-sm font-medium text-foreground">{searching ? t('search.noResults') : t('empty.title')}</p>
      <p className="text-xs text-muted-foreground">
        {searching ? t('search.noMatch', { query }) : t('empty.subtitle')}
      </p>
    </div>
  );
}
