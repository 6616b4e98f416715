// The clipboard paste shortcut the user chose. The native side holds it only in memory, so it is kept
// as the top-level `pasteShortcut` of the app settings and handed to the native side again at every
// start of the main window.
import { invoke } from './bridge';
import { loadSettings, updateSettings } from './appSettings';
import i18n from '../i18n';

export const PASTE_SHORTCUT_KEY = 'pasteShortcut';

// The texts that tell the user how to paste name the chord in force ("Control" as the keys show it).
export function namePasteShortcutInTexts(shortcut: string) {
  const interpolation = (i18n.options.interpolation ??= {});
  interpolation.defaultVariables = { ...interpolation.defaultVariables, pasteShortcut: shortcut.replace(/\bControl\b/, 'Ctrl') };
}

// For a window that only shows texts (the overlay): names the stored chord, if there is one.
export async function nameStoredPasteShortcut(): Promise<void> {
  try {
    const stored = (await loadSettings())[PASTE_SHORTCUT_KEY];
    if (typeof stored === 'string' && stored !== '') namePasteShortcutInTexts(stored);
  } catch (error) {
    console.error('Failed to read the paste shortcut:', error);
  }
}

const register = (shortcut: string) =>
  invoke('clipboard_update_config', { config: { enabled: true, customHotkey: shortcut } });

// Registers `shortcut` in place of `previous` (the shortcut in force), then keeps it. Rejects with
// the native error text when it cannot be registered; nothing is kept then, and `previous` is
// registered again, since the native side gives up the old chord before it tries the new one. A
// failed store is only logged: the shortcut is in force either way.
export async function changePasteShortcut(shortcut: string, previous: string): Promise<void> {
  try {
    await register(shortcut);
  } catch (error) {
    if (previous) {
      await register(previous).catch((again: unknown) => console.error('Failed to restore the paste shortcut:', again));
    }
    throw error;
  }
  namePasteShortcutInTexts(shortcut);
  try {
    await updateSettings({ [PASTE_SHORTCUT_KEY]: shortcut });
  } catch (error) {
    console.error('Failed to store paste shortcut:', error);
  }
}

let applied: Promise<void> | undefined;

// Once per page load: the stored shortcut, when there is one, replaces the native default.
export function applyStoredPasteShortcut(): Promise<void> {
  applied ??= (async () => {
    const stored = (await loadSettings())[PASTE_SHORTCUT_KEY];
    if (typeof stored !== 'string' || stored === '') return;
    namePasteShortcutInTexts(stored);
    try {
      await register(stored);
    } catch (error) {
      console.error('[Global] Failed to apply the stored paste shortcut:', error);
    }
  })();
  return applied;
}

// Settles once a start-up application that has begun is over, so that a read of the shortcut in
// force does not overtake it; at once when none began.
export function storedPasteShortcutApplied(): Promise<void> {
  return applied ?? Promise.resolve();
}

// For tests: the next call applies again.
export function resetStoredPasteShortcut() {
  applied = undefined;
}
