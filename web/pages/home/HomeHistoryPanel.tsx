import { learnFromTranscriptionEdit } from '../../lib/autoLearn';
import { TranscriptionHistory, type TranscriptionHistoryProps } from '../history/TranscriptionHistory';

// The home page's history panel. The page renews the list by giving it a new key, which the panel
// also shows on its element.
export interface HomeHistoryProps extends Pick<TranscriptionHistoryProps, 'onDownloadAudio' | 'onRetry'> {
  historyKey: string;
  onCopy(text: string): void;
}

export function HomeHistory({ historyKey, onCopy, onDownloadAudio, onRetry }: HomeHistoryProps) {
  return (
    <div className="flex h-full min-h-0 flex-col" data-history-list data-history-key={historyKey}>
      <TranscriptionHistory
        className="h-full"
        onCopy={onCopy}
        onDownloadAudio={onDownloadAudio}
        onRetry={onRetry}
        learnFromEdit={learnFromTranscriptionEdit}
      />
    </div>
  );
}
