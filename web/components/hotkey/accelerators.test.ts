import { describe, expect, it } from 'vitest';
import { pasteShortcutAccelerator, pasteShortcutDisplay, recordingAccelerator, type KeyPress } from './accelerators';

const press = (key: string, held = ''): KeyPress => ({
  key,
  ctrlKey: held.includes('ctrl'),
  altKey: held.includes('alt'),
  shiftKey: held.includes('shift'),
  metaKey: held.includes('meta'),
});

describe('the recording hotkey from a key press', () => {
  // [key, held modifiers, the dialog's accelerator (letters upper-cased), the General page's (case kept)]
  it.each<[string, string, string, string]>([
    ['d', 'ctrl shift', 'Control+Shift+D', 'Control+Shift+d'],
    ['D', 'ctrl shift', 'Control+Shift+D', 'Control+Shift+D'],
    ['d', 'ctrl', 'Control+D', 'Control+d'],
    ['F13', '', 'F13', 'F13'],
    [' ', 'ctrl', 'Control+Space', 'Control+Space'],
    [' ', 'ctrl shift', 'Control+Shift+Space', 'Control+Shift+Space'],
    ['k', 'meta', 'Command+K', 'Command+k'],
    ['Insert', '', 'Insert', 'Insert'],
    ['ArrowUp', 'alt', 'Alt+ArrowUp', 'Alt+ArrowUp'],
    ['Escape', '', 'Escape', 'Escape'],
    // A modifier pressed alone gives the held modifiers alone.
    ['Shift', 'shift', 'Shift', 'Shift'],
    ['Control', 'ctrl alt', 'Control+Alt', 'Control+Alt'],
    ['Meta', 'meta', 'Command', 'Command'],
    // Every modifier in the fixed order, whatever order they came in.
    ['x', 'meta shift alt ctrl', 'Control+Alt+Shift+Command+X', 'Control+Alt+Shift+Command+x'],
    // A digit typed with Shift arrives as its shifted symbol (the native grammar refuses it later).
    ['!', 'shift', 'Shift+!', 'Shift+!'],
  ])('%j with %j', (key, held, dialog, page) => {
    expect(recordingAccelerator(press(key, held), { upperCaseLetter: true })).toBe(dialog);
    expect(recordingAccelerator(press(key, held), { upperCaseLetter: false })).toBe(page);
  });
});

describe('the paste shortcut', () => {
  it.each<[string, string, string]>([
    ['v', 'ctrl alt', 'Ctrl+Alt+V'],
    ['p', 'ctrl shift', 'Ctrl+Shift+P'],
    ['v', 'meta shift alt ctrl', 'Ctrl+Cmd+Alt+Shift+V'],
    ['F5', 'alt', 'Alt+F5'],
    ['Alt', 'ctrl alt', 'Ctrl+Alt'],
    ['Meta', 'meta', 'Cmd'],
    ['Control', 'ctrl', 'Ctrl'],
    ['Insert', '', 'INSERT'],
  ])('from %j with %j', (key, held, shortcut) => {
    expect(pasteShortcutAccelerator(press(key, held))).toBe(shortcut);
  });

  it.each<[string, string, string]>([
    ['Ctrl+Alt+V', 'Ctrl Alt V', '⌃ ⌥ V'],
    ['Control+Shift+P', 'Ctrl Shift P', '⌃ ⇧ P'],
    ['Ctrl+Cmd+V', 'Ctrl ⌘ V', '⌃ ⌘ V'],
    ['Meta+Alt+F5', '⌘ Alt F5', '⌘ ⌥ F5'],
    // Only the first occurrence of each word is replaced; every "+" becomes a blank.
    ['Ctrl+Super+V', 'Ctrl Super V', '⌃ Super V'],
    ['', '', ''],
  ])('%j is shown as %j elsewhere and %j on macOS', (shortcut, elsewhere, mac) => {
    expect(pasteShortcutDisplay(shortcut, false)).toBe(elsewhere);
    expect(pasteShortcutDisplay(shortcut, true)).toBe(mac);
  });
});
