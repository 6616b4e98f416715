// Says why the main window started afresh when the program reloaded it: its web process crashed,
// stopped answering, ran out of memory or was ended. The native side holds the event until this page
// listens.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { subscribe } from '../lib/bridge';

export const PAGE_RELOADED_EVENT = 'window:page-reloaded';
const REASONS = ['crashed', 'unresponsive', 'memory', 'ended'] as const;

export function PageReloadedNotice() {
  const { t } = useTranslation('common');
  useEffect(
    () =>
      subscribe<{ reason?: string }>(PAGE_RELOADED_EVENT, (payload) => {
        const reason = REASONS.find((r) => r === payload?.reason) ?? 'ended';
        toast.warning(t('pageReloaded.title'), { description: t(`pageReloaded.${reason}`), duration: 10000 });
      }),
    [t],
  );
  return null;
}
