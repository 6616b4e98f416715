import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { OnboardingLayout } from '../../components/onboarding/OnboardingLayout';
import { Button } from '../../components/ui/Button';
import { invoke, openUrl } from '../../lib/bridge';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import { PrivacyIllustration } from './PrivacyIllustration';
import { PrivacyOptionCard } from './PrivacyOptionCard';

export const PRIVACY_SETTINGS_KEY = 'privacy_settings';
export const PRIVACY_POLICY_URL = 'https://voxlane.app/privacy';

type Choice = 'improve' | 'privacy';

// The stored record with the training-data switch set: every other field is kept; a record that
// cannot be read (or is not an object) starts empty.
export function mergePrivacyChoice(stored: string | null, contributeTrainingData: boolean): string {
  let record: Record<string, unknown> = {};
  try {
    const parsed: unknown = stored === null ? null : JSON.parse(stored);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) record = parsed as Record<string, unknown>;
  } catch {
    // unreadable: nothing to keep
  }
  return JSON.stringify({ ...record, contributeTrainingData });
}

// The training-data switch, merged into both stores the privacy settings read: local storage at once,
// the local database without waiting (a failure there changes nothing here).
export function storePrivacyChoice(contributeTrainingData: boolean) {
  try {
    localStorage.setItem(PRIVACY_SETTINGS_KEY, mergePrivacyChoice(localStorage.getItem(PRIVACY_SETTINGS_KEY), contributeTrainingData));
  } catch (error) {
    console.warn('[Onboarding] Failed to store privacy settings locally:', error);
  }
  invoke<string | null>('db_get_setting', { key: PRIVACY_SETTINGS_KEY })
    .then((stored) => invoke('db_set_setting', { key: PRIVACY_SETTINGS_KEY, value: mergePrivacyChoice(stored ?? null, contributeTrainingData) }))
    .catch((error: unknown) => console.warn('[Onboarding] Failed to store privacy settings:', error));
}

export function OnboardingPrivacyPage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { savePrivacyConsent } = useOnboardingContext();
  const [choice, setChoice] = useState<Choice>('improve');
  const [saving, setSaving] = useState(false);

  const next = async () => {
    setSaving(true);
    const consent = choice === 'improve';
    storePrivacyChoice(consent);
    await savePrivacyConsent(consent);
    navigate('/onboarding/permissions');
    setSaving(false);
  };

  return (
    <OnboardingLayout step="permissions" showBack rightContent={<PrivacyIllustration />}>
      <h1 className="text-3xl font-bold">{t('privacy.title')}</h1>
      <div className="mt-6 flex flex-col gap-3">
        {(['improve', 'privacy'] as const).map((option) => (
          <PrivacyOptionCard
            key={option}
            title={t(`privacy.options.${option}.title`)}
            description={t(`privacy.options.${option}.description`)}
            selected={choice === option}
            onClick={() => setChoice(option)}
          />
        ))}
      </div>
      <p className="mt-4 text-sm text-muted-foreground">
        {t('privacy.changeInSettings')}{' '}
        <button type="button" className="underline" onClick={() => void openUrl(PRIVACY_POLICY_URL).catch(() => undefined)}>
          {t('privacy.readMore')}
        </button>
      </p>
      <Button size="lg" className="mt-8 w-full" disabled={saving} onClick={() => void next()}>
        {saving ? t('common.saving') : t('common.continue')}
      </Button>
    </OnboardingLayout>
  );
}
