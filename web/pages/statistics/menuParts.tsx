// The look and the entries the range menu and the scope selector share.
import { Check } from 'lucide-react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export const MENU_BUTTON =
  'inline-flex cursor-pointer items-center gap-2 rounded-lg bg-card px-3 py-2 text-sm font-medium shadow-sm transition-colors hover:bg-muted';
export const MENU_LIST = 'absolute z-40 mt-2 min-w-[14rem] rounded-lg border border-border bg-card p-1 shadow-lg';
export const MENU_SEPARATOR = 'my-1 h-px bg-border';

// One entry of a list; the current one has a faint background and a check mark.
export function MenuEntry({ label, current, onSelect }: { label: string; current: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={current}
      className={mergeClassNames(
        'flex w-full cursor-pointer items-center justify-between gap-3 rounded-md px-3 py-2 text-left text-sm hover:bg-muted',
        current && 'bg-muted/50',
      )}
      onClick={onSelect}
    >
      <span className="truncate">{label}</span>
      {current && <Check className="h-4 w-4 shrink-0 text-brand-primary" aria-hidden="true" />}
    </button>
  );
}
