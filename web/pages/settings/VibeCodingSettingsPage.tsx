import { Code2, FolderX, Info, Plus, ShieldCheck, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Switch } from '../../components/ui/Switch';
import {
  DEFAULT_EXCLUDED_PATHS,
  getVibeCodingEnabled,
  loadExcludedPaths,
  setVibeCodingEnabled,
  storeExcludedPaths,
} from '../../lib/vibeCoding';
import { SettingsCard, SettingsSection, SettingsSubpage } from './SettingsSubpage';

export function VibeCodingSettingsPage() {
  const { t } = useTranslation('settings');
  const [loaded, setLoaded] = useState(false);
  const [enabled, setEnabled] = useState(true);
  const [paths, setPaths] = useState<string[]>([...DEFAULT_EXCLUDED_PATHS]);
  const [draft, setDraft] = useState('');

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const flag = await getVibeCodingEnabled();
        const list = await loadExcludedPaths();
        if (!current) return;
        setEnabled(flag !== false);
        setPaths(list);
      } catch (error) {
        console.warn('[VibeCodingSettings] Reading the settings failed; showing the defaults:', error);
      } finally {
        if (current) setLoaded(true);
      }
    })();
    return () => {
      current = false;
    };
  }, []);

  const toggle = async (value: boolean) => {
    setEnabled(value);
    try {
      await setVibeCodingEnabled(value);
    } catch (error) {
      console.warn('[VibeCodingSettings] Failed to switch vibe coding:', error);
      setEnabled(!value);
    }
  };

  const add = () => {
    const path = draft.trim();
    if (!path) return;
    setDraft('');
    if (paths.includes(path)) return;
    const next = [...paths, path];
    setPaths(next);
    storeExcludedPaths(next);
  };

  const remove = (path: string) => {
    const next = paths.filter((p) => p !== path);
    setPaths(next);
    storeExcludedPaths(next);
  };

  return (
    <SettingsSubpage page="VibeCodingSettingsPage" title={t('vibeCoding.title')} subtitle={t('vibeCoding.subtitle')} loading={!loaded}>
      <SettingsSection title={t('vibeCoding.sections.codeContext')}>
        <SettingsCard>
          <div className="flex items-center gap-3">
            <Code2 className="h-5 w-5 text-brand-primary" aria-hidden="true" />
            <div className="flex-1">
              <p className="font-medium">{t('vibeCoding.toggle.label')}</p>
              <p className="text-sm text-muted-foreground">{t('vibeCoding.toggle.description')}</p>
            </div>
            <Switch aria-label={t('vibeCoding.toggle.label')} checked={enabled} onCheckedChange={(value) => void toggle(value)} />
          </div>
          {enabled && (
            <div className="mt-4 rounded-lg bg-muted p-3 text-sm" data-slot="captured">
              <p className="font-medium">{t('vibeCoding.captured.title')}</p>
              <ul className="mt-1 list-disc pl-5 text-muted-foreground">
                <li>{t('vibeCoding.captured.symbols')}</li>
                <li>{t('vibeCoding.captured.conventions')}</li>
                <li>{t('vibeCoding.captured.language')}</li>
              </ul>
            </div>
          )}
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('vibeCoding.sections.excludedPaths')}>
        <SettingsCard>
          <div className="flex items-center gap-3">
            <FolderX className="h-5 w-5 text-muted-foreground" aria-hidden="true" />
            <div>
              <p className="font-medium">{t('vibeCoding.excludedPaths.label')}</p>
              <p className="text-sm text-muted-foreground">{t('vibeCoding.excludedPaths.description')}</p>
            </div>
          </div>
          <div className="mt-3 flex gap-2">
            <input
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  add();
                }
              }}
              placeholder={t('vibeCoding.excludedPaths.placeholder')}
              className="flex-1 rounded-lg border border-input bg-background px-3 py-2 text-sm focus:outline-none focus:ring-2 focus:ring-brand-primary"
            />
            <Button size="sm" disabled={!draft.trim()} onClick={add} aria-label={t('vibeCoding.excludedPaths.add')}>
              <Plus className="h-4 w-4" aria-hidden="true" />
            </Button>
          </div>
          <ul className="mt-3 flex flex-wrap gap-2" data-slot="excluded-paths">
            {paths.map((path) => (
              <li key={path} className="flex items-center gap-1 rounded-full bg-muted px-3 py-1 font-mono text-xs" data-path={path}>
                {path}
                <button
                  type="button"
                  onClick={() => remove(path)}
                  className="cursor-pointer text-muted-foreground hover:text-foreground"
                  aria-label={t('vibeCoding.excludedPaths.remove', { path })}
                >
                  <X className="h-3 w-3" aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('vibeCoding.sections.privacy')}>
        <SettingsCard className="flex gap-3">
          <ShieldCheck className="h-5 w-5 shrink-0 text-green-600" aria-hidden="true" />
          <div className="flex flex-col gap-1 text-sm">
            <p className="font-medium">{t('vibeCoding.privacy.title')}</p>
            <p className="text-muted-foreground">{t('vibeCoding.privacy.local')}</p>
            <p className="text-muted-foreground">{t('vibeCoding.privacy.noCode')}</p>
            <p className="text-muted-foreground">{t('vibeCoding.privacy.symbols')}</p>
          </div>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('vibeCoding.sections.future')}>
        <SettingsCard className="flex flex-col gap-3 opacity-60">
          {(['indexing', 'extensions'] as const).map((item) => (
            <div key={item}>
              <p className="flex items-center gap-2 font-medium">
                {t(`vibeCoding.future.${item}.label`)}
                <span className="rounded bg-muted px-1.5 py-0.5 text-[10px] font-semibold">{t('vibeCoding.future.comingSoon')}</span>
              </p>
              <p className="text-sm text-muted-foreground">{t(`vibeCoding.future.${item}.description`)}</p>
            </div>
          ))}
        </SettingsCard>
      </SettingsSection>
      <p className="flex items-start gap-2 text-sm text-muted-foreground">
        <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
        {t('vibeCoding.note')}
      </p>
    </SettingsSubpage>
  );
}

