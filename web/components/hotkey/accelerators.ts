// Accelerators built from key presses, and the paste shortcut's display form. The recording hotkey
// takes the web platform's key names ("Control+Shift+D", "F5", "ArrowUp"); the paste shortcut takes
// the names the native paste grammar reads ("Ctrl+Alt+V").

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const recordingModifierKeys = ['Control', 'Alt', 'Shift', 'Meta'];

// The recording hotkey: the held modifiers as "Control", "Alt", "Shift", "Command" (the meta key on
// every platform), then the key unless it is a modifier itself. A space is "Space". With
// `upperCaseLetter` a single character is upper-cased ("d" gives "D"); otherwise it keeps the case
// the platform reported.
export function recordingAccelerator(press: KeyPress, { upperCaseLetter }: { upperCaseLetter: boolean }): string {
  const parts: string[] = [];
  if (press.ctrlKey) parts.push('Control');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  if (press.metaKey) parts.push('Command');
  if (!recordingModifierKeys.includes(press.key)) {
    if (press.key === ' ') parts.push('Space');
    else if (upperCaseLetter && press.key.length === 1) parts.push(press.key.toUpperCase());
    else parts.push(press.key);
  }
  return parts.join('+');
}

const pasteModifierKeys = ['CONTROL', 'META', 'ALT', 'SHIFT'];

// The paste shortcut: "Ctrl", "Cmd", "Alt", "Shift" for the held modifiers, then the key in upper
// case unless it is a modifier itself.
export function pasteShortcutAccelerator(press: KeyPress): string {
  const parts: string[] = [];
  if (press.ctrlKey) parts.push('Ctrl');
  if (press.metaKey) parts.push('Cmd');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  const key = press.key.toUpperCase();
  if (!pasteModifierKeys.includes(key)) parts.push(key);
  return parts.join('+');
}

// The paste shortcut as the card shows it: each modifier word replaced at its first occurrence,
// then every "+" by a blank ("Ctrl+Alt+V" shows as "Ctrl Alt V").
export function pasteShortcutDisplay(shortcut: string, isMac: boolean): string {
  const replacements: [string, string][] = [
    ['Control', isMac ? '⌃' : 'Ctrl'],
    ['Ctrl', isMac ? '⌃' : 'Ctrl'],
    ['Cmd', '⌘'],
    ['Meta', '⌘'],
    ['Alt', isMac ? '⌥' : 'Alt'],
    ['Shift', isMac ? '⇧' : 'Shift'],
  ];
  const replaced = replacements.reduce((text, [word, shown]) => text.replace(word, shown), shortcut);
  return replaced.replaceAll('+', ' ');
}
