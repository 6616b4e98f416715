import { Check, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { Switch } from '../../components/ui/Switch';
import { DEFAULT_RETENTION_SETTINGS, type RetentionSettings } from '../../lib/retentionSettings';
import { PRIVACY_SETTINGS_KEY, loadRecords, retentionKey, storeRecord } from '../../lib/settingsRecords';
import { useAuth } from '../../providers/AuthProvider';
import { InfoBanner } from '../dictionary/InfoBanner';
import { deleteAllData, type DeleteFailure } from './deleteAllData';
import { SettingsCard, SettingsSection, SettingsSubpage } from './SettingsSubpage';

export interface PrivacySettings {
  contributeTrainingData: boolean;
  [unknown: string]: unknown;
}

export const DEFAULT_PRIVACY_SETTINGS: PrivacySettings = { contributeTrainingData: true };

export const AUDIO_RETENTION_CHOICES = ['0', '1d', '2d', '3d', '4d', '5d', '6d', '1w', '2w', '14d', 'never'] as const;
export const TEXT_RETENTION_CHOICES = ['0', '1d', '2d', '3d', '4d', '5d', '6d', '1w', '2w', '3w', '1mo', '2mo', '3mo', 'never'] as const;

const OPTION_KEYS: Record<string, string> = {
  '0': 'immediately', '1d': '1day', '2d': '2days', '3d': '3days', '4d': '4days', '5d': '5days', '6d': '6days',
  '1w': '1week', '2w': '2weeks', '14d': '14days', '3w': '3weeks', '1mo': '1month', '2mo': '2months', '3mo': '3months',
};
const optionKey = (value: string, list: 'audio' | 'text') =>
  `privacy.retention.options.${value === 'never' ? (list === 'audio' ? 'neverAudio' : 'neverText') : OPTION_KEYS[value]}`;

const TAG = 'PrivacySettings';

function failureText(failure: DeleteFailure, t: (key: string, options?: Record<string, unknown>) => string): string {
  switch (failure.kind) {
    case 'local':
      return t('privacy.deleteAll.errors.local');
    case 'list':
      return t('privacy.deleteAll.errors.list');
    case 'transcriptions':
      return t('privacy.deleteAll.errors.transcriptions', { failed: failure.failed, total: failure.total });
    case 'storage':
      return t('privacy.deleteAll.errors.storage');
  }
}

export function PrivacySettingsPage() {
  const { t } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const { user } = useAuth();
  const userId = user?.id ?? null;
  const [loading, setLoading] = useState(true);
  const [privacy, setPrivacy] = useState<PrivacySettings>(DEFAULT_PRIVACY_SETTINGS);
  const [retention, setRetention] = useState<RetentionSettings>(DEFAULT_RETENTION_SETTINGS);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [failures, setFailures] = useState<DeleteFailure[]>([]);

  useEffect(() => {
    let current = true;
    void loadRecords<[PrivacySettings, RetentionSettings]>(
      [
        { key: PRIVACY_SETTINGS_KEY, defaults: DEFAULT_PRIVACY_SETTINGS },
        { key: retentionKey(userId), defaults: DEFAULT_RETENTION_SETTINGS },
      ],
      TAG,
    ).then(([loadedPrivacy, loadedRetention]) => {
      if (!current) return;
      setPrivacy(loadedPrivacy);
      setRetention(loadedRetention);
      setLoading(false);
    });
    return () => {
      current = false;
    };
  }, [userId]);

  const changePrivacy = (contributeTrainingData: boolean) => {
    const next = { ...privacy, contributeTrainingData };
    setPrivacy(next);
    storeRecord(PRIVACY_SETTINGS_KEY, next, TAG);
  };

  const changeRetention = (field: 'audio_retention' | 'text_retention', value: string) => {
    const next = { ...retention, [field]: value };
    setRetention(next);
    storeRecord(retentionKey(userId), next, TAG);
  };

  const closeConfirm = useCallback(() => {
    if (deleting) return;
    setConfirmOpen(false);
    setFailures([]);
  }, [deleting]);

  const confirmDelete = async () => {
    if (!userId || deleting) return;
    setDeleting(true);
    setFailures([]);
    const outcome = await deleteAllData(userId);
    setDeleting(false);
    setFailures(outcome);
    if (outcome.length === 0) setConfirmOpen(false);
  };

  const retentionCard = (list: 'audio' | 'text') => {
    const field = list === 'audio' ? 'audio_retention' : 'text_retention';
    const choices: readonly string[] = list === 'audio' ? AUDIO_RETENTION_CHOICES : TEXT_RETENTION_CHOICES;
    const title = t(`privacy.retention.${list}Title`);
    return (
      <SettingsCard className="flex items-center gap-3">
        <div className="flex-1">
          <p className="font-medium">{title}</p>
          <p className="text-sm text-muted-foreground">{t(`privacy.retention.${list}Description`)}</p>
        </div>
        <select
          aria-label={title}
          data-retention={list}
          value={retention[field]}
          onChange={(event) => changeRetention(field, event.target.value)}
          className="rounded-lg border border-input bg-background px-3 py-2 text-sm"
        >
          {/* A stored value outside the list is shown as it is, so a choice never changes it unasked. */}
          {!choices.includes(retention[field]) && <option value={retention[field]}>{retention[field]}</option>}
          {choices.map((value) => (
            <option key={value} value={value}>
              {t(optionKey(value, list))}
            </option>
          ))}
        </select>
      </SettingsCard>
    );
  };

  return (
    <SettingsSubpage page="PrivacySettingsPage" title={t('privacy.title')} subtitle={t('privacy.subtitle')} loading={loading}>
      <InfoBanner title={t('privacy.gdpr.title')} description={t('privacy.gdpr.message')} />
      <SettingsSection title={t('privacy.sections.contribute')}>
        <SettingsCard className="flex items-center gap-3">
          <div className="flex-1">
            <p className="font-medium">{t('privacy.contribute.label')}</p>
            <p className="text-sm text-muted-foreground">{t('privacy.contribute.description')}</p>
          </div>
          <Switch aria-label={t('privacy.contribute.label')} checked={privacy.contributeTrainingData === true} onCheckedChange={changePrivacy} />
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('privacy.sections.whatWeCollect')}>
        <SettingsCard>
          <p className="font-medium">{t('privacy.contribute.whatWeCollect.title')}</p>
          <ul className="mt-2 flex flex-col gap-1.5 text-sm text-muted-foreground">
            {(['patterns', 'categories', 'quality'] as const).map((item) => (
              <li key={item} className="flex items-start gap-2">
                <Check className="mt-0.5 h-4 w-4 shrink-0 text-green-600" aria-hidden="true" />
                {t(`privacy.contribute.whatWeCollect.${item}`)}
              </li>
            ))}
          </ul>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('privacy.sections.whatWeNever')}>
        <SettingsCard>
          <p className="font-medium">{t('privacy.contribute.whatWeNever.title')}</p>
          <ul className="mt-2 flex flex-col gap-1.5 text-sm text-muted-foreground">
            {(['audio', 'realPii', 'content'] as const).map((item) => (
              <li key={item} className="flex items-start gap-2">
                <X className="mt-0.5 h-4 w-4 shrink-0 text-red-600" aria-hidden="true" />
                {t(`privacy.contribute.whatWeNever.${item}`)}
              </li>
            ))}
          </ul>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('privacy.sections.howItWorks')}>
        <SettingsCard>
          <p className="text-sm text-muted-foreground">{t('privacy.howItWorks.description')}</p>
          <ol className="mt-3 flex flex-col gap-2 text-sm">
            {(['step1', 'step2', 'step3'] as const).map((step, index) => (
              <li key={step} className="flex items-start gap-3">
                <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-brand-primary/15 text-xs font-semibold">
                  {index + 1}
                </span>
                {t(`privacy.howItWorks.${step}`)}
              </li>
            ))}
          </ol>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('privacy.retention.title')}>
        {retentionCard('audio')}
        {retentionCard('text')}
      </SettingsSection>
      <SettingsSection title={t('privacy.deleteAll.title')}>
        <SettingsCard className="flex items-center gap-3">
          <Trash2 className="h-5 w-5 text-destructive" aria-hidden="true" />
          <div className="flex-1">
            <p className="font-medium">{t('privacy.deleteAll.label')}</p>
            <p className="text-sm text-muted-foreground">{t('privacy.deleteAll.description')}</p>
          </div>
          <Button variant="destructive" size="sm" loading={deleting} onClick={() => setConfirmOpen(true)}>
            {t('privacy.deleteAll.button')}
          </Button>
        </SettingsCard>
      </SettingsSection>
      <ConfirmDialog
        open={confirmOpen}
        variant="destructive"
        title={t('privacy.deleteAll.confirmTitle')}
        confirmLabel={tc('buttons.delete')}
        cancelLabel={tc('buttons.cancel')}
        loading={deleting}
        onCancel={closeConfirm}
        onConfirm={() => void confirmDelete()}
      >
        <p className="mt-2 text-sm text-muted-foreground">{t('privacy.deleteAll.confirmDescription')}</p>
        {failures.length > 0 && (
          <div role="alert" data-slot="delete-report" className="mt-3 rounded-lg bg-destructive/10 p-3 text-sm text-destructive">
            <p className="font-medium">{t('privacy.deleteAll.errors.title')}</p>
            <ul className="mt-1 list-disc pl-5">
              {failures.map((failure) => (
                <li key={failure.kind} data-failure={failure.kind}>
                  {failureText(failure, t)}
                </li>
              ))}
            </ul>
            <p className="mt-1">{t('privacy.deleteAll.errors.retry')}</p>
          </div>
        )}
      </ConfirmDialog>
    </SettingsSubpage>
  );
}
