// Replacing the recording hotkey. The native side releases the registered hotkey before it tries the
// new one, so a chord that fails (taken by another program, or one the grammar does not know) would
// leave dictation without any hotkey: the previous section is registered again in that case.
import { invoke } from '../../lib/bridge';
import type { HotkeyConfig } from '../../lib/appSettings';

async function registerAgain(previous: HotkeyConfig) {
  // The Fn-key mode runs beside the chords and is not a chord the native grammar reads.
  if (previous.hotkey.toLowerCase() === 'fn') return;
  try {
    await invoke('hotkey_update_config', { config: previous });
  } catch (error) {
    console.error('Failed to register the previous hotkey again:', error);
  }
}

// Registers `next`, then runs `store` once the native side reports it registered. Answers true when
// both happened; false when the native side reports no hotkey registered. Rejects with the failure
// of any step. Whenever it does not answer true, `previous` is registered again before it settles.
export async function applyRecordingHotkey(
  previous: HotkeyConfig,
  next: HotkeyConfig,
  store: () => Promise<unknown>,
): Promise<boolean> {
  try {
    await invoke('hotkey_update_config', { config: next });
    if (!(await invoke<boolean>('hotkey_is_registered'))) {
      await registerAgain(previous);
      return false;
    }
    await store();
    return true;
  } catch (error) {
    await registerAgain(previous);
    throw error;
  }
}
