// The text on one key cap of an accelerator ("Control+Shift+D" is three caps).

export type KeyNameLookup = (part: string) => string | undefined;

const macLabels: Record<string, string> = {
  Control: '⌃',
  Alt: '⌥',
  Shift: '⇧',
  Command: '⌘',
  Meta: '⌘',
  Space: 'Space',
  Escape: 'Esc',
  Enter: '↵',
  Tab: '⇥',
  Backspace: '⌫',
  Delete: '⌦',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
};

// Backspace shares the left arrow's glyph here, as the key itself shows it on most keyboards.
const glyphs: Record<string, string> = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Backspace: '←',
};

// Names are matched exactly as written. Elsewhere than on macOS, a part without a glyph takes the
// translated key name when there is one ("Command" is "Cmd", "Meta" is "Win" in English).
export function keyCapLabel(part: string, isMac: boolean, lookup: KeyNameLookup): string {
  if (isMac) return macLabels[part] ?? part;
  return glyphs[part] ?? lookup(part) ?? part;
}
