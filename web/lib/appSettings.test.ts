import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  formatHotkey,
  getDefaultSettings,
  loadSettings,
  saveHotkeyConfig,
  updateSettings,
  type AppSettings,
} from './appSettings';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../test/fakeDesktop';

const LINUX = { platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' };
const MAC = { platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' };

let desktop: FakeDesktop;
let rows: Map<string, string>;

beforeEach(() => {
  vi.stubGlobal('navigator', LINUX);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop);
});

afterEach(() => {
  removeFakeDesktop();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(rows.get('app_settings')!) as AppSettings;

describe('defaults', () => {
  it('on Linux take the Insert recording hotkey and Alt+F notes hotkey, with no microphone and the system theme', async () => {
    const settings = await loadSettings();
    expect(settings.hotkey).toEqual({ hotkey: 'Insert', doubleTapEnabled: true, doubleTapThresholdMs: 300 });
    expect(settings.notesHotkey).toEqual({ hotkey: 'Alt+F', doubleTapEnabled: false, doubleTapThresholdMs: 300 });
    expect(settings.audio.selectedMicrophoneName).toBeNull();
    expect(settings.ui.theme).toBe('system');
    expect(rows.has('app_settings')).toBe(false);
  });

  it('follow the platform at every call', () => {
    vi.stubGlobal('navigator', MAC);
    expect([getDefaultSettings().hotkey.hotkey, getDefaultSettings().notesHotkey.hotkey]).toEqual(['fn', 'Option+F']);
    vi.stubGlobal('navigator', { platform: '', userAgent: '' });
    expect(getDefaultSettings().hotkey.hotkey).toBe('Insert');
  });
});

describe('loadSettings', () => {
  const defaults = () => getDefaultSettings();
  it.each([
    { name: 'no row', row: undefined, expected: defaults },
    { name: 'empty text', row: '', expected: defaults },
    { name: 'not JSON', row: '{"hotkey": ', expected: defaults },
    { name: 'JSON null', row: 'null', expected: defaults },
    { name: 'a number', row: '5', expected: defaults },
    { name: 'a list', row: '[{"ui": {"theme": "dark"}}]', expected: defaults },
    {
      name: 'a partial section',
      row: JSON.stringify({ hotkey: { hotkey: 'Control+Shift+D' } }),
      expected: () => ({ ...defaults(), hotkey: { hotkey: 'Control+Shift+D', doubleTapEnabled: true, doubleTapThresholdMs: 300 } }),
    },
    {
      name: 'a section that is no object',
      row: JSON.stringify({ audio: 'loud', ui: { theme: 'dark' } }),
      expected: () => ({ ...defaults(), ui: { ...defaults().ui, theme: 'dark' } }),
    },
    {
      name: 'a stored null field',
      row: JSON.stringify({ audio: { sampleRate: null } }),
      expected: () => ({ ...defaults(), audio: { ...defaults().audio, sampleRate: null } }),
    },
    {
      name: 'extra keys at the top and in a section',
      row: JSON.stringify({ futureFlag: { on: true }, ui: { theme: 'light', density: 'compact' } }),
      expected: () => ({ ...defaults(), futureFlag: { on: true }, ui: { ...defaults().ui, theme: 'light', density: 'compact' } }),
    },
  ])('$name', async ({ row, expected }) => {
    if (row !== undefined) rows.set('app_settings', row);
    expect(await loadSettings()).toEqual(expected());
  });

  it('gives the defaults when the store cannot be read', async () => {
    desktop.respond('db_get_setting', () => Promise.reject('database is locked'));
    expect(await loadSettings()).toEqual(getDefaultSettings());
  });
});

describe('updateSettings', () => {
  it('changes only the named field and keeps the stored rest, extra keys included', async () => {
    rows.set(
      'app_settings',
      JSON.stringify({ extra: 1, hotkey: { hotkey: 'Alt+Space' }, audio: { sampleRate: 48000 }, ui: { theme: 'dark' } }),
    );
    const merged = await updateSettings({ audio: { selectedMicrophoneName: 'USB Mic' } });
    expect(stored()).toEqual(merged);
    expect(merged.extra).toBe(1);
    expect(merged.hotkey.hotkey).toBe('Alt+Space');
    expect(merged.ui.theme).toBe('dark');
    expect(merged.audio).toEqual({ ...getDefaultSettings().audio, sampleRate: 48000, selectedMicrophoneName: 'USB Mic' });
  });

  it('replaces an unreadable row with a complete record', async () => {
    rows.set('app_settings', 'not json at all');
    await updateSettings({ ui: { theme: 'light' } });
    expect(stored()).toEqual({ ...getDefaultSettings(), ui: { ...getDefaultSettings().ui, theme: 'light' } });
  });

  it('lets two overlapping updates both land', async () => {
    await Promise.all([
      saveHotkeyConfig({ hotkey: 'Control+Alt+R', doubleTapEnabled: false, doubleTapThresholdMs: 250 }),
      updateSettings({ ui: { theme: 'dark' } }),
      updateSettings({ audio: { selectedMicrophoneName: 'Headset' } }),
    ]);
    const record = stored();
    expect(record.hotkey).toEqual({ hotkey: 'Control+Alt+R', doubleTapEnabled: false, doubleTapThresholdMs: 250 });
    expect(record.ui.theme).toBe('dark');
    expect(record.audio.selectedMicrophoneName).toBe('Headset');
  });

  it('hands a failed write to the caller and lets the next update run', async () => {
    desktop.respond('db_set_setting', () => Promise.reject('disk full'));
    await expect(updateSettings({ ui: { theme: 'dark' } })).rejects.toBe('disk full');
    serveLocalSettings(desktop, rows);
    await updateSettings({ ui: { theme: 'light' } });
    expect(stored().ui.theme).toBe('light');
  });
});

describe('formatHotkey', () => {
  const german = (key: string, fallback: string) =>
    ({ 'general.keys.Control': 'Strg', 'general.keys.Shift': 'Umschalt', 'general.keys.Space': 'Leertaste' })[key] ?? fallback;
  it.each([
    ['Control+Shift+Space', 'Ctrl+Shift+Space'],
    ['CommandOrControl+k', 'Ctrl+K'],
    ['Super+V', 'Win+V'],
    ['f12', 'F12'],
    ['Delete', 'Del'],
    ['alt + x', 'Alt+X'],
    ['FN', 'fn'],
    ['Insert', 'Insert'],
  ])('on Linux, %s shows as %s with or without English texts', (accelerator, shown) => {
    expect(formatHotkey(accelerator)).toBe(shown);
    expect(formatHotkey(accelerator, (_key, fallback) => fallback)).toBe(shown);
  });

  it('on Linux takes the translated key names', () => {
    expect(formatHotkey('ctrl+shift+space', german)).toBe('Strg+Umschalt+Leertaste');
  });

  it.each([
    ['Control+Shift+Space', '⌃⇧Space'],
    ['CommandOrControl+K', '⌘K'],
    ['Option+Cmd+f5', '⌥⌘F5'],
    ['fn', 'fn'],
  ])('on macOS, %s shows as %s, ignoring translations', (accelerator, shown) => {
    vi.stubGlobal('navigator', MAC);
    expect(formatHotkey(accelerator, german)).toBe(shown);
  });
});
