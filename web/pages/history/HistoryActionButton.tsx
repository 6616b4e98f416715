// One action of a history entry: an icon and a label (the label left out on narrow windows), with a
// tooltip; a disabled one is dimmed and does nothing.
import type { LucideIcon } from 'lucide-react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export interface HistoryActionButtonProps {
  icon: LucideIcon;
  label: string;
  onClick?: () => void;
  disabled?: boolean;
  // The label when none is given.
  tooltip?: string;
  className?: string;
}

export function HistoryActionButton({ icon: Icon, label, onClick, disabled, tooltip, className }: HistoryActionButtonProps) {
  return (
    // The tooltip sits on a wrapper: a disabled button gets no pointer events.
    <span title={tooltip || label} className="inline-flex">
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={disabled ? undefined : onClick}
        className={mergeClassNames(
          'inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs text-muted-foreground transition-colors',
          'hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-40',
          className,
        )}
      >
        <Icon aria-hidden size={14} className="shrink-0" />
        <span className="hidden sm:inline">{label}</span>
      </button>
    </span>
  );
}
