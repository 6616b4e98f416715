import { AlertCircle, CheckCircle2, Keyboard, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { formatHotkey, loadSettings, updateSettings, type HotkeyConfig } from '../../lib/appSettings';
import { usePlatform } from '../../lib/usePlatform';
import { Button } from '../ui/Button';
import { applyRecordingHotkey } from './applyRecordingHotkey';
import { recordingAccelerator } from './accelerators';
import { HotkeyDisplay } from './HotkeyDisplay';

export interface HotkeyCaptureModalProps {
  onClose: () => void;
  onSaved?: (hotkey: string) => void;
}

const macSuggestions = ['Control+Space', 'Command+Shift+R', 'F5', 'F13'];
const otherSuggestions = ['Insert', 'Control+Shift+D', 'F5', 'Alt+Space'];
const CLOSE_AFTER_SAVE_MS = 1000;

// The dialog that records a new recording hotkey, registers it and, once the native side reports it
// registered, stores it. The caller mounts it to open it and removes it when `onClose` runs.
export function HotkeyCaptureModal({ onClose, onSaved }: HotkeyCaptureModalProps) {
  const { t } = useTranslation('onboarding');
  const { t: tSettings } = useTranslation('settings');
  const { isMac } = usePlatform();
  const [config, setConfig] = useState<HotkeyConfig | null>(null);
  const [captured, setCaptured] = useState('');
  const [capturing, setCapturing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    loadSettings()
      .then((settings) => mounted.current && setConfig(settings.hotkey))
      .catch((failure: unknown) => console.error('Failed to load hotkey settings:', failure));
    return () => {
      mounted.current = false;
      clearTimeout(closeTimer.current);
    };
  }, []);

  useEffect(() => {
    if (capturing) field.current?.focus();
  }, [capturing]);

  const startRecording = () => {
    setCapturing(true);
    setCaptured('');
    setError(null);
    setSaved(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!capturing) return;
    // Held back from the page: a recorded Escape or Enter neither closes nor submits anything.
    event.preventDefault();
    event.stopPropagation();
    setCaptured(recordingAccelerator(event, { upperCaseLetter: true }));
    setError(null);
  };

  const pick = (suggestion: string) => {
    setCaptured(suggestion);
    setCapturing(true);
    setError(null);
  };

  const cancel = () => {
    setCapturing(false);
    setCaptured('');
    setError(null);
  };

  const registrationFailed = () => t('hotkeyModal.error.registrationFailed');

  const save = async () => {
    if (!captured || !config) return;
    setSaving(true);
    setError(null);
    const section: HotkeyConfig = { ...config, hotkey: captured };
    try {
      const registered = await applyRecordingHotkey(config, section, () => updateSettings({ hotkey: section }));
      if (!mounted.current) return;
      if (!registered) {
        setError(registrationFailed());
        return;
      }
      setConfig(section);
      setSaved(true);
      setCapturing(false);
      onSaved?.(captured);
      closeTimer.current = setTimeout(onClose, CLOSE_AFTER_SAVE_MS);
    } catch (failure) {
      if (mounted.current) setError(failure instanceof Error ? failure.message : registrationFailed());
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const currentShortcut = isMac
    ? 'fn'
    : config
      ? formatHotkey(config.hotkey, (key, fallback) => tSettings(key, fallback))
      : null;
  const suggestions = isMac ? macSuggestions : otherSuggestions;

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4" data-modal-dim="">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="hotkey-modal-title"
        data-testid="hotkey-capture-modal"
        className="w-full max-w-md rounded-xl bg-card text-card-foreground shadow-lg"
      >
        <div className="flex items-center gap-3 border-b border-border p-5">
          <div className="flex h-10 w-10 items-center justify-center rounded-lg bg-primary/10 text-primary">
            <Keyboard className="h-5 w-5" aria-hidden="true" />
          </div>
          <h2 id="hotkey-modal-title" className="flex-1 text-lg font-semibold">
            {t('hotkeyModal.title')}
          </h2>
          <button
            type="button"
            onClick={onClose}
            aria-label={t('common.close')}
            className="flex h-8 w-8 cursor-pointer items-center justify-center rounded-full hover:bg-muted"
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>

        <div className="space-y-5 p-5">
          <div>
            <p className="mb-2 text-sm font-medium">{t('hotkeyModal.currentShortcut')}</p>
            <div className="flex items-center justify-center rounded-lg bg-muted p-4" data-testid="current-shortcut">
              {currentShortcut === null ? (
                <span className="text-sm text-muted-foreground">Loading...</span>
              ) : (
                <HotkeyDisplay hotkey={currentShortcut} size="lg" isMac={isMac} />
              )}
            </div>
            {isMac && <p className="mt-2 text-xs text-muted-foreground">{t('hotkeyModal.fnNote')}</p>}
          </div>

          <div>
            <p className="mb-2 text-sm font-medium">{t('hotkeyModal.newShortcut')}</p>
            {capturing ? (
              <div
                data-testid="capture-area"
                onClick={() => field.current?.focus()}
                className="relative flex min-h-[60px] cursor-text flex-col items-center justify-center gap-2 rounded-lg border-2 border-primary p-4"
              >
                <input
                  ref={field}
                  readOnly
                  value={captured}
                  onKeyDown={onKeyDown}
                  aria-label={t('hotkeyModal.ariaLabel')}
                  className="absolute h-px w-px overflow-hidden opacity-0"
                />
                {captured ? (
                  <HotkeyDisplay hotkey={captured} size="lg" active isMac={isMac} />
                ) : (
                  <span className="text-sm font-medium">{t('hotkeyModal.pressKeys')}</span>
                )}
                <span className="text-xs text-muted-foreground">{t('hotkeyModal.pressKeysHint')}</span>
              </div>
            ) : (
              <button
                type="button"
                onClick={startRecording}
                className="w-full cursor-pointer rounded-lg border-2 border-dashed border-border p-4 text-sm text-muted-foreground hover:border-primary hover:text-foreground"
              >
                {t('hotkeyModal.clickToRecord')}
              </button>
            )}
          </div>

          {error && (
            <div role="alert" className="flex items-start gap-2 rounded-lg bg-red-500/10 p-3 text-sm text-red-600 dark:text-red-400">
              <AlertCircle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
              <span>{error}</span>
            </div>
          )}
          {saved && (
            <div role="status" className="flex items-center gap-2 rounded-lg bg-green-500/10 p-3 text-sm text-green-700 dark:text-green-400">
              <CheckCircle2 className="h-4 w-4 shrink-0" aria-hidden="true" />
              <span>{t('hotkeyModal.success')}</span>
            </div>
          )}

          <div>
            <p className="mb-2 text-sm font-medium">{t('hotkeyModal.suggestedShortcuts')}</p>
            <div className="flex flex-wrap gap-2">
              {suggestions.map((suggestion) => (
                <button
                  key={suggestion}
                  type="button"
                  data-suggestion={suggestion}
                  onClick={() => pick(suggestion)}
                  className="cursor-pointer rounded-lg bg-muted px-2 py-1.5 hover:bg-muted/70"
                >
                  <HotkeyDisplay hotkey={suggestion} size="sm" isMac={isMac} />
                </button>
              ))}
            </div>
          </div>
        </div>

        <div className="flex justify-end gap-2 border-t border-border p-5">
          {capturing ? (
            <>
              <Button variant="secondary" onClick={cancel}>
                {t('common.cancel')}
              </Button>
              <Button onClick={() => void save()} disabled={!captured || saving}>
                {saving ? t('common.saving') : t('hotkeyModal.saveShortcut')}
              </Button>
            </>
          ) : (
            <Button variant="secondary" onClick={onClose}>
              {t('common.close')}
            </Button>
          )}
        </div>
      </div>
    </div>
  );
}
