import { invoke } from '../../lib/bridge';

// Whether the recording hotkey is in force: the Fn-key mode for "fn", else a registered chord.
// Null when it cannot be told.
export async function readRecordingHotkeyStatus(hotkey: string | undefined): Promise<boolean | null> {
  try {
    return await invoke<boolean>(hotkey?.toLowerCase() === 'fn' ? 'fn_key_is_active' : 'hotkey_is_registered');
  } catch {
    return null;
  }
}
