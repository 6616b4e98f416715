// A name input that checks the name's availability once it has rested for the debounce time: the
// team wizard's team name and the community's public username.
import { Check, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Spinner } from './Spinner';
import { mergeClassNames } from '../../lib/mergeClassNames';

type NameStatus = 'idle' | 'invalid' | 'available' | 'unavailable';

export interface AvailabilityNameFieldProps {
  value: string;
  onChange: (value: string) => void;
  onAvailabilityChange?: (available: boolean | null) => void;
  checkAvailability: (name: string) => Promise<{ available: boolean }>;
  label?: string;
  placeholder?: string;
  // The texts below the input; the hint stands for the idle state.
  messages?: { available?: string; unavailable?: string; invalid?: string; hint?: string };
  validation?: { minLength?: number; maxLength?: number; pattern?: RegExp };
  debounceMs?: number;
  autoFocus?: boolean;
  id?: string;
}

export function AvailabilityNameField({
  value,
  onChange,
  onAvailabilityChange,
  checkAvailability,
  label,
  placeholder,
  messages = {},
  validation = {},
  debounceMs = 500,
  autoFocus,
  id,
}: AvailabilityNameFieldProps) {
  const [status, setStatus] = useState<NameStatus>('idle');
  const [checking, setChecking] = useState(false);
  // The newest handlers without restarting the timer when a parent renders.
  const handlers = useRef({ onAvailabilityChange, checkAvailability });
  handlers.current = { onAvailabilityChange, checkAvailability };
  const { minLength = 1, maxLength, pattern } = validation;
  // The check follows the trimmed name and the rules' content: spaces typed around the name, or rules
  // written afresh at each render of the parent, change nothing to check.
  const name = value.trim();
  const patternSource = pattern?.source;
  const patternFlags = pattern?.flags;

  useEffect(() => {
    const report = (available: boolean | null) => handlers.current.onAvailabilityChange?.(available);
    const invalid =
      !name ||
      name.length < minLength ||
      (maxLength !== undefined && name.length > maxLength) ||
      (patternSource !== undefined && !new RegExp(patternSource, patternFlags).test(name));
    if (invalid) {
      setChecking(false);
      setStatus(name ? 'invalid' : 'idle');
      report(null);
      return;
    }
    setChecking(true);
    setStatus('idle');
    report(null);
    // An answer for a name that has changed since is dropped; the check itself is not cancelled.
    let live = true;
    const timer = setTimeout(() => {
      handlers.current
        .checkAvailability(name)
        .then(({ available }) => {
          if (!live) return;
          setStatus(available ? 'available' : 'unavailable');
          report(available);
        })
        .catch(() => {
          if (!live) return;
          setStatus('idle');
          report(null);
        })
        .finally(() => live && setChecking(false));
    }, debounceMs);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [name, minLength, maxLength, patternSource, patternFlags, debounceMs]);

  const message = checking ? undefined : status === 'idle' ? messages.hint : messages[status];
  return (
    <div className="flex w-full flex-col gap-1.5">
      {label && (
        <label htmlFor={id} className="block text-sm font-medium">
          {label}
        </label>
      )}
      <div className="relative">
        <input
          id={id}
          type="text"
          value={value}
          placeholder={placeholder}
          maxLength={maxLength}
          autoFocus={autoFocus}
          data-status={status}
          onChange={(event) => onChange(event.target.value)}
          className={mergeClassNames(
            'w-full rounded-[12px] border bg-background px-4 py-3 pr-11 text-foreground placeholder:text-muted-foreground focus:outline-none',
            status === 'unavailable' ? 'border-destructive' : status === 'available' ? 'border-green-500' : 'border-input focus:border-brand-primary',
          )}
        />
        <span className="absolute top-1/2 right-3 -translate-y-1/2" data-slot="name-status-icon">
          {checking ? (
            <Spinner className="h-4 w-4" />
          ) : status === 'available' ? (
            <Check className="h-4 w-4 text-green-500" aria-hidden="true" />
          ) : status === 'unavailable' ? (
            <X className="h-4 w-4 text-destructive" aria-hidden="true" />
          ) : null}
        </span>
      </div>
      {message && (
        <p
          data-slot="name-message"
          className={mergeClassNames(
            'text-sm',
            status === 'available' ? 'text-green-600' : status === 'idle' ? 'text-muted-foreground' : 'text-destructive',
          )}
        >
          {message}
        </p>
      )}
    </div>
  );
}
