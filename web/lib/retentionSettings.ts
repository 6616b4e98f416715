// The user's retention choices as the dictation side reads them: the record the privacy settings write
// under `retention_settings_{userId}`, and the rule that turns the audio retention into the days an
// uploaded recording is kept.
import { getJsonSetting } from './db';
import { retentionKey } from './settingsRecords';
import { isJsonObject } from './storedJson';

// Each value is "0", "never", or a whole number followed by "d", "w" or "mo". Fields this build does not
// know are kept as stored.
export interface RetentionSettings {
  audio_retention: string;
  text_retention: string;
  [unknown: string]: unknown;
}

export const DEFAULT_RETENTION_SETTINGS: Readonly<RetentionSettings> = {
  audio_retention: '14d',
  text_retention: 'never',
};

// The stored keys laid over the defaults. A stored value that is no object gives the defaults, and a
// known field that is no text keeps its default, so `text_retention === '0'` and the day count never
// see a damaged value.
export function retentionSettingsFrom(stored: unknown): RetentionSettings {
  const settings: RetentionSettings = { ...DEFAULT_RETENTION_SETTINGS, ...(isJsonObject(stored) ? stored : {}) };
  for (const key of ['audio_retention', 'text_retention'] as const)
    if (typeof settings[key] !== 'string') settings[key] = DEFAULT_RETENTION_SETTINGS[key];
  return settings;
}

// The user's settings from the local database. Without a user id there is nothing of the user's to
// read and the defaults apply; a failed read keeps `held` (what was read before, the defaults at first).
// Never rejects.
export async function loadRetentionSettings(
  userId: string | null | undefined,
  held: RetentionSettings = { ...DEFAULT_RETENTION_SETTINGS },
): Promise<RetentionSettings> {
  if (!userId) return { ...DEFAULT_RETENTION_SETTINGS };
  try {
    return retentionSettingsFrom(await getJsonSetting<unknown>(retentionKey(userId), {}));
  } catch (error) {
    console.warn('[Retention] Failed to read the retention settings; keeping the current ones:', error);
    return held;
  }
}

// How long the service keeps an uploaded recording. "never" means the longest choice, 14 days, not
// unlimited; so does anything that is not "0" or a whole number with a known unit.
const DAYS_PER_UNIT: Record<string, number> = { d: 1, w: 7, mo: 30 };
const FALLBACK_AUDIO_DAYS = 14;

export function audioRetentionDays(audioRetention: string): number {
  if (audioRetention === '0') return 0;
  const match = /^([0-9]+)(d|w|mo)$/.exec(audioRetention);
  if (!match) return FALLBACK_AUDIO_DAYS;
  return Number(match[1]) * DAYS_PER_UNIT[match[2]];
}

// An upload goes in privacy mode exactly when no audio is to be kept.
export const isAudioPrivacyMode = (settings: RetentionSettings) => settings.audio_retention === '0';

// The text of a finished dictation is deleted again at once when no text is to be kept and there is a
// signed-in user to delete it for.
export const deletesTextImmediately = (settings: RetentionSettings, userId: string | null | undefined) =>
  settings.text_retention === '0' && !!userId;
