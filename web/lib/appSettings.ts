// The user's application settings: one JSON record under the local-settings key "app_settings",
// which the web interface alone reads and writes. Nothing is cached: every load reads the row again.
import { invoke } from './bridge';
import { defaultRecordingHotkey, platformFromPlatformText } from './platform';
import { isJsonObject, parseStoredObject, type JsonObject } from './storedJson';

export interface HotkeyConfig {
  hotkey: string;
  doubleTapEnabled: boolean;
  doubleTapThresholdMs: number;
}

export interface AudioSettings {
  sampleRate: number;
  noiseSuppression: boolean;
  silenceDetection: boolean;
  silenceThresholdSeconds: number;
  selectedMicrophoneName: string | null;
}

export interface TranscriptionSettings {
  language: string;
  punctuation: boolean;
}

export type ThemeChoice = 'light' | 'dark' | 'system';

export interface UiSettings {
  visualFeedback: boolean;
  audioFeedback: boolean;
  theme: ThemeChoice;
}

export interface AppSettings {
  hotkey: HotkeyConfig;
  notesHotkey: HotkeyConfig;
  audio: AudioSettings;
  transcription: TranscriptionSettings;
  ui: UiSettings;
  // Keys written by other builds survive a load and the next save.
  [extra: string]: unknown;
}

export type PartialAppSettings = {
  [K in keyof Omit<AppSettings, string>]?: Partial<AppSettings[K]>;
} & { [extra: string]: unknown };

const SETTINGS_KEY = 'app_settings';
const SECTIONS = ['hotkey', 'notesHotkey', 'audio', 'transcription', 'ui'] as const;

export function isMacOS(): boolean {
  return platformFromPlatformText() === 'macos';
}

export function getDefaultHotkeyConfig(): HotkeyConfig {
  return { hotkey: defaultRecordingHotkey(platformFromPlatformText()), doubleTapEnabled: true, doubleTapThresholdMs: 300 };
}

export function getDefaultNotesHotkeyConfig(): HotkeyConfig {
  return { hotkey: isMacOS() ? 'Option+F' : 'Alt+F', doubleTapEnabled: false, doubleTapThresholdMs: 300 };
}

export function getDefaultSettings(): AppSettings {
  return {
    hotkey: getDefaultHotkeyConfig(),
    notesHotkey: getDefaultNotesHotkeyConfig(),
    audio: {
      sampleRate: 16000,
      noiseSuppression: true,
      silenceDetection: true,
      silenceThresholdSeconds: 2,
      selectedMicrophoneName: null,
    },
    transcription: { language: 'auto', punctuation: true },
    ui: { visualFeedback: true, audioFeedback: true, theme: 'system' },
  };
}

// Top-level keys of `over` replace those of `base`; each section is `base`'s section with `over`'s
// fields laid over it. A section of `over` that is no object leaves `base`'s section as it is.
function layOver(base: AppSettings, over: JsonObject): AppSettings {
  const merged: JsonObject = { ...base, ...over };
  for (const section of SECTIONS) {
    const extra = over[section];
    merged[section] = { ...base[section], ...(isJsonObject(extra) ? extra : {}) };
  }
  return merged as AppSettings;
}

// Never fails: a missing row, a failed read or an unreadable text gives the defaults.
export async function loadSettings(): Promise<AppSettings> {
  const defaults = getDefaultSettings();
  let text: string | null;
  try {
    text = await invoke<string | null>('db_get_setting', { key: SETTINGS_KEY });
  } catch {
    return defaults;
  }
  const stored = parseStoredObject(text, 'Settings', SETTINGS_KEY);
  return stored ? layOver(defaults, stored) : defaults;
}

// Writes the whole record; rejects with the store's error text.
export async function saveSettings(settings: AppSettings): Promise<void> {
  await invoke('db_set_setting', { key: SETTINGS_KEY, value: JSON.stringify(settings) });
}

// Each read-merge-write starts after the previous one ended, so of two overlapping updates neither
// overwrites the other's fields with what it read before the other wrote.
let pending: Promise<unknown> = Promise.resolve();

export function updateSettings(partial: PartialAppSettings): Promise<AppSettings> {
  const run = pending.then(async () => {
    const merged = layOver(await loadSettings(), partial as JsonObject);
    await saveSettings(merged);
    return merged;
  });
  pending = run.catch(() => undefined);
  return run;
}

export async function loadHotkeyConfig(): Promise<HotkeyConfig> {
  return (await loadSettings()).hotkey;
}

export async function saveHotkeyConfig(config: HotkeyConfig): Promise<void> {
  await updateSettings({ hotkey: config });
}

type KeyTranslate = (key: string, fallback: string) => string;

interface KeyName {
  mac: string;
  key?: string;
  text: string;
}

const KEY_NAMES: Record<string, KeyName> = {};
function keyName(parts: string[], name: KeyName) {
  for (const part of parts) KEY_NAMES[part] = name;
}
keyName(['control', 'ctrl'], { mac: '⌃', key: 'Control', text: 'Ctrl' });
keyName(['alt', 'option'], { mac: '⌥', key: 'Alt', text: 'Alt' });
keyName(['shift'], { mac: '⇧', key: 'Shift', text: 'Shift' });
keyName(['super', 'meta', 'command', 'cmd'], { mac: '⌘', key: 'Meta', text: 'Win' });
keyName(['commandorcontrol', 'cmdorctrl'], { mac: '⌘', key: 'Control', text: 'Ctrl' });
keyName(['space'], { mac: 'Space', key: 'Space', text: 'Space' });
keyName(['escape', 'esc'], { mac: 'Esc', key: 'Escape', text: 'Esc' });
keyName(['enter', 'return'], { mac: 'Enter', key: 'Enter', text: 'Enter' });
keyName(['insert'], { mac: 'Insert', key: 'Insert', text: 'Insert' });
keyName(['delete'], { mac: 'Del', key: 'Delete', text: 'Del' });
keyName(['tab'], { mac: 'Tab', key: 'Tab', text: 'Tab' });

// The display form of an accelerator: symbols run together on macOS, key names joined by "+"
// elsewhere, looked up under "general.keys." of the settings namespace when `t` is given.
export function formatHotkey(accelerator: string, t?: KeyTranslate): string {
  if (accelerator.toLowerCase() === 'fn') return 'fn';
  const mac = isMacOS();
  const parts = accelerator.split('+').map((part) => {
    const trimmed = part.trim();
    const name = KEY_NAMES[trimmed.toLowerCase()];
    if (!name) return trimmed.toUpperCase();
    if (mac) return name.mac;
    return t && name.key ? t(`general.keys.${name.key}`, name.text) : name.text;
  });
  return parts.join(mac ? '' : '+');
}
