import { Check } from 'lucide-react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export function PrivacyOptionCard({
  title,
  description,
  selected,
  onClick,
}: {
  title: string;
  description: string;
  selected: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={mergeClassNames(
        'flex w-full items-center gap-4 rounded-2xl bg-card p-4 text-left shadow-sm transition-shadow',
        selected && 'ring-2 ring-green-500',
      )}
    >
      <span className="flex min-w-0 flex-1 flex-col gap-1">
        <span className="font-semibold">{title}</span>
        <span className="text-sm text-muted-foreground">{description}</span>
      </span>
      {selected && (
        <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-green-500 text-white">
          <Check className="h-3.5 w-3.5" aria-hidden />
        </span>
      )}
    </button>
  );
}
