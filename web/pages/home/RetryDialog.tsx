// The modal of a running retry: where it stands ("Connecting... (2/3)"), a spinner while it works, a
// check mark on success and Close after a failure. Closing it by any means leaves the retry running.
import { CheckCircle2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../components/ui/Dialog';
import { Spinner } from '../../components/ui/Spinner';
import { isDiskFull } from './dictationToasts';
import type { RetryDialogState } from './retryTranscription';

export interface RetryDialogProps {
  state: RetryDialogState;
  onClose(): void;
}

export function RetryDialog({ state, onClose }: RetryDialogProps) {
  const { t } = useTranslation('common');
  const progress = ` (${state.attempt}/${state.maxAttempts})`;
  const title =
    state.status === 'success'
      ? t('transcription.retrySuccess')
      : state.status === 'error'
        ? t('transcription.error')
        : t('transcription.retryInProgress');
  const description = {
    loading: t('transcription.retryLoadingAudio'),
    connecting: t('transcription.retryConnecting') + progress,
    transcribing: t('transcription.retryTranscribing') + progress,
    success: t('transcription.retrySuccessDesc'),
    error: `${state.error ? t(state.error) : t('transcription.retryFailed')}${
      state.cause ? `: ${isDiskFull(state.cause) ? t('toast.diskFull') : state.cause}` : ''
    }`,
  }[state.status];
  const working = state.status === 'loading' || state.status === 'connecting' || state.status === 'transcribing';

  return (
    <Dialog open={state.active} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-[24rem]" data-testid="retry-dialog">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        <div className="flex justify-center py-2">
          {working && <Spinner className="h-8 w-8 text-brand-primary" />}
          {state.status === 'success' && (
            <CheckCircle2 data-testid="retry-success" className="h-10 w-10 text-green-500" aria-hidden="true" />
          )}
        </div>
        {state.status === 'error' && (
          <DialogFooter>
            <Button variant="secondary" onClick={onClose}>
              {t('buttons.close')}
            </Button>
          </DialogFooter>
        )}
      </DialogContent>
    </Dialog>
  );
}
