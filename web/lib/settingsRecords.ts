// The settings records that the privacy and experimental pages own, kept twice: in the web view's
// local storage (read at once by the training-data submission) and in the local database (read by
// the native side). A loaded record is the defaults overlaid with what is stored, so fields this
// build does not know survive the next write.
import { invoke } from './bridge';
import { parseStoredObject, type JsonObject } from './storedJson';

export const PRIVACY_SETTINGS_KEY = 'privacy_settings';
export const EXPERIMENTAL_SETTINGS_KEY = 'experimental_settings';
export const VIBE_CODING_EXCLUDED_PATHS_KEY = 'vibe_coding_excluded_paths';

// The signed-in user's key, or the page-only one while no user id is known.
export const retentionKey = (userId: string | null | undefined) =>
  userId ? `retention_settings_${userId}` : 'retention_settings';

// The defaults' fields first in their order, then whatever else was stored. Nothing stored (null, an
// empty text) gives the defaults; a text that is not JSON throws, so the caller can fall back.
export function overlayStored<T extends object>(defaults: T, text: string | null | undefined): T {
  if (text === null || text === undefined || text === '') return { ...defaults };
  const value = JSON.parse(text) as unknown;
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return { ...defaults };
  return { ...defaults, ...(value as JsonObject) } as T;
}

// The same from local storage, which never throws: a damaged copy gives the defaults.
export function readLocalRecord<T extends object>(key: string, defaults: T, tag: string): T {
  let text: string | null = null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return { ...defaults };
  }
  return { ...defaults, ...(parseStoredObject(text, tag, key) ?? {}) } as T;
}

// Both copies from the database; when a read fails or a stored text is not JSON, all of them from
// local storage instead.
export async function loadRecords<T extends readonly object[]>(
  entries: { [I in keyof T]: { key: string; defaults: T[I] } },
  tag: string,
): Promise<T> {
  try {
    const out: object[] = [];
    for (const { key, defaults } of entries)
      out.push(overlayStored(defaults, await invoke<string | null>('db_get_setting', { key })));
    return out as unknown as T;
  } catch (error) {
    console.warn(`[${tag}] Reading the settings failed; using the local copies:`, error);
    return entries.map(({ key, defaults }) => readLocalRecord(key, defaults, tag)) as unknown as T;
  }
}

// Local storage first, then the database without waiting: a failure there is only logged.
export function storeRecord(key: string, record: object, tag: string) {
  const text = JSON.stringify(record);
  try {
    localStorage.setItem(key, text);
  } catch (error) {
    console.warn(`[${tag}] Failed to store ${key} locally:`, error);
  }
  invoke('db_set_setting', { key, value: text }).catch((error: unknown) =>
    console.warn(`[${tag}] Failed to store ${key}:`, error),
  );
}
