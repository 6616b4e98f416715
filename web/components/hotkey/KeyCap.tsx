import type { ReactNode } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export type KeyCapSize = 'sm' | 'md' | 'lg';

export interface KeyCapProps {
  children: ReactNode;
  size?: KeyCapSize;
  active?: boolean;
  className?: string;
}

const sizes: Record<KeyCapSize, string> = {
  sm: 'px-2 py-1 text-xs min-w-[28px] h-7',
  md: 'px-3 py-1.5 text-sm min-w-9 h-9',
  lg: 'px-4 py-2 text-base min-w-11 h-11',
};

// One key drawn as a raised cap: a light gradient with a one-pixel border and a two-pixel bottom
// shadow, or filled with the primary colour while active.
export function KeyCap({ children, size = 'md', active = false, className }: KeyCapProps) {
  return (
    <kbd
      data-slot="key-cap"
      data-active={active || undefined}
      className={mergeClassNames(
        'inline-flex items-center justify-center rounded-md border font-sans font-medium whitespace-nowrap select-none',
        sizes[size],
        active
          ? 'border-primary bg-primary text-white shadow-[0_2px_0_rgba(0,0,0,0.25)]'
          : mergeClassNames(
              'border-gray-300 bg-linear-to-b from-white to-gray-200 text-gray-800 shadow-[0_2px_0_#9ca3af]',
              'dark:border-gray-600 dark:from-gray-600 dark:to-gray-800 dark:text-gray-100 dark:shadow-[0_2px_0_#111827]',
            ),
        className,
      )}
    >
      {children}
    </kbd>
  );
}
