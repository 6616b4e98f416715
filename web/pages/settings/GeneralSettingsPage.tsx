import { ArrowLeft, Code, Languages, Mic } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { LanguagePicker } from '../../components/settings/LanguagePicker';
import { MicrophonePicker } from '../../components/settings/MicrophonePicker';
import { Spinner } from '../../components/ui/Spinner';
import { isMacOS, loadSettings, updateSettings, type HotkeyConfig } from '../../lib/appSettings';
import { platformFromPlatformText } from '../../lib/platform';
import { getAudioCaptureService, type MicrophoneDevice } from '../../lib/audio/capture';
import { invoke } from '../../lib/bridge';
import { storedPasteShortcutApplied } from '../../lib/pasteShortcut';
import { CodeContextSwitch } from './CodeContextSwitch';
import { PasteShortcutCard } from './PasteShortcutCard';
import { readRecordingHotkeyStatus } from './recordingHotkeyStatus';
import { RecordingHotkeyCard } from './RecordingHotkeyCard';
import { SettingsCard, SettingsSection } from './SettingsCard';

interface Loaded {
  hotkey: HotkeyConfig;
  status: boolean | null;
  devices: MicrophoneDevice[];
  selectedDevice: string;
  codeContext: boolean;
  pasteShortcut: string;
}

async function loadGeneralSettings(isMac: boolean): Promise<Loaded> {
  const settings = await loadSettings();
  const hotkey = settings.hotkey;
  const status = await readRecordingHotkeyStatus(hotkey.hotkey);
  const loaded: Loaded = { hotkey, status, devices: [], selectedDevice: '', codeContext: true, pasteShortcut: '' };
  let listed = true;
  try {
    const service = getAudioCaptureService();
    loaded.devices = await service.getDevices();
    const stored = settings.audio.selectedMicrophoneName;
    if (stored && loaded.devices.some((device) => device.deviceId === stored)) {
      loaded.selectedDevice = stored;
      await service.selectDevice(stored);
    } else {
      loaded.selectedDevice = loaded.devices.find((device) => device.isDefault)?.deviceId ?? '';
    }
  } catch (error) {
    console.error('Failed to list audio devices:', error);
    listed = false;
  }
  if (listed) {
    try {
      loaded.codeContext = await invoke<boolean>('get_vibe_coding_enabled');
    } catch {
      // The switch stays on.
    }
  }
  // The shortcut in force is shown even without a device list; the one stored for this window is
  // applied first at start-up.
  await storedPasteShortcutApplied();
  try {
    // No chord is in force when the native side holds none (disabled, or taken by another program).
    loaded.pasteShortcut = (await invoke<string | null>('clipboard_get_paste_shortcut')) ?? '';
  } catch {
    loaded.pasteShortcut = isMac ? 'Ctrl+Cmd+V' : 'Ctrl+Alt+V';
  }
  return loaded;
}

// The recording hotkey, the paste shortcut, the input device, the interface language and the
// code-context switch; each change applies at once.
export function GeneralSettingsPage() {
  const { t } = useTranslation('settings');
  const navigate = useNavigate();
  const [isMac] = useState(isMacOS);
  // Linux takes the macOS side here alone: its Fn-key mode exists (Insert as the trigger).
  const [offersFnKey] = useState(() => isMac || platformFromPlatformText() === 'linux');
  const [loading, setLoading] = useState(true);
  const [hotkey, setHotkey] = useState<HotkeyConfig | null>(null);
  const [status, setStatus] = useState<boolean | null>(null);
  const [devices, setDevices] = useState<MicrophoneDevice[]>([]);
  const [selectedDevice, setSelectedDevice] = useState('');
  const [pasteShortcut, setPasteShortcut] = useState('');
  const [codeContext, setCodeContext] = useState(true);

  useEffect(() => {
    let current = true;
    loadGeneralSettings(isMac)
      .then((loaded) => {
        if (!current) return;
        setHotkey(loaded.hotkey);
        setStatus(loaded.status);
        setDevices(loaded.devices);
        setSelectedDevice(loaded.selectedDevice);
        setCodeContext(loaded.codeContext);
        setPasteShortcut(loaded.pasteShortcut);
      })
      .catch((error: unknown) => console.error('Failed to load general settings:', error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [isMac]);

  const chooseDevice = async (deviceId: string) => {
    setSelectedDevice(deviceId);
    await getAudioCaptureService().selectDevice(deviceId);
    const isDefault = devices.find((device) => device.deviceId === deviceId)?.isDefault ?? false;
    await updateSettings({ audio: { selectedMicrophoneName: isDefault ? null : deviceId } }).catch(() => undefined);
  };

  const flipCodeContext = async () => {
    const next = !codeContext;
    setCodeContext(next);
    try {
      await invoke('set_vibe_coding_enabled', { enabled: next });
    } catch (error) {
      console.error('Failed to set code context:', error);
      setCodeContext(!next);
    }
  };

  if (loading) {
    return (
      <div data-page="GeneralSettingsPage" data-loading="true" className="flex min-h-[60vh] items-center justify-center">
        <Spinner className="h-8 w-8 text-primary" />
      </div>
    );
  }

  return (
    <div data-page="GeneralSettingsPage" className="mx-auto w-full max-w-3xl p-8">
      <header className="mb-6 flex items-center gap-3">
        <button
          type="button"
          onClick={() => navigate('/settings')}
          aria-label={t('common:buttons.back')}
          className="flex h-9 w-9 cursor-pointer items-center justify-center rounded-lg hover:bg-muted"
        >
          <ArrowLeft className="h-5 w-5" aria-hidden="true" />
        </button>
        <div>
          <h1 className="text-2xl font-bold">{t('general.title')}</h1>
          <p className="text-sm text-muted-foreground">{t('general.subtitle')}</p>
        </div>
      </header>
      <div className="space-y-8">
        <SettingsSection title={t('general.sections.shortcuts')}>
          <RecordingHotkeyCard config={hotkey} onConfigChange={setHotkey} status={status} onStatusChange={setStatus} offersFnKey={offersFnKey} />
          <PasteShortcutCard shortcut={pasteShortcut} onShortcutChange={setPasteShortcut} isMac={isMac} />
        </SettingsSection>
        <SettingsSection title={t('general.sections.microphone')}>
          <SettingsCard
            icon={Mic}
            title={t('general.microphone.title')}
            description={t('general.microphone.description')}
            control={
              <MicrophonePicker
                devices={devices}
                selectedDeviceId={selectedDevice}
                onChange={(deviceId) => void chooseDevice(deviceId)}
                defaultLabel={t('general.microphone.default')}
              />
            }
          />
        </SettingsSection>
        <SettingsSection title={t('general.sections.appLanguage')}>
          <SettingsCard
            icon={Languages}
            title={t('general.appLanguage.title')}
            description={t('general.appLanguage.description')}
            control={<LanguagePicker />}
          />
        </SettingsSection>
        <SettingsSection title={t('general.sections.codeContext')}>
          <SettingsCard
            icon={Code}
            title={t('general.codeContext.title')}
            description={t('general.codeContext.description')}
            control={<CodeContextSwitch checked={codeContext} onToggle={() => void flipCodeContext()} label={t('general.codeContext.title')} />}
          >
            {codeContext && (
              <div data-testid="code-context-info" className="mt-4 rounded-lg bg-muted p-3 text-sm">
                <p className="font-medium">{t('general.codeContext.captured.title')}</p>
                <ul className="mt-1 list-disc pl-5 text-muted-foreground">
                  <li>{t('general.codeContext.captured.functions')}</li>
                  <li>{t('general.codeContext.captured.conventions')}</li>
                  <li>{t('general.codeContext.captured.language')}</li>
                </ul>
                <p className="mt-2 text-muted-foreground">{t('general.codeContext.privacy')}</p>
              </div>
            )}
          </SettingsCard>
        </SettingsSection>
      </div>
    </div>
  );
}
