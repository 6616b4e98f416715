import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { defaultRecordingHotkey, detectPlatform, translateHotkey, type Platform } from './platform';

export interface PlatformInfo {
  platform: Platform | undefined;
  isMac: boolean;
  needsAccessibility: boolean;
  translateHotkey: (accelerator: string) => string;
  hotkeyDisplayName: string;
}

export function usePlatform(): PlatformInfo {
  // Detected once, when the user of the hook first renders.
  const [platform] = useState(() => detectPlatform());
  const { t } = useTranslation('common');
  const translate = useCallback(
    (accelerator: string) => translateHotkey(accelerator, platform, (key, fallback) => t(key, fallback)),
    [platform, t],
  );
  const isMac = platform === 'macos';
  return {
    platform,
    isMac,
    needsAccessibility: isMac,
    translateHotkey: translate,
    hotkeyDisplayName: translate(defaultRecordingHotkey(platform)),
  };
}
