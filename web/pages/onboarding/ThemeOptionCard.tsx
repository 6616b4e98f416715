import { Check } from 'lucide-react';
import type { ReactNode } from 'react';
import type { ThemeChoice } from '../../lib/appSettings';
import { mergeClassNames } from '../../lib/mergeClassNames';

const strips: Record<ThemeChoice, [string, string]> = {
  light: ['bg-white border border-gray-200', 'bg-gray-100'],
  dark: ['bg-gray-700', 'bg-gray-900'],
  system: ['bg-gradient-to-r from-white to-gray-800', 'bg-gradient-to-r from-gray-100 to-gray-950'],
};

export function ThemeOptionCard({
  mode,
  title,
  description,
  icon,
  selected,
  onSelect,
}: {
  mode: ThemeChoice;
  title: string;
  description: string;
  icon: ReactNode;
  selected: boolean;
  onSelect: () => void;
}) {
  const [bar, block] = strips[mode];
  return (
    <button
      type="button"
      aria-pressed={selected}
      data-theme-option={mode}
      onClick={onSelect}
      className={mergeClassNames(
        'relative flex w-full items-start gap-4 rounded-2xl bg-card p-4 text-left shadow-sm transition-shadow',
        selected && 'shadow-md ring-2 ring-brand-primary',
      )}
    >
      {selected && (
        <span className="absolute -top-2 -right-2 flex h-6 w-6 items-center justify-center rounded-full bg-brand-primary text-white">
          <Check className="h-3.5 w-3.5" aria-hidden />
        </span>
      )}
      <span
        className={mergeClassNames(
          'flex h-12 w-12 shrink-0 items-center justify-center rounded-xl',
          selected ? 'bg-brand-primary text-white' : 'bg-muted text-foreground',
        )}
      >
        {icon}
      </span>
      <span className="flex min-w-0 flex-1 flex-col gap-1">
        <span className="font-semibold">{title}</span>
        <span className="text-sm text-muted-foreground">{description}</span>
        <span className="mt-2 flex items-center gap-2">
          <span className={mergeClassNames('h-2 w-16 rounded-full', bar)} />
          <span className={mergeClassNames('h-2 w-6 rounded-full', block)} />
        </span>
      </span>
    </button>
  );
}
