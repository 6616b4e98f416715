import { AppIconTable } from './appIconTable';

// Keys this short ("x", "v0", "xd") sit inside far too many unrelated names to be searched for.
const MIN_CONTAINED_KEY_LENGTH = 3;

// The containment search runs for every name the table does not know, so it is indexed once: the
// searched keys in table order, all of them joined by NUL (one indexOf finds the first key holding the
// name), and each key's position under its first character (only those can sit inside the name).
const searchedKeys = [...AppIconTable].filter(([key]) => key.length >= MIN_CONTAINED_KEY_LENGTH);
const SEPARATOR = '\0';
const joinedKeys = searchedKeys.map(([key]) => key).join(SEPARATOR);
const keyStarts: number[] = [];
const keysByFirstCharacter = new Map<string, number[]>();
{
  let offset = 0;
  searchedKeys.forEach(([key], index) => {
    keyStarts.push(offset);
    offset += key.length + SEPARATOR.length;
    const list = keysByFirstCharacter.get(key[0]) ?? [];
    list.push(index);
    keysByFirstCharacter.set(key[0], list);
  });
}

// The index of the key that starts at or before `position` in joinedKeys.
function keyAt(position: number): number {
  let low = 0;
  let high = keyStarts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (keyStarts[middle] <= position) low = middle;
    else high = middle - 1;
  }
  return low;
}

// The first searched key, in table order, that `name` contains or that contains `name`.
function firstContainedOrContaining(name: string): number {
  let best = Infinity;
  if (!name.includes(SEPARATOR)) {
    const position = joinedKeys.indexOf(name);
    if (position >= 0) best = keyAt(position);
  }
  const tried = new Set<string>();
  for (const character of name) {
    if (tried.has(character)) continue;
    tried.add(character);
    for (const index of keysByFirstCharacter.get(character) ?? []) {
      if (index >= best) break;
      if (name.includes(searchedKeys[index][0])) {
        best = index;
        break;
      }
    }
  }
  return best;
}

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
  const index = firstContainedOrContaining(searched);
  return index === Infinity ? undefined : searchedKeys[index][1];
}
