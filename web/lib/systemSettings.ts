// The System page's switches: one JSON record under the local-storage key "system_settings". The
// update checks read its early-access flag, the home page its sound and visibility flags.
import type { CheckOptions } from './bridge';
import { isJsonObject, type JsonObject } from './storedJson';

export interface SystemSettings {
  launchAtLogin: boolean;
  showDictationBar: boolean;
  showInDock: boolean;
  showInMenuBar: boolean;
  soundEffects: boolean;
  muteMusicDuringDictation: boolean;
  autoDictionary: boolean;
  smartFormatting: boolean;
  emailSignatureDetection: boolean;
  betaUpdates: boolean;
}

export type SystemSettingField = keyof SystemSettings;

export const SYSTEM_SETTINGS_KEY = 'system_settings';

// In the order the record is written.
export const DEFAULT_SYSTEM_SETTINGS: Readonly<SystemSettings> = Object.freeze({
  launchAtLogin: true,
  showDictationBar: true,
  showInDock: true,
  showInMenuBar: true,
  soundEffects: true,
  muteMusicDuringDictation: false,
  autoDictionary: true,
  smartFormatting: true,
  emailSignatureDetection: false,
  betaUpdates: false,
});

const FIELDS = Object.keys(DEFAULT_SYSTEM_SETTINGS) as SystemSettingField[];

// The shown record with the fields that other builds stored beside it.
export interface StoredSystemSettings {
  stored: boolean;
  settings: SystemSettings;
  extra: JsonObject;
}

// Never throws. Absent: the defaults, not stored. Text that is no JSON object: the defaults, but it
// counts as stored. A known field that is not a boolean keeps its default.
export function readSystemSettings(): StoredSystemSettings {
  const settings = { ...DEFAULT_SYSTEM_SETTINGS };
  let text: string | null;
  try {
    text = localStorage.getItem(SYSTEM_SETTINGS_KEY);
  } catch {
    return { stored: false, settings, extra: {} };
  }
  if (text === null) return { stored: false, settings, extra: {} };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    console.warn('[SystemSettings] Stored system_settings is not valid JSON; using the defaults');
    return { stored: true, settings, extra: {} };
  }
  if (!isJsonObject(value)) {
    console.warn('[SystemSettings] Stored system_settings is not an object; using the defaults');
    return { stored: true, settings, extra: {} };
  }
  const extra: JsonObject = {};
  for (const [key, field] of Object.entries(value)) {
    if ((FIELDS as string[]).includes(key)) {
      if (typeof field === 'boolean') settings[key as SystemSettingField] = field;
    } else {
      extra[key] = field;
    }
  }
  return { stored: true, settings, extra };
}

// Compact JSON, the known fields in their order, then the others as they were stored.
export function serializeSystemSettings(settings: SystemSettings, extra: JsonObject = {}): string {
  const record: JsonObject = {};
  for (const field of FIELDS) record[field] = settings[field];
  for (const [key, value] of Object.entries(extra)) if (!(key in record)) record[key] = value;
  return JSON.stringify(record);
}

export function writeSystemSettings(settings: SystemSettings, extra: JsonObject = {}): void {
  try {
    localStorage.setItem(SYSTEM_SETTINGS_KEY, serializeSystemSettings(settings, extra));
  } catch (error) {
    console.warn('[SystemSettings] Failed to store system_settings:', error);
  }
}

// Every update check asks the beta channel while "Early Access Updates" is exactly true.
export function updateCheckOptions(betaUpdates = readSystemSettings().settings.betaUpdates): CheckOptions {
  return betaUpdates ? { headers: { 'X-Update-Channel': 'beta' } } : {};
}
