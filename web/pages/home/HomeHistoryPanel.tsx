import { CloudOff } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { learnFromTranscriptionEdit } from '../../lib/autoLearn';
import { useAuth } from '../../providers/AuthProvider';
import { TranscriptionHistory, type TranscriptionHistoryProps } from '../history/TranscriptionHistory';

// The home page's history panel. The page renews the list with a new key, which the panel also shows on
// its element; the list reads itself again and its search box, and what is typed there, stays.
export interface HomeHistoryProps extends Pick<TranscriptionHistoryProps, 'onDownloadAudio' | 'onRetry'> {
  historyKey: string;
  onCopy(text: string): void;
}

export function HomeHistory({ historyKey, onCopy, onDownloadAudio, onRetry }: HomeHistoryProps) {
  const { t } = useTranslation('home');
  const { serviceUnreachable } = useAuth();
  return (
    <div className="flex h-full min-h-0 flex-col" data-history-list data-history-key={historyKey}>
      {serviceUnreachable && (
        <p role="status" data-service-unreachable className="m-3 mb-0 flex items-center gap-2 rounded-lg bg-amber-500/10 px-3 py-2 text-sm text-amber-700 dark:text-amber-300">
          <CloudOff aria-hidden size={16} className="shrink-0" />
          {t('service.unreachable')}
        </p>
      )}
      <TranscriptionHistory
        className="h-full"
        onCopy={onCopy}
        onDownloadAudio={onDownloadAudio}
        onRetry={onRetry}
        learnFromEdit={learnFromTranscriptionEdit}
        renewKey={historyKey}
      />
    </div>
  );
}
