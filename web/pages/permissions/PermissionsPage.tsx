// Shown by the application gate, whatever the route, while a needed permission is missing.
import { ShieldAlert } from 'lucide-react';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { PermissionRowList } from '../../components/permissions/PermissionRow';
import { usePermissionRows } from '../../components/permissions/usePermissionRows';
import { invoke } from '../../lib/bridge';
import { usePlatform } from '../../lib/usePlatform';
import { usePermissions } from '../../providers/usePermissions';

export function PermissionsPage() {
  const { t } = useTranslation('onboarding');
  const { isMac, needsAccessibility } = usePlatform();
  const { recheckPermissions } = usePermissions();
  const rows = usePermissionRows();

  // Once everything is granted: the warm-up that needs the permissions, the capture started again,
  // then the shared re-check, which lets the gate show the application without a focus change.
  useEffect(() => {
    if (!rows.allGranted) return;
    void (async () => {
      try {
        await invoke('warmup_after_permissions');
        await invoke('restart_keyboard_capture');
      } catch (error) {
        console.error('Failed to reinitialize after permissions:', error);
      }
      await recheckPermissions();
    })();
  }, [rows.allGranted, recheckPermissions]);

  return (
    <div
      data-page="PermissionsPage"
      className="flex min-h-screen w-full flex-col items-center justify-center bg-background px-6 text-foreground"
    >
      <div className="flex w-full max-w-md flex-col items-center gap-6 text-center">
        <div className="flex h-16 w-16 items-center justify-center rounded-full bg-amber-100 text-amber-600 dark:bg-amber-500/20">
          <ShieldAlert className="h-8 w-8" aria-hidden />
        </div>
        <div className="flex flex-col gap-2">
          <h1 className="text-2xl font-bold">{t('permissions.title')}</h1>
          <p className="text-sm text-muted-foreground">
            {t('permissions.subtitle', {
              platform: isMac ? t('permissions.platform.mac') : t('permissions.platform.computer'),
            })}
          </p>
        </div>
        <PermissionRowList rows={rows} needsAccessibility={needsAccessibility} />
        {rows.allGranted && (
          <p className="text-center text-xs text-muted-foreground" data-testid="permissions-granted">
            {t('permissions.granted.title')} {t('permissions.granted.titleLine2')}
          </p>
        )}
      </div>
    </div>
  );
}
