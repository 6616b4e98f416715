import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

// Joins the present class values; of two utilities that set the same property the later one stays,
// so a caller's className overrides a component's default.
export function mergeClassNames(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
