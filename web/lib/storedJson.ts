// Every stored JSON record (local database rows, local-storage values) is read through here, so a
// value damaged on disk or written by an older build gives the caller's defaults instead of a thrown
// render.

export type JsonObject = Record<string, unknown>;

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The stored object, or null when there is nothing stored (null, undefined, empty text). A value that
// is no JSON object is reported under `tag` and also gives null.
export function parseStoredObject(text: string | null | undefined, tag: string, what: string): JsonObject | null {
  if (text === null || text === undefined || text === '') return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    console.warn(`[${tag}] Stored ${what} is not valid JSON; using the defaults:`, error);
    return null;
  }
  if (value === null) return null;
  if (!isJsonObject(value)) {
    console.warn(`[${tag}] Stored ${what} is not an object; using the defaults`);
    return null;
  }
  return value;
}
