// App behaviour: appearance, start at sign-in, sounds, extras, the update check and the reset. The
// switches live in the local-storage record "system_settings", written whole on each change.
import {
  AlertTriangle,
  AppWindow,
  BookOpen,
  Dock,
  FlaskConical,
  Monitor,
  Moon,
  Music,
  Power,
  RefreshCw,
  RotateCcw,
  Signature,
  Sparkles,
  Sun,
  Volume2,
  type LucideIcon,
} from 'lucide-react';
import { Dialog as DialogPrimitive } from 'radix-ui';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Spinner } from '../../components/ui/Spinner';
import { autostart, check, getVersion, invoke } from '../../lib/bridge';
import { DICTATION_LANGUAGES_KEY } from '../../lib/dictationLanguages';
import { platformFromPlatformText } from '../../lib/platform';
import { reloadPage } from '../../lib/reloadPage';
import type { JsonObject } from '../../lib/storedJson';
import {
  DEFAULT_SYSTEM_SETTINGS,
  SYSTEM_SETTINGS_KEY,
  readSystemSettings,
  updateCheckOptions,
  writeSystemSettings,
  type SystemSettingField,
  type SystemSettings,
} from '../../lib/systemSettings';
import { LanguagePicker } from '../../components/settings/LanguagePicker';
import { useTheme } from '../../providers/ThemeProvider';
import { SettingToggleRow } from './SettingToggleRow';
import { SettingsSubpageHeader } from './SettingsSubpageHeader';
import { ThemeOptionTile } from './ThemeOptionTile';

type CheckStatus = 'idle' | 'checking' | 'available' | 'upToDate' | 'error';

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2" data-section={title}>
      <h2 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{title}</h2>
      <div className="divide-y divide-border rounded-xl border border-border bg-card">{children}</div>
    </section>
  );
}

// A row with a button of its own at the right instead of a switch.
function ActionRow({
  icon: Icon,
  danger = false,
  label,
  description,
  children,
}: {
  icon: LucideIcon;
  danger?: boolean;
  label: string;
  description: ReactNode;
  children: ReactNode;
}) {
  const tint = danger ? 'bg-red-500/10 text-red-500' : 'bg-primary/10 text-primary';
  return (
    <div className="flex items-center gap-4 px-4 py-3">
      <div className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-lg ${tint}`}>
        <Icon className="h-4 w-4" aria-hidden />
      </div>
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium">{label}</div>
        <div className="text-xs text-muted-foreground">{description}</div>
      </div>
      {children}
    </div>
  );
}

function ResetDialog({ open, onCancel, onConfirm }: { open: boolean; onCancel: () => void; onConfirm: () => void }) {
  const { t } = useTranslation('settings');
  // Only Cancel closes it: Escape and clicks beside it are swallowed.
  const keepOpen = (event: Event) => event.preventDefault();
  return (
    <DialogPrimitive.Root open={open}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/60" data-modal-dim="" />
        <DialogPrimitive.Content
          onEscapeKeyDown={keepOpen}
          onPointerDownOutside={keepOpen}
          onInteractOutside={keepOpen}
          className="fixed top-1/2 left-1/2 z-50 flex w-full max-w-md -translate-x-1/2 -translate-y-1/2 flex-col items-center gap-4 rounded-xl bg-card p-6 text-center text-card-foreground shadow-lg"
        >
          <div className="flex h-12 w-12 items-center justify-center rounded-full bg-red-500/10 text-red-500">
            <AlertTriangle className="h-6 w-6" aria-hidden />
          </div>
          <DialogPrimitive.Title className="text-lg font-semibold">{t('system.data.reset.dialog.title')}</DialogPrimitive.Title>
          <DialogPrimitive.Description className="text-sm text-muted-foreground">
            {t('system.data.reset.dialog.message')}
          </DialogPrimitive.Description>
          <div className="flex w-full gap-3">
            <button
              type="button"
              onClick={onCancel}
              className="flex-1 cursor-pointer rounded-lg border border-border px-4 py-2 text-sm font-medium hover:bg-muted"
            >
              {t('system.data.reset.dialog.cancel')}
            </button>
            <button
              type="button"
              onClick={onConfirm}
              className="flex-1 cursor-pointer rounded-lg bg-red-600 px-4 py-2 text-sm font-medium text-white hover:bg-red-700"
            >
              {t('system.data.reset.dialog.confirm')}
            </button>
          </div>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

export function SystemSettingsPage() {
  const { t } = useTranslation('settings');
  const { theme, setTheme } = useTheme();
  const [settings, setSettings] = useState<SystemSettings>({ ...DEFAULT_SYSTEM_SETTINGS });
  const [extra, setExtra] = useState<JsonObject>({});
  const [loading, setLoading] = useState(true);
  const [resetOpen, setResetOpen] = useState(false);
  const [isMac, setIsMac] = useState(false);
  const [version, setVersion] = useState('');
  const [checkStatus, setCheckStatus] = useState<CheckStatus>('idle');
  const [offeredVersion, setOfferedVersion] = useState('');

  useEffect(() => {
    let current = true;
    void (async () => {
      setIsMac(platformFromPlatformText() === 'macos');
      try {
        const stored = readSystemSettings();
        let shown = stored.settings;
        if (current) {
          setSettings(shown);
          setExtra(stored.extra);
        }
        // The switch always shows the desktop's own state; only a first opening turns it on.
        let enabled = await autostart.isEnabled();
        // A development build mounts the page twice; only the page that stays acts.
        if (!current) return;
        if (!stored.stored && !enabled) {
          await autostart.enable();
          enabled = true;
        }
        shown = { ...shown, launchAtLogin: enabled };
        if (current) setSettings(shown);
        const running = await getVersion();
        if (current) setVersion(running);
      } catch {
        // Silent by design: the page shows what it has.
      } finally {
        if (current) setLoading(false);
      }
    })();
    return () => {
      current = false;
    };
  }, []);

  const change = (field: SystemSettingField, value: boolean) => {
    const next = { ...settings, [field]: value };
    setSettings(next);
    writeSystemSettings(next, extra);
    if (field === 'showInDock' || field === 'showInMenuBar') {
      invoke('app_apply_visibility_config', {
        config: { showInDock: next.showInDock, showInMenuBar: next.showInMenuBar },
      }).catch(() => undefined);
    }
    if (field === 'launchAtLogin') {
      (value ? autostart.enable() : autostart.disable()).catch(() => undefined);
    }
  };

  const checkForUpdates = async () => {
    setCheckStatus('checking');
    try {
      const found = await check(updateCheckOptions(settings.betaUpdates));
      if (found) {
        setOfferedVersion(found.version);
        setCheckStatus('available');
      } else {
        setCheckStatus('upToDate');
      }
    } catch {
      setCheckStatus('error');
    }
  };

  const reset = async () => {
    try {
      localStorage.removeItem(SYSTEM_SETTINGS_KEY);
      localStorage.removeItem(DICTATION_LANGUAGES_KEY);
      await invoke('db_delete_setting', { key: 'app_settings' });
    } catch {
      // The reload comes all the same.
    }
    reloadPage();
  };

  if (loading) {
    return (
      <div data-page="SystemSettingsPage" data-loading className="flex h-full min-h-[50vh] items-center justify-center">
        <Spinner className="h-8 w-8 text-primary" />
      </div>
    );
  }

  const toggle = (field: SystemSettingField, icon: LucideIcon, key: string) => (
    <SettingToggleRow
      icon={icon}
      label={t(`${key}.label`)}
      description={t(`${key}.description`)}
      checked={settings[field]}
      onChange={(value) => change(field, value)}
    />
  );

  const statusLine =
    checkStatus === 'available'
      ? t('system.updates.availableVersion', { version: offeredVersion })
      : checkStatus === 'upToDate'
        ? t('system.updates.upToDate')
        : checkStatus === 'error'
          ? t('system.updates.error')
          : t('system.updates.currentVersion', { version });

  return (
    <div data-page="SystemSettingsPage" className="mx-auto flex w-full max-w-2xl flex-col gap-6 p-6">
      <SettingsSubpageHeader title={t('system.title')} subtitle={t('system.subtitle')} />

      <Section title={t('system.sections.appearance')}>
        <div className="flex items-center gap-4 px-4 py-3">
          <div className="min-w-0 flex-1">
            <div className="text-sm font-medium">{t('system.appearance.language.label')}</div>
            <div className="text-xs text-muted-foreground">{t('system.appearance.language.description')}</div>
          </div>
          <LanguagePicker />
        </div>
        <div className="flex flex-col gap-3 px-4 py-3">
          <div>
            <div className="text-sm font-medium">{t('system.appearance.theme.label')}</div>
            <div className="text-xs text-muted-foreground">{t('system.appearance.theme.description')}</div>
          </div>
          <div className="flex gap-3">
            <ThemeOptionTile icon={Sun} label={t('system.appearance.theme.light')} selected={theme === 'light'} onSelect={() => setTheme('light')} />
            <ThemeOptionTile icon={Moon} label={t('system.appearance.theme.dark')} selected={theme === 'dark'} onSelect={() => setTheme('dark')} />
            <ThemeOptionTile icon={Monitor} label={t('system.appearance.theme.system')} selected={theme === 'system'} onSelect={() => setTheme('system')} />
          </div>
        </div>
      </Section>

      <Section title={t('system.sections.appSettings')}>
        {toggle('launchAtLogin', Power, 'system.app.launchAtLogin')}
        {toggle('showDictationBar', AppWindow, 'system.app.dictationBar')}
        {isMac && toggle('showInDock', Dock, 'system.app.showInDock')}
      </Section>

      <Section title={t('system.sections.sound')}>
        {toggle('soundEffects', Volume2, 'system.sound.effects')}
        {toggle('muteMusicDuringDictation', Music, 'system.sound.muteMusic')}
      </Section>

      <Section title={t('system.sections.extras')}>
        {toggle('autoDictionary', BookOpen, 'system.extras.autoDictionary')}
        {toggle('smartFormatting', Sparkles, 'system.extras.smartFormatting')}
        {toggle('emailSignatureDetection', Signature, 'system.extras.emailSignature')}
      </Section>

      <Section title={t('system.sections.updates')}>
        <ActionRow
          icon={RefreshCw}
          label={t('system.updates.checkForUpdates')}
          description={<span data-update-status={checkStatus}>{statusLine}</span>}
        >
          <button
            type="button"
            onClick={() => void checkForUpdates()}
            disabled={checkStatus === 'checking'}
            className="flex h-9 min-w-16 cursor-pointer items-center justify-center rounded-full bg-primary px-4 text-sm font-medium text-primary-foreground disabled:cursor-not-allowed disabled:opacity-60"
          >
            {checkStatus === 'checking' ? <Spinner className="h-4 w-4" /> : t('system.updates.checkButton')}
          </button>
        </ActionRow>
        {toggle('betaUpdates', FlaskConical, 'system.updates.betaChannel')}
      </Section>

      <Section title={t('system.sections.data')}>
        <ActionRow
          icon={RotateCcw}
          danger
          label={t('system.data.reset.label')}
          description={t('system.data.reset.description')}
        >
          <button
            type="button"
            onClick={() => setResetOpen(true)}
            className="cursor-pointer rounded-lg bg-red-600 px-4 py-2 text-sm font-medium text-white hover:bg-red-700"
          >
            {t('system.data.reset.button')}
          </button>
        </ActionRow>
      </Section>

      <ResetDialog open={resetOpen} onCancel={() => setResetOpen(false)} onConfirm={() => void reset()} />
    </div>
  );
}
