import { AlertTriangle, CheckCircle2, Keyboard } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { applyRecordingHotkey } from '../../components/hotkey/applyRecordingHotkey';
import { recordingAccelerator } from '../../components/hotkey/accelerators';
import { formatHotkey, updateSettings, type HotkeyConfig } from '../../lib/appSettings';
import { invoke } from '../../lib/bridge';
import { CaptureStartButton, InlineCapture, iconButtonClass } from './InlineCapture';
import { readRecordingHotkeyStatus } from './recordingHotkeyStatus';
import { SettingsCard } from './SettingsCard';

export interface RecordingHotkeyCardProps {
  config: HotkeyConfig | null;
  onConfigChange: (config: HotkeyConfig) => void;
  // True or false once asked; null while unknown.
  status: boolean | null;
  onStatusChange: (status: boolean | null) => void;
  // Whether the "Use fn" switch and the capture's "fn" button are offered: where the Fn-key mode
  // exists (macOS, and Linux, where Insert is its trigger).
  offersFnKey: boolean;
}

// The recording hotkey with its inline capture.
export function RecordingHotkeyCard({ config, onConfigChange, status, onStatusChange, offersFnKey }: RecordingHotkeyCardProps) {
  const { t } = useTranslation('settings');
  const [capturing, setCapturing] = useState(false);
  const [captured, setCaptured] = useState('');
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (capturing) field.current?.focus();
  }, [capturing]);

  const endCapture = () => {
    setCapturing(false);
    setCaptured('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Only the default action is held back: the page's other listeners still see the press.
    event.preventDefault();
    setCaptured(recordingAccelerator(event, { upperCaseLetter: false }));
  };

  const save = async () => {
    if (!captured || !config) return;
    const section: HotkeyConfig = { ...config, hotkey: captured };
    try {
      const registered = await applyRecordingHotkey(config, section, () => updateSettings({ hotkey: section }));
      onStatusChange(registered);
      if (!registered) {
        setError(t('general.hotkey.error'));
        return;
      }
      setError(null);
      onConfigChange(section);
      endCapture();
    } catch (failure) {
      console.error('Failed to save hotkey:', failure);
      onStatusChange(false);
      setError(t('general.hotkey.error'));
    }
  };

  // A failed attempt registered the previous hotkey again: the cross shows what is in force now.
  const cancel = () => {
    endCapture();
    void readRecordingHotkeyStatus(config?.hotkey).then(onStatusChange);
  };

  const switchToFn = async () => {
    if (!config) return;
    try {
      await invoke('hotkey_unregister');
      await invoke('fn_key_start');
      const section: HotkeyConfig = { ...config, hotkey: 'fn' };
      await updateSettings({ hotkey: section });
      onConfigChange(section);
      onStatusChange(true);
      setError(null);
      endCapture();
    } catch (failure) {
      console.error('Failed to switch to Fn key:', failure);
      setError(t('general.hotkey.error'));
    }
  };

  const isFn = config?.hotkey.toLowerCase() === 'fn';
  const startCapture = () => {
    setCaptured('');
    setCapturing(true);
  };
  const control = capturing ? (
    <InlineCapture
      name="hotkey"
      fieldRef={field}
      value={captured}
      placeholder={t('general.hotkey.pressKeys')}
      label={t('general.hotkey.title')}
      onKeyDown={onKeyDown}
      onSave={() => void save()}
      onCancel={cancel}
      extra={
        offersFnKey && (
          <button type="button" data-testid="hotkey-fn" className={iconButtonClass} onClick={() => void switchToFn()}>
            fn
          </button>
        )
      }
    />
  ) : (
    <>
      <CaptureStartButton testId="hotkey-button" onClick={startCapture}>
        {config ? formatHotkey(config.hotkey, (key, fallback) => t(key, fallback)) : t('general.hotkey.notSet')}
      </CaptureStartButton>
      {offersFnKey && !isFn && (
        <button type="button" data-testid="hotkey-use-fn" className="cursor-pointer rounded-lg border border-border px-3 py-1.5 text-sm hover:bg-muted" onClick={() => void switchToFn()}>
          {t('general.hotkey.useFnKey')}
        </button>
      )}
    </>
  );

  return (
    <SettingsCard
      testId="hotkey-card"
      icon={Keyboard}
      warning={status === false}
      title={
        <>
          {t('general.hotkey.title')}
          {status === true && <CheckCircle2 data-testid="hotkey-registered" className="h-4 w-4 text-green-600" aria-hidden="true" />}
          {status === false && <AlertTriangle data-testid="hotkey-unregistered" className="h-4 w-4 text-yellow-600" aria-hidden="true" />}
        </>
      }
      description={
        error ? (
          <>
            <span className="block text-yellow-600" data-testid="hotkey-error">
              {error}
            </span>
            <span className="block text-xs">{t('general.hotkey.suggestions', { ctrl: 'Ctrl' })}</span>
          </>
        ) : (
          t('general.hotkey.description')
        )
      }
      control={control}
    />
  );
}
