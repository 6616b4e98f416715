// What the pages know of the platform: only the web view's navigator texts, never the framework.

export type Platform = 'macos' | 'windows' | 'linux';

interface NavigatorTexts {
  platform?: string;
  userAgent?: string;
}

function navigatorTexts(): NavigatorTexts {
  return (globalThis as { navigator?: NavigatorTexts }).navigator ?? {};
}

// From the platform text and the user-agent text together.
export function detectPlatform(nav: NavigatorTexts = navigatorTexts()): Platform | undefined {
  const texts = [nav.platform, nav.userAgent].map((text) => (text ?? '').toLowerCase());
  if (texts.some((text) => text.includes('mac'))) return 'macos';
  if (texts.some((text) => text.includes('win'))) return 'windows';
  if (texts.some((text) => text.includes('linux'))) return 'linux';
  return undefined;
}

// From the platform text alone, as the settings defaults and key names need it. Linux takes the
// Windows side: its keyboards carry the same keys and the recording hotkey defaults to Insert there.
export function platformFromPlatformText(nav: NavigatorTexts = navigatorTexts()): Platform | undefined {
  const text = (nav.platform ?? '').toLowerCase();
  if (text.includes('mac')) return 'macos';
  if (text.includes('win')) return 'windows';
  if (text.includes('linux')) return 'linux';
  return undefined;
}

// The platform's default recording hotkey, as an accelerator: the native side's default, Insert,
// everywhere but on macOS, an unknown platform text included.
export function defaultRecordingHotkey(platform: Platform | undefined): string {
  return platform === 'macos' ? 'fn' : 'Insert';
}

export type Translate = (key: string, fallback: string) => string;

const macSymbols: [string, string][] = [
  ['Control', '⌃'],
  ['Ctrl', '⌃'],
  ['Alt', '⌥'],
  ['Option', '⌥'],
  ['Shift', '⇧'],
  ['Meta', '⌘'],
  ['Command', '⌘'],
  ['Cmd', '⌘'],
];

// The platform's names for the keys of an accelerator. On macOS each modifier word becomes its
// symbol at its first occurrence and the "+" signs stay; elsewhere each part is looked up under
// "keys." in the common namespace.
export function translateHotkey(accelerator: string, platform: Platform | undefined, translate: Translate): string {
  if (platform === 'macos') {
    return macSymbols.reduce((text, [word, symbol]) => text.replace(word, symbol), accelerator);
  }
  return accelerator
    .split('+')
    .map((part) => part.trim())
    .map((part) => translate(`keys.${part}`, part))
    .join('+');
}
