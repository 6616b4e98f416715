import type { AppContext } from '../../lib/desktopContract';
import { isJsonObject } from '../../lib/storedJson';

const TEXT_FIELDS = ['app_name', 'app_id', 'detected_app_name', 'favicon_path'] as const;
const STYLE_CATEGORIES: ReadonlySet<unknown> = new Set(['email', 'personal', 'work', 'code', 'other']);

// The application context stored with a transcription, or undefined when there is none: the text is
// absent or empty, is not valid JSON, or is JSON but no object. The row may come from an older build or
// from the service, so a field of the wrong type is dropped rather than trusted (a numeric app_name
// would otherwise break the icon lookup); the other fields are kept as they are. Never throws.
export function parseAppContext(text: string | null | undefined): AppContext | undefined {
  if (!text) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!isJsonObject(value)) return undefined;

  const context: AppContext = { ...value };
  for (const field of TEXT_FIELDS) {
    const fieldValue = context[field];
    const wrongType = fieldValue !== undefined && fieldValue !== null && typeof fieldValue !== 'string';
    if (wrongType) delete context[field];
  }
  if (context.style_category !== undefined && !STYLE_CATEGORIES.has(context.style_category)) {
    delete context.style_category;
  }
  return context;
}
