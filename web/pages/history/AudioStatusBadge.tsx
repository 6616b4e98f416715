// The state of an entry's recording in its header line: an amber chip while a stored recording has
// three days or fewer left, a grey "No audio" chip once there is none, nothing otherwise.
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import type { AudioStatus } from './getAudioStatus';

// Expiries further away than this are not worth a chip.
const EXPIRY_WARNING_DAYS = 3;

export interface AudioStatusBadgeProps {
  status: AudioStatus;
  className?: string;
}

const chip = 'inline-flex items-center whitespace-nowrap rounded-full px-2 py-0.5 text-[11px] font-medium';

export function AudioStatusBadge({ status, className }: AudioStatusBadgeProps) {
  const { t } = useTranslation('history');
  if (!status.hasAudio) {
    return (
      <span
        data-audio-status="none"
        title={status.disabledTooltip}
        className={mergeClassNames(chip, 'bg-muted text-muted-foreground', className)}
      >
        {t('item.noAudio')}
      </span>
    );
  }
  if (status.expiresInDays !== undefined && status.expiresInDays <= EXPIRY_WARNING_DAYS) {
    return (
      <span
        data-audio-status="expiring"
        className={mergeClassNames(chip, 'bg-amber-500/15 text-amber-600 dark:text-amber-400', className)}
      >
        {t('item.expiresIn', { days: status.expiresInDays })}
      </span>
    );
  }
  return null;
}
