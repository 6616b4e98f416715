import { mergeClassNames } from '../../lib/mergeClassNames';

export interface CodeContextSwitchProps {
  checked: boolean;
  onToggle: () => void;
  label: string;
}

// A 44 by 24 pixel switch with a 20-pixel knob that slides right when on.
export function CodeContextSwitch({ checked, onToggle, label }: CodeContextSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      data-testid="code-context-switch"
      onClick={onToggle}
      className={mergeClassNames(
        'relative inline-flex h-6 w-11 shrink-0 cursor-pointer items-center rounded-full transition-colors',
        'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2',
        checked ? 'bg-primary' : 'bg-gray-300 dark:bg-gray-600',
      )}
    >
      <span
        className={mergeClassNames(
          'block h-5 w-5 rounded-full bg-white shadow transition-transform',
          checked ? 'translate-x-[22px]' : 'translate-x-0.5',
        )}
      />
    </button>
  );
}
