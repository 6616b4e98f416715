import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { OnboardingLayout } from '../../components/onboarding/OnboardingLayout';
import { PermissionRowList } from '../../components/permissions/PermissionRow';
import { usePermissionRows } from '../../components/permissions/usePermissionRows';
import { Button } from '../../components/ui/Button';
import { invoke } from '../../lib/bridge';
import { usePlatform } from '../../lib/usePlatform';
import { PrivacyIllustration } from './PrivacyIllustration';

export function OnboardingPermissionsPage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { isMac, needsAccessibility } = usePlatform();
  const rows = usePermissionRows();
  const [continuing, setContinuing] = useState(false);

  // The two signals that follow settled permissions; the setup comes next whatever they answer.
  const next = async () => {
    setContinuing(true);
    try {
      await invoke('warmup_after_permissions');
      await invoke('initialize_keyboard_capture');
    } catch (error) {
      console.error('Failed to initialize after permissions:', error);
    }
    navigate('/onboarding/setup');
  };

  return (
    <OnboardingLayout step="permissions" showBack rightContent={<PrivacyIllustration />}>
      {rows.allGranted ? (
        <h1 className="text-3xl font-bold">
          {t('permissions.granted.title')}
          <br />
          {t('permissions.granted.titleLine2')}
        </h1>
      ) : (
        <>
          <h1 className="text-3xl font-bold">{t('permissions.title')}</h1>
          <p className="mt-2 text-muted-foreground">
            {t('permissions.subtitle', {
              platform: isMac ? t('permissions.platform.mac') : t('permissions.platform.computer'),
            })}
          </p>
        </>
      )}
      <div className="mt-6">
        <PermissionRowList rows={rows} needsAccessibility={needsAccessibility} />
      </div>
      <Button size="lg" className="mt-8 w-full" disabled={!rows.allGranted || continuing} onClick={() => void next()}>
        {t('common.continue')}
      </Button>
    </OnboardingLayout>
  );
}
