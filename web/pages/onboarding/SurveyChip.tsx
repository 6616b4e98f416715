import type { ReactNode } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export function SurveyChip({
  children,
  selected,
  onClick,
}: {
  children: ReactNode;
  selected: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={mergeClassNames(
        'inline-flex items-center gap-1.5 rounded-full bg-background px-3.5 py-1.5 text-sm font-medium transition-colors',
        selected ? 'border-2 border-foreground' : 'border border-border hover:border-foreground/40',
      )}
    >
      {children}
    </button>
  );
}
