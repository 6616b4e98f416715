// The visibility flags the home page applies once at its start: only when the System page ever
// stored its record, each flag on unless stored as false; nothing for an unreadable record.
import type { CommandArgs } from '../../lib/desktopContract';
import { SYSTEM_SETTINGS_KEY } from '../../lib/systemSettings';

export type AppVisibilityConfig = CommandArgs<'app_apply_visibility_config'>['config'];

export function storedVisibilityConfig(storage: Pick<Storage, 'getItem'>): AppVisibilityConfig | null {
  let record: unknown;
  try {
    const text = storage.getItem(SYSTEM_SETTINGS_KEY);
    if (text === null) return null;
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (!record || typeof record !== 'object' || Array.isArray(record)) return null;
  const { showInDock, showInMenuBar } = record as Record<string, unknown>;
  return { showInDock: showInDock !== false, showInMenuBar: showInMenuBar !== false };
}
