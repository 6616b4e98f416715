// The native vibe-coding switch (whether code context is captured before a dictation) and the list of
// folders the settings page keeps beside it.
import { invoke } from './bridge';
import { VIBE_CODING_EXCLUDED_PATHS_KEY } from './settingsRecords';

export const DEFAULT_EXCLUDED_PATHS: readonly string[] = ['node_modules', '.git', 'dist', 'build', '__pycache__', '.venv'];

export const getVibeCodingEnabled = () => invoke<boolean>('get_vibe_coding_enabled');

// Changes the native flag at once; rejects when it could not be stored.
export const setVibeCodingEnabled = (enabled: boolean) => invoke<void>('set_vibe_coding_enabled', { enabled });

// The stored list, or the defaults when nothing (or an empty text) is stored; an empty list stays
// empty. Anything but a list of texts throws, as a failed read does.
export function parseExcludedPaths(text: string | null | undefined): string[] {
  if (text === null || text === undefined || text === '') return [...DEFAULT_EXCLUDED_PATHS];
  const value = JSON.parse(text) as unknown;
  if (!Array.isArray(value) || !value.every((entry) => typeof entry === 'string'))
    throw new Error('The stored excluded paths are not a list of texts');
  return value;
}

export async function loadExcludedPaths(): Promise<string[]> {
  return parseExcludedPaths(await invoke<string | null>('db_get_setting', { key: VIBE_CODING_EXCLUDED_PATHS_KEY }));
}

// Not awaited by the page: a failure is only logged.
export function storeExcludedPaths(paths: string[]) {
  invoke('db_set_setting', { key: VIBE_CODING_EXCLUDED_PATHS_KEY, value: JSON.stringify(paths) }).catch((error: unknown) =>
    console.warn('[VibeCodingSettings] Failed to store the excluded paths:', error),
  );
}
