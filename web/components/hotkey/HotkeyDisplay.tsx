import { Globe } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { KeyCap, type KeyCapSize } from './KeyCap';
import { keyCapLabel } from './keyCapLabel';

export interface HotkeyDisplayProps {
  hotkey: string;
  size?: KeyCapSize;
  active?: boolean;
  isMac?: boolean;
}

// Only plain key names are looked up: a part such as "." or ":" would be read as a key path or a
// namespace by the translation library.
const lookupable = /^[A-Za-z0-9]+$/;

// An accelerator as a row of key caps, one per "+"-separated part (parts are not trimmed).
export function HotkeyDisplay({ hotkey, size = 'md', active = false, isMac = false }: HotkeyDisplayProps) {
  const { t, i18n } = useTranslation('settings');
  if (!hotkey) return null;
  if (hotkey.toLowerCase() === 'fn') {
    return (
      <span className="inline-flex items-center" data-hotkey={hotkey}>
        <KeyCap size={size} active={active} className="flex-col gap-0 leading-none">
          <span className="text-[10px] opacity-70">fn</span>
          <Globe className="h-3.5 w-3.5" aria-hidden="true" />
        </KeyCap>
      </span>
    );
  }
  const lookup = (part: string) => {
    const key = `general.keys.${part}`;
    return lookupable.test(part) && i18n.exists(key, { ns: 'settings' }) ? t(key) : undefined;
  };
  return (
    <span className="inline-flex items-center gap-1" data-hotkey={hotkey}>
      {hotkey.split('+').map((part, index) => (
        <KeyCap key={index} size={size} active={active}>
          {keyCapLabel(part, isMac, lookup)}
        </KeyCap>
      ))}
    </span>
  );
}
