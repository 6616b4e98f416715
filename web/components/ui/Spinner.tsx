import { mergeClassNames } from '../../lib/mergeClassNames';

// A turning circle in the current text colour.
export function Spinner({ className }: { className?: string }) {
  return (
    <svg
      className={mergeClassNames('h-5 w-5 animate-spin', className)}
      viewBox="0 0 24 24"
      fill="none"
      aria-hidden="true"
      data-slot="spinner"
    >
      <circle className="opacity-25" cx="12" cy="12" r="10" stroke="currentColor" strokeWidth="4" />
      <path className="opacity-75" fill="currentColor" d="M4 12a8 8 0 0 1 8-8V0C5.373 0 0 5.373 0 12h4z" />
    </svg>
  );
}
