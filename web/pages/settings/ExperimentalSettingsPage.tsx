import { AlertTriangle, Command, FlaskConical, Lock, Sparkles, Zap, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Switch } from '../../components/ui/Switch';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { EXPERIMENTAL_SETTINGS_KEY, loadRecords, storeRecord } from '../../lib/settingsRecords';
import { SettingsCard, SettingsSection, SettingsSubpage } from './SettingsSubpage';

export interface ExperimentalSettings {
  betaFeaturesEnabled: boolean;
  commandMode: boolean;
  advancedVibeCoding: boolean;
  quickInsert: boolean;
  [unknown: string]: unknown;
}

export const DEFAULT_EXPERIMENTAL_SETTINGS: ExperimentalSettings = {
  betaFeaturesEnabled: false,
  commandMode: false,
  advancedVibeCoding: false,
  quickInsert: false,
};

type FeatureId = 'commandMode' | 'advancedVibeCoding' | 'quickInsert';

export const EXPERIMENTAL_FEATURES: readonly { id: FeatureId; status: 'alpha' | 'beta'; icon: LucideIcon }[] = [
  { id: 'commandMode', status: 'alpha', icon: Command },
  { id: 'advancedVibeCoding', status: 'beta', icon: Sparkles },
  { id: 'quickInsert', status: 'beta', icon: Zap },
];

const TAG = 'ExperimentalSettings';

// Turning the master switch off turns every feature off in the same write.
export function withChange(record: ExperimentalSettings, field: keyof ExperimentalSettings, value: boolean): ExperimentalSettings {
  const next = { ...record, [field]: value };
  if (field === 'betaFeaturesEnabled' && !value) {
    next.commandMode = false;
    next.advancedVibeCoding = false;
    next.quickInsert = false;
  }
  return next;
}

export function ExperimentalSettingsPage() {
  const { t } = useTranslation('settings');
  const [settings, setSettings] = useState<ExperimentalSettings | null>(null);

  useEffect(() => {
    let current = true;
    void loadRecords<[ExperimentalSettings]>([{ key: EXPERIMENTAL_SETTINGS_KEY, defaults: DEFAULT_EXPERIMENTAL_SETTINGS }], TAG).then(
      ([loaded]) => current && setSettings(loaded),
    );
    return () => {
      current = false;
    };
  }, []);

  const change = (field: keyof ExperimentalSettings, value: boolean) => {
    if (!settings) return;
    const next = withChange(settings, field, value);
    setSettings(next);
    storeRecord(EXPERIMENTAL_SETTINGS_KEY, next, TAG);
  };

  const enabled = settings?.betaFeaturesEnabled === true;
  return (
    <SettingsSubpage page="ExperimentalSettingsPage" title={t('experimental.title')} subtitle={t('experimental.subtitle')} loading={!settings}>
      <div className="flex gap-3 rounded-xl border border-yellow-500/40 bg-yellow-500/10 p-4" role="note">
        <AlertTriangle className="h-5 w-5 shrink-0 text-yellow-600" aria-hidden="true" />
        <div>
          <p className="font-semibold">{t('experimental.warning.title')}</p>
          <p className="text-sm text-muted-foreground">{t('experimental.warning.message')}</p>
        </div>
      </div>
      <SettingsSection title={t('experimental.sections.master')}>
        <SettingsCard className="flex items-center gap-3">
          <FlaskConical className="h-5 w-5 text-brand-primary" aria-hidden="true" />
          <div className="flex-1">
            <p className="font-medium" id="experimental-master">{t('experimental.master.label')}</p>
            <p className="text-sm text-muted-foreground">{t('experimental.master.description')}</p>
          </div>
          <Switch
            aria-label={t('experimental.master.label')}
            checked={enabled}
            onCheckedChange={(value) => change('betaFeaturesEnabled', value)}
          />
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('experimental.sections.features')}>
        {EXPERIMENTAL_FEATURES.map(({ id, status, icon: Icon }) => {
          const label = t(`experimental.features.${id}.label`);
          const FeatureIcon = enabled ? Icon : Lock;
          return (
            <SettingsCard key={id} className={mergeClassNames('flex items-center gap-3', !enabled && 'opacity-50')}>
              <FeatureIcon className="h-5 w-5 text-muted-foreground" aria-hidden="true" data-locked={!enabled || undefined} />
              <div className="flex-1">
                <p className="flex items-center gap-2 font-medium">
                  {label}
                  <span
                    className={mergeClassNames(
                      'rounded px-1.5 py-0.5 text-[10px] font-bold uppercase',
                      status === 'alpha' ? 'bg-red-500/15 text-red-600' : 'bg-blue-500/15 text-blue-600',
                    )}
                  >
                    {status}
                  </span>
                </p>
                <p className="text-sm text-muted-foreground">{t(`experimental.features.${id}.description`)}</p>
              </div>
              <Switch
                aria-label={label}
                checked={settings?.[id] === true}
                disabled={!enabled}
                onCheckedChange={(value) => change(id, value)}
              />
            </SettingsCard>
          );
        })}
        {!enabled && <p className="text-center text-sm text-muted-foreground">{t('experimental.hint')}</p>}
      </SettingsSection>
    </SettingsSubpage>
  );
}
