// @vitest-environment jsdom
import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import i18n from '../i18n';
import { detectPlatform, translateHotkey } from './platform';
import { usePlatform } from './usePlatform';

const LINUX = { platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15' };
const MAC = { platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)' };
const WINDOWS = { platform: 'Win32', userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' };

function onNavigator(texts: { platform: string; userAgent: string }) {
  vi.spyOn(navigator, 'platform', 'get').mockReturnValue(texts.platform);
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(texts.userAgent);
}

afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage('en');
});

describe('detectPlatform', () => {
  it.each([
    [LINUX, 'linux'],
    [MAC, 'macos'],
    [WINDOWS, 'windows'],
    [{ platform: '', userAgent: 'Mozilla/5.0 (Macintosh)' }, 'macos'],
    [{ platform: 'FreeBSD amd64', userAgent: 'Mozilla/5.0 (X11; FreeBSD amd64)' }, undefined],
  ])('%j is %s', (texts, platform) => {
    expect(detectPlatform(texts)).toBe(platform);
  });
});

describe('translateHotkey', () => {
  const english = (key: string, fallback: string) => i18n.t(key, fallback);
  it.each([
    ['linux', 'Control+Shift', 'Ctrl+Shift'],
    ['linux', ' Alt + Space ', 'Alt+Space'],
    ['linux', 'Control+Super+K', 'Ctrl+Super+K'],
    ['macos', 'Control+Shift', '⌃+⇧'],
    ['macos', 'Command+Shift+Command', '⌘+⇧+Command'],
    ['macos', 'Ctrl+Option+Space', '⌃+⌥+Space'],
  ] as const)('on %s turns %s into %s', (platform, accelerator, shown) => {
    expect(translateHotkey(accelerator, platform, english)).toBe(shown);
  });
});

describe('usePlatform', () => {
  it.each([
    { texts: LINUX, platform: 'linux', isMac: false, hotkey: 'Insert', shown: 'Ctrl+Shift' },
    { texts: WINDOWS, platform: 'windows', isMac: false, hotkey: 'Insert', shown: 'Ctrl+Shift' },
    { texts: MAC, platform: 'macos', isMac: true, hotkey: 'fn', shown: '⌃+⇧' },
  ])('reports $platform with the default hotkey $hotkey', ({ texts, platform, isMac, hotkey, shown }) => {
    onNavigator(texts);
    const { result } = renderHook(() => usePlatform());
    expect(result.current).toMatchObject({ platform, isMac, needsAccessibility: isMac, hotkeyDisplayName: hotkey });
    expect(result.current.translateHotkey('Control+Shift')).toBe(shown);
  });

  it('names the keys in the interface language', async () => {
    onNavigator(LINUX);
    const { result, rerender } = renderHook(() => usePlatform());
    await i18n.changeLanguage('de');
    rerender();
    expect(result.current.hotkeyDisplayName).toBe('Einfg');
    expect(result.current.translateHotkey('Control+Shift+Space')).toBe('Strg+Umschalt+Leertaste');
  });
});
