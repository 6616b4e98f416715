import { Check, type LucideIcon } from 'lucide-react';
import { mergeClassNames } from '../../lib/mergeClassNames';

// A square choice of the colour theme; the chosen one is outlined, tinted and ticked.
export function ThemeOptionTile({
  icon: Icon,
  label,
  selected,
  onSelect,
}: {
  icon: LucideIcon;
  label: string;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={mergeClassNames(
        'relative flex aspect-square flex-1 cursor-pointer flex-col items-center justify-center gap-2 rounded-xl border-2 text-sm font-medium transition-colors',
        selected ? 'border-primary bg-primary/10 text-primary' : 'border-border hover:bg-muted',
      )}
    >
      {selected && <Check className="absolute top-2 right-2 h-4 w-4" aria-hidden />}
      <Icon className="h-6 w-6" aria-hidden />
      {label}
    </button>
  );
}
