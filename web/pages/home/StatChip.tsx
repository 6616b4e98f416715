// One figure of the home statistics strip: an icon, a value and an optional label in a pill.
import type { LucideIcon } from 'lucide-react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export interface StatChipProps {
  icon: LucideIcon;
  value: string;
  label?: string;
  className?: string;
}

export function StatChip({ icon: Icon, value, label, className }: StatChipProps) {
  return (
    <span
      data-stat-chip
      className={mergeClassNames(
        'inline-flex items-center gap-1.5 whitespace-nowrap rounded-full bg-muted/50 px-2.5 py-1 text-xs text-muted-foreground',
        className,
      )}
    >
      <Icon aria-hidden size={16} strokeWidth={2} className="shrink-0 text-brand-primary" />
      <span className="font-medium text-foreground">{value}</span>
      {label && <span>{label}</span>}
    </span>
  );
}
