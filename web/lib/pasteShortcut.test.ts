// The kept paste shortcut: what a stored record hands the native side at start, once per page load,
// and what a change keeps.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../test/fakeDesktop';
import { applyStoredPasteShortcut, changePasteShortcut, resetStoredPasteShortcut, storedPasteShortcutApplied } from './pasteShortcut';

let desktop: FakeDesktop;
let rows: Map<string, string>;
beforeEach(() => {
  resetStoredPasteShortcut();
  desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop);
  desktop.script('clipboard_update_config', { value: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const applied = () => desktop.callsOf('clipboard_update_config');

it.each<[string, string | undefined, unknown[]]>([
  ['no record', undefined, []],
  ['a record without the entry', JSON.stringify({ hotkey: { hotkey: 'F8' } }), []],
  ['an unreadable record', '{"pasteShortcut": "Ctrl+', []],
  ['an entry that is no text', JSON.stringify({ pasteShortcut: 42 }), []],
  ['an empty entry', JSON.stringify({ pasteShortcut: '' }), []],
  ['a stored shortcut', JSON.stringify({ pasteShortcut: 'Ctrl+Shift+P' }), [{ config: { enabled: true, customHotkey: 'Ctrl+Shift+P' } }]],
])('start-up with %s', async (_name, record, expected) => {
  if (record !== undefined) rows.set('app_settings', record);
  await applyStoredPasteShortcut();
  await applyStoredPasteShortcut();
  await storedPasteShortcutApplied();
  expect(applied()).toEqual(expected);
});

it('a refused stored shortcut is logged and start-up goes on', async () => {
  rows.set('app_settings', JSON.stringify({ pasteShortcut: 'Ctrl+Num1' }));
  desktop.script('clipboard_update_config', { error: 'Unknown key in paste hotkey: num1' });
  await expect(applyStoredPasteShortcut()).resolves.toBeUndefined();
  expect(console.error).toHaveBeenCalledWith('[Global] Failed to apply the stored paste shortcut:', 'Unknown key in paste hotkey: num1');
});

it('a change is kept beside the other settings only once the native side took it; a refused one puts the previous back', async () => {
  rows.set('app_settings', JSON.stringify({ hotkey: { hotkey: 'F8' }, other: true }));
  await changePasteShortcut('Ctrl+Alt+P', 'Ctrl+Alt+V');
  expect(JSON.parse(rows.get('app_settings')!)).toMatchObject({ pasteShortcut: 'Ctrl+Alt+P', other: true, hotkey: { hotkey: 'F8' } });
  desktop.script('clipboard_update_config', { error: 'Failed to register paste hotkey: taken' }, { value: null });
  await expect(changePasteShortcut('Ctrl+Alt+Q', 'Ctrl+Alt+P')).rejects.toBe('Failed to register paste hotkey: taken');
  expect(JSON.parse(rows.get('app_settings')!).pasteShortcut).toBe('Ctrl+Alt+P');
  expect(applied().map((args) => (args.config as { customHotkey: string }).customHotkey)).toEqual(['Ctrl+Alt+P', 'Ctrl+Alt+Q', 'Ctrl+Alt+P']);
});
