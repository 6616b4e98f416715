// The history's search field: it keeps its own text and hands it on after a pause in typing; Escape
// and the clear button empty it at once.
import { Search, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';

export interface HistorySearchInputProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  debounceMs?: number;
  className?: string;
}

export function HistorySearchInput({ value, onChange, placeholder, debounceMs = 300, className }: HistorySearchInputProps) {
  const { t } = useTranslation('common');
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestOnChange = useRef(onChange);
  latestOnChange.current = onChange;
  // The text last handed on. The owner gives it back as `value` once it has taken it, by which time
  // newer keys may be in the field: only a value that differs from it comes from elsewhere and
  // replaces the text.
  const handedOn = useRef(value);

  useEffect(() => {
    if (value === handedOn.current) return;
    handedOn.current = value;
    clearTimeout(timer.current);
    setText(value);
  }, [value]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const change = (next: string) => {
    setText(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => handOn(next), debounceMs);
  };
  const handOn = (next: string) => {
    handedOn.current = next;
    latestOnChange.current(next);
  };
  const clear = () => {
    setText('');
    clearTimeout(timer.current);
    handOn('');
  };

  return (
    <div className={mergeClassNames('relative', className)}>
      <Search aria-hidden size={14} className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-muted-foreground" />
      <input
        type="text"
        value={text}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => change(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') clear();
        }}
        className="h-8 w-full rounded-md border border-border bg-background pl-8 pr-8 text-sm text-foreground placeholder:text-muted-foreground"
      />
      {text && (
        <button
          type="button"
          aria-label={t('aria.clearSearch')}
          onClick={clear}
          className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded p-1 text-muted-foreground hover:text-foreground"
        >
          <X aria-hidden size={14} />
        </button>
      )}
    </div>
  );
}
