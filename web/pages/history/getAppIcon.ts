import { AppIconTable } from './appIconTable';

// Keys this short ("x", "v0", "xd") sit inside far too many unrelated names to be searched for.
const MIN_CONTAINED_KEY_LENGTH = 3;

// The icon of an application, or undefined when the table knows none. The bundle id, then the name, is
// looked up exactly (both lower-cased by the Unicode rules, neither trimmed); failing both, the first
// key in table order that the name contains, or that contains the name, decides. That search ignores
// a trailing ".exe" of the name and the keys shorter than three characters.
export function getAppIcon(name?: string, bundleId?: string): string | undefined {
  if (bundleId) {
    const icon = AppIconTable.get(bundleId.toLowerCase());
    if (icon !== undefined) return icon;
  }
  if (!name) return undefined;
  const lowerName = name.toLowerCase();
  const exact = AppIconTable.get(lowerName);
  if (exact !== undefined) return exact;

  const searched = lowerName.endsWith('.exe') ? lowerName.slice(0, -'.exe'.length) : lowerName;
  // An empty name would sit inside every key.
  if (!searched) return undefined;
  for (const [key, icon] of AppIconTable) {
    if (key.length < MIN_CONTAINED_KEY_LENGTH) continue;
    if (searched.includes(key) || key.includes(searched)) return icon;
  }
  return undefined;
}
