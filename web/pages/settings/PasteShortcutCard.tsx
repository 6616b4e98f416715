import { ClipboardPaste } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pasteShortcutAccelerator, pasteShortcutDisplay } from '../../components/hotkey/accelerators';
import { changePasteShortcut } from '../../lib/pasteShortcut';
import { CaptureStartButton, InlineCapture } from './InlineCapture';
import { SettingsCard } from './SettingsCard';

export interface PasteShortcutCardProps {
  shortcut: string;
  onShortcutChange: (shortcut: string) => void;
  isMac: boolean;
}

// The clipboard paste shortcut with its capture, which takes every key press of the window.
export function PasteShortcutCard({ shortcut, onShortcutChange, isMac }: PasteShortcutCardProps) {
  const { t } = useTranslation('settings');
  const [capturing, setCapturing] = useState(false);
  const [captured, setCaptured] = useState('');
  const field = useRef<HTMLInputElement>(null);

  // Taken before anything else sees it, for as long as the capture runs or the page is shown.
  useEffect(() => {
    if (!capturing) return;
    field.current?.focus();
    const take = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      setCaptured(pasteShortcutAccelerator(event));
    };
    window.addEventListener('keydown', take, true);
    return () => window.removeEventListener('keydown', take, true);
  }, [capturing]);

  const endCapture = () => {
    setCapturing(false);
    setCaptured('');
  };

  const save = async () => {
    if (!captured) return;
    const next = captured;
    try {
      await changePasteShortcut(next, shortcut);
      onShortcutChange(next);
    } catch (error) {
      console.error('Failed to set paste shortcut:', error);
    }
    endCapture();
  };

  const control = capturing ? (
    <InlineCapture
      name="paste"
      fieldRef={field}
      value={captured}
      placeholder={t('general.clipboard.pressKeys')}
      label={t('general.clipboard.title')}
      onSave={() => void save()}
      onCancel={endCapture}
    />
  ) : (
    <CaptureStartButton
      testId="paste-button"
      onClick={() => {
        setCaptured('');
        setCapturing(true);
      }}
    >
      {pasteShortcutDisplay(shortcut, isMac)}
    </CaptureStartButton>
  );

  return (
    <SettingsCard
      testId="paste-card"
      icon={ClipboardPaste}
      title={t('general.clipboard.title')}
      description={t('general.clipboard.description')}
      control={control}
    />
  );
}
