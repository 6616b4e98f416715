// An error toast for each `voxlane-auth-required` event; its payload is not read.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { subscribe } from '../../lib/bridge';

export const AUTH_REQUIRED_EVENT = 'voxlane-auth-required';

export function AuthRequiredToast() {
  const { t } = useTranslation('common');
  // `subscribe` removes the listener once its registration has completed, also when this unmounts
  // before that.
  useEffect(
    () =>
      subscribe(AUTH_REQUIRED_EVENT, () =>
        toast.error(t('auth.required.message'), { description: t('auth.required.description'), duration: 5000 }),
      ),
    [t],
  );
  return null;
}
