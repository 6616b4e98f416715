import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export const CODE_LENGTH = 6;

const digitsOf = (text: string) => text.replace(/[^0-9]/g, '');

// Six one-digit boxes. The digits live here; a page that wants empty boxes mounts a fresh one.
export function CodeInput({
  onComplete,
  disabled = false,
  error = false,
  className,
  autoFocus = true,
}: {
  onComplete: (code: string) => void;
  disabled?: boolean;
  error?: boolean;
  className?: string;
  autoFocus?: boolean;
}) {
  const [digits, setDigits] = useState<string[]>(() => Array(CODE_LENGTH).fill(''));
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const changed = useRef(false);
  const latestOnComplete = useRef(onComplete);
  latestOnComplete.current = onComplete;

  useEffect(() => {
    if (autoFocus) boxes.current[0]?.focus();
    // Focus on showing only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Every change that leaves all six filled completes again, so a replaced digit after a refused
  // code is sent at once.
  useEffect(() => {
    if (!changed.current) return;
    changed.current = false;
    if (digits.every((digit) => digit !== '')) latestOnComplete.current(digits.join(''));
  }, [digits]);

  const update = (next: string[]) => {
    changed.current = true;
    setDigits(next);
  };
  const focus = (index: number) => boxes.current[index]?.focus();
  const set = (index: number, value: string) => update(digits.map((digit, i) => (i === index ? value : digit)));

  const onInput = (index: number, value: string) => {
    const typed = digitsOf(value).slice(-1);
    set(index, typed);
    if (typed && index < CODE_LENGTH - 1) focus(index + 1);
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Backspace') {
      event.preventDefault();
      if (digits[index] === '' && index > 0) {
        set(index - 1, '');
        focus(index - 1);
      } else {
        set(index, '');
      }
    } else if (event.key === 'Delete') {
      event.preventDefault();
      set(index, '');
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      const target = index + (event.key === 'ArrowLeft' ? -1 : 1);
      if (target >= 0 && target < CODE_LENGTH) focus(target);
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const pasted = digitsOf(event.clipboardData.getData('text')).slice(0, CODE_LENGTH);
    if (!pasted) return;
    const next = Array.from({ length: CODE_LENGTH }, (_, i) => pasted[i] ?? '');
    update(next);
    const firstEmpty = next.indexOf('');
    focus(firstEmpty < 0 ? CODE_LENGTH - 1 : firstEmpty);
  };

  return (
    <div className={mergeClassNames('flex justify-center gap-2', className)}>
      {digits.map((digit, index) => (
        <input
          key={index}
          ref={(element) => {
            boxes.current[index] = element;
          }}
          type="text"
          inputMode="numeric"
          pattern="[0-9]*"
          maxLength={2}
          aria-label={`Digit ${index + 1}`}
          value={digit}
          disabled={disabled}
          onChange={(event) => onInput(index, event.target.value)}
          onKeyDown={(event) => onKeyDown(index, event)}
          onPaste={onPaste}
          onFocus={(event) => event.target.select()}
          className={mergeClassNames(
            'h-14 w-12 rounded-[12px] bg-card text-center text-2xl font-bold shadow-sm',
            'focus:outline-none focus:ring-2 focus:ring-brand-primary focus:ring-offset-1',
            'disabled:cursor-not-allowed disabled:opacity-50',
            error && 'ring-2 ring-destructive',
          )}
        />
      ))}
    </div>
  );
}
