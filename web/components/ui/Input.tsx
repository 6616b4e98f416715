import { useState, type InputHTMLAttributes, type ReactNode } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export type InputSize = 'sm' | 'default' | 'lg';

export interface InputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  size?: InputSize;
  label?: ReactNode;
  helperText?: ReactNode;
  error?: ReactNode;
  startIcon?: ReactNode;
  endIcon?: ReactNode;
}

const sizes: Record<InputSize, string> = {
  sm: 'px-3 py-2 text-sm',
  default: 'px-4 py-3 text-base',
  lg: 'px-5 py-4 text-lg',
};

function randomId(): string {
  return `input-${Math.random().toString(36).substring(2, 9).padEnd(7, '0')}`;
}

export function Input({
  size = 'default',
  label,
  helperText,
  error,
  startIcon,
  endIcon,
  disabled,
  id,
  className,
  ...rest
}: InputProps) {
  const [generatedId] = useState(randomId);
  const fieldId = id ?? generatedId;
  const hasError = Boolean(error);
  const note = hasError ? error : helperText;
  const noteId = note ? `${fieldId}-note` : undefined;
  return (
    <div className="flex w-full flex-col gap-1.5">
      {label && (
        <label htmlFor={fieldId} className={mergeClassNames('text-sm font-medium', hasError && 'text-destructive')}>
          {label}
        </label>
      )}
      <div className="relative">
        {startIcon && (
          <span className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-muted-foreground">
            {startIcon}
          </span>
        )}
        <input
          id={fieldId}
          disabled={disabled}
          aria-invalid={hasError || undefined}
          aria-describedby={noteId}
          className={mergeClassNames(
            'w-full rounded-[12px] border border-input bg-background transition-all duration-150',
            'placeholder:text-muted-foreground focus:outline-none focus:ring-2 focus:ring-brand-primary focus:ring-offset-1',
            'disabled:cursor-not-allowed disabled:opacity-50',
            sizes[size],
            startIcon && 'pl-10',
            endIcon && 'pr-10',
            hasError && 'ring-2 ring-destructive',
            className,
          )}
          {...rest}
        />
        {endIcon && (
          <span className="absolute top-1/2 right-3 flex -translate-y-1/2 text-muted-foreground">{endIcon}</span>
        )}
      </div>
      {note && (
        <p id={noteId} className={mergeClassNames('text-sm', hasError ? 'text-destructive' : 'text-muted-foreground')}>
          {note}
        </p>
      )}
    </div>
  );
}
